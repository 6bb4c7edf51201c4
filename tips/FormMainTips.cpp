/*
 * Gives TFormMain's tips, timer and link handlers bodies that do nothing when called.
 */
#include "app/TFormMain.h"

namespace vantrel {

void TFormMain::SetupTips() {}
void TFormMain::tmr1Timer() {}
void TFormMain::DownloadTips() {}
void TFormMain::lblTipsClick() {}
void TFormMain::img1Click() {}
void TFormMain::lbl4Click() {}

}  // namespace vantrel

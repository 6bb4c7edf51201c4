#include "app/TFormMain.h"

namespace vantrel {

void TFormMain::btnResultClick() {}
void TFormMain::btnImportClick() {}

}  // namespace vantrel

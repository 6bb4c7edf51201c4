#include "app/TFormMain.h"

namespace vantrel {

void TFormMain::SetupBrowse() {}
void TFormMain::sgResultDblClick() {}

}  // namespace vantrel

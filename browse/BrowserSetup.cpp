#include "browse/BrowserSetup.h"

namespace vantrel {

void PrepareBrowserEngine() {}

}  // namespace vantrel

// Set-up of the embedded browser engine that must happen before the
// application object exists.
#pragma once

namespace vantrel {

void PrepareBrowserEngine();

}  // namespace vantrel

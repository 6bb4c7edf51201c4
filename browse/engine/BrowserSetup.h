// Set-up of the browser engine for programs that link it in (tests,
// benchmarks): it must happen before the application object exists.
#pragma once

namespace vantrel {

void PrepareBrowserEngine();

}  // namespace vantrel

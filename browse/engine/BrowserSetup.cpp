#include "browse/engine/BrowserSetup.h"

#include <QCoreApplication>

#include "browse/TBrowseOpener.h"
#include "browse/engine/TBrowseEngine.h"

namespace vantrel {

void PrepareBrowserEngine() {
  // The browser engine shares its drawing contexts with the widgets.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  SetUpBrowserSandbox();
  TBrowseOpener::UseLinkedEngine(&TBrowseEngine::Create);
}

}  // namespace vantrel

#include "browse/BrowserSetup.h"

#include <QCoreApplication>
#include <QtGlobal>
#include <unistd.h>

namespace vantrel {

void PrepareBrowserEngine() {
  // The browser engine shares its drawing contexts with the widgets.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // Chromium's sandbox stays on for ordinary users. Chromium refuses to start
  // as root with it, so only root (and a test environment that already asks
  // for it) runs without.
  if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

}  // namespace vantrel

// Entry of the browser-engine module that the program loads on the first
// browse opening.
#include <QtGlobal>

#include "browse/engine/TBrowseEngine.h"

// The engine's own set-up, which it runs when the application object is
// made after the engine's libraries were loaded. Loaded later, as here, the
// engine only warns; this makes the context that its drawing shares with
// the widgets (an OpenGL context made current on no surface) and marks the
// application as sharing contexts, which is all the engine needs. It is
// exported by the engine's library without a public header.
namespace QtWebEngineCore {
Q_DECL_IMPORT void initialize();
}

extern "C" Q_DECL_EXPORT vantrel::IBrowseEngine* vantrel_create_browse_engine(QObject* parent) {
  vantrel::SetUpBrowserSandbox();
  QtWebEngineCore::initialize();
  return vantrel::TBrowseEngine::Create(parent);
}

/*
 * Creates the browse engine lazily and forwards Open and Verify to it, along with
 * BrowseProfileFolder. A factory named through UseLinkedEngine before the first call wins;
 * otherwise the module is loaded. The engine is made once per opener, parented to it, and deleted
 * with it.
 */
#include "browse/TBrowseOpener.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QStandardPaths>
#include <stdexcept>

namespace vantrel {

namespace {

TBrowseEngineFactory gLinkedEngine = nullptr;

// The engine's module: beside the program in a build folder, in the
// program's library folder when installed. It stays loaded to the end of the
// run.
TBrowseEngineFactory LoadEngineModule() {
  // Cached for the whole run: later openers reuse the resolved factory without loading again.
  static TBrowseEngineFactory factory = nullptr;
  if (factory) return factory;
  const QString name = QStringLiteral("vantrel-browse");
  QString errors;
  const QString programDir = QCoreApplication::applicationDirPath();
  for (const QString& dir : {programDir, programDir + QStringLiteral("/" VANTREL_BROWSE_MODULE_FROM_BIN)}) {
    QLibrary module(dir + QLatin1Char('/') + name);
    // Keeps the module mapped after this QLibrary object goes out of scope, so the factory pointer
    // stays callable.
    module.setLoadHints(QLibrary::PreventUnloadHint);
    if (module.load()) {
      factory = reinterpret_cast<TBrowseEngineFactory>(module.resolve("vantrel_create_browse_engine"));
      if (factory) return factory;
    }
    // Each folder tried adds one line, covering a failed load as well as a missing symbol.
    errors += QLatin1Char('\n') + module.errorString();
  }
  throw std::runtime_error((QStringLiteral("The browser engine cannot be loaded:") + errors).toStdString());
}

}  // namespace

TBrowseOpener::~TBrowseOpener() { delete engine_; }

QString TBrowseOpener::DefaultBrowseProfileFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/browser");
}

void TBrowseOpener::UseLinkedEngine(TBrowseEngineFactory factory) { gLinkedEngine = factory; }

void TBrowseOpener::Open(QWidget* owner, IBrowseSource& source, int row) {
  // Only the first call creates the engine; Verify shares the same one.
  if (!engine_) engine_ = (gLinkedEngine ? gLinkedEngine : LoadEngineModule())(this);
  engine_->Open(owner, source, row, BrowseProfileFolder);
}

QList<QPair<QString, QString>> TBrowseOpener::Verify(QWidget* owner, const QString& address) {
  if (!engine_) engine_ = (gLinkedEngine ? gLinkedEngine : LoadEngineModule())(this);
  return engine_->Verify(owner, address, BrowseProfileFolder);
}

}  // namespace vantrel

// Opens the browse window from the result table. The browser engine is
// loaded on the first opening (see IBrowseEngine.h); until then the program
// holds none of it.
#pragma once

#include <QObject>
#include <QString>

#include "browse/IBrowseEngine.h"

class QWidget;

namespace vantrel {

class TBrowseOpener : public QObject {
 public:
  explicit TBrowseOpener(QObject* parent) : QObject(parent) {}
  ~TBrowseOpener() override;

  // Shows the modal browse window owned by `owner` at data row `row` of
  // `source`, and destroys it with every pop-up it opened once it closes.
  // Throws std::runtime_error when the browser engine cannot be loaded.
  void Open(QWidget* owner, IBrowseSource& source, int row);
  // Shows a service's verification page at `address` in a modal window on
  // the browse window's profile; returns the cookies set while it was open
  // (see IBrowseEngine::Verify). Throws like Open.
  QList<QPair<QString, QString>> Verify(QWidget* owner, const QString& address);

  // Where the browser profile (cookies, logins, cache) keeps its files: by
  // default a folder in the per-user data folder; empty keeps nothing on
  // disk (tests). Read when the first browse window opens.
  static QString DefaultBrowseProfileFolder();
  QString BrowseProfileFolder = DefaultBrowseProfileFolder();

  // Programs that link the engine in name its factory here before their
  // first opening; the others load the engine's module.
  static void UseLinkedEngine(TBrowseEngineFactory factory);

 private:
  IBrowseEngine* engine_ = nullptr;
};

}  // namespace vantrel

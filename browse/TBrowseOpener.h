// Opens the browse window from the result table, and keeps the browser
// profile that every browse window of the run shares.
#pragma once

#include <QObject>
#include <QString>

class QWebEngineProfile;
class QWidget;

namespace vantrel {

class IBrowseSource;

class TBrowseOpener : public QObject {
 public:
  explicit TBrowseOpener(QObject* parent) : QObject(parent) {}

  // Shows the modal browse window owned by `owner` at data row `row` of
  // `source`, and destroys it with every pop-up it opened once it closes.
  void Open(QWidget* owner, IBrowseSource& source, int row);

  // The browser profile (cookies, logins, cache), made on first use with
  // its storage in BrowseProfileFolder: by default a folder in the per-user
  // data folder; empty keeps nothing on disk (tests).
  QWebEngineProfile* BrowseProfile();
  static QString DefaultBrowseProfileFolder();
  QString BrowseProfileFolder = DefaultBrowseProfileFolder();

 private:
  QWebEngineProfile* browseProfile_ = nullptr;
};

}  // namespace vantrel

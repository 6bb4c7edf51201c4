#include "browse/TBrowseOpener.h"

#include <QPointer>
#include <QLocale>
#include <QStandardPaths>
#include <QWebEngineProfile>

#include "browse/TfrmBrowse.h"

namespace vantrel {

QString TBrowseOpener::DefaultBrowseProfileFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/browser");
}

QWebEngineProfile* TBrowseOpener::BrowseProfile() {
  if (!browseProfile_) {
    if (BrowseProfileFolder.isEmpty()) {
      browseProfile_ = new QWebEngineProfile(this);  // off the record
    } else {
      // A named, disk-backed profile: cookies and logins stay from one run
      // to the next, as they do in the user's own browser.
      browseProfile_ = new QWebEngineProfile(QStringLiteral("browser"), this);
      browseProfile_->setPersistentStoragePath(BrowseProfileFolder);
      browseProfile_->setCachePath(BrowseProfileFolder + QStringLiteral("/cache"));
      browseProfile_->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    }
    // Pages are asked for in the program's language ("zh-CN,zh;q=0.9"), as
    // the user's own browser would.
    const QString tag = QLocale().name().replace(QLatin1Char('_'), QLatin1Char('-'));
    browseProfile_->setHttpAcceptLanguage(tag + QLatin1Char(',') + tag.section(QLatin1Char('-'), 0, 0) +
                                          QStringLiteral(";q=0.9"));
  }
  return browseProfile_;
}

void TBrowseOpener::Open(QWidget* owner, IBrowseSource& source, int row) {
  QPointer<TfrmBrowse> form = new TfrmBrowse(&source, owner, BrowseProfile());
  form->RowCursor = row;
  form->btnNextClick();
  form->exec();
  // Destroying it destroys every pop-up it owns, directly or through others.
  delete form.data();
}

}  // namespace vantrel

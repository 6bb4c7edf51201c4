#include <QPointer>
#include <QStandardPaths>
#include <QWebEngineProfile>

#include "app/TFormMain.h"
#include "browse/TfrmBrowse.h"

namespace vantrel {

void TFormMain::SetupBrowse() {}

QString TFormMain::DefaultBrowseProfileFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/browser");
}

QWebEngineProfile* TFormMain::BrowseProfile() {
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
  }
  return browseProfile_;
}

void TFormMain::sgResultDblClick() {
  // Only the address column opens the browse window.
  if (sgResult->Col() != kAddressColumn || sgResult->Row() < 1) return;
  QPointer<TfrmBrowse> form = new TfrmBrowse(this, this, BrowseProfile());
  form->RowCursor = sgResult->Row();
  form->btnNextClick();
  form->exec();
  // Destroying it destroys every pop-up it owns, directly or through others.
  delete form.data();
}

}  // namespace vantrel

// The browser-engine half of the browse subsystem: the browser profile that
// every browse window of the run shares, and the opening of the window.
#pragma once

#include <QNetworkProxy>
#include <QObject>
#include <optional>

#include "browse/IBrowseEngine.h"

class QDialog;
class QWebEngineProfile;

namespace vantrel {

class TBrowseEngine : public IBrowseEngine {
 public:
  explicit TBrowseEngine(QObject* parent) : parent_(parent) {}
  ~TBrowseEngine() override;
  void Open(QWidget* owner, IBrowseSource& source, int row, const QString& profileFolder) override;
  QList<QPair<QString, QString>> Verify(QWidget* owner, const QString& address, const QString& profileFolder) override;

  // Test seam: called once the verification window is shown, with it.
  static inline void (*verifyShown)(QDialog&) = nullptr;

  static IBrowseEngine* Create(QObject* parent) { return new TBrowseEngine(parent); }

 private:
  QWebEngineProfile* Profile(const QString& folder);
  // Has the engine take a change of the application's proxy before a
  // window's first page (see the definition).
  void FollowProxyChange(QWebEngineProfile* profile);

  QObject* parent_;
  QWebEngineProfile* profile_ = nullptr;
  std::optional<QNetworkProxy> proxySeen_;  // the application's proxy at the last window
};

// Chromium's sandbox stays on for ordinary users. Chromium refuses to start
// as root with it, so only root (and a test environment that already asks
// for it) runs without. Must come before the engine starts.
void SetUpBrowserSandbox();

}  // namespace vantrel

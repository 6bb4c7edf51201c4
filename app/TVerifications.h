// The verifications a service asks for: the offer to open the verification
// page in the browse window, the proxy that window goes through, and the
// cookies of the cleared verifications, which the searches that follow
// carry.
#pragma once

#include <QObject>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "search/NoticeChannel.h"
#include "search/ProfileFile.h"
#include "search/THttpSearchThread.h"

#include "app/TProxyBridge.h"

class QWidget;

namespace vantrel {

class TBrowseOpener;
class TDialogs;

class TVerifications : public QObject {
 public:
  // Asks through `dialogs`; opens the page with `browse` over `window`.
  // The searches' test hooks (`hooks`) name a CA file that tests trust
  // besides the system's CAs for an https:// proxy too.
  TVerifications(TDialogs& dialogs, TBrowseOpener& browse, QWidget* window, const TSearchTestHooks& hooks);

  // Makes the browse windows opened from now on go through `proxy`: the
  // named one, or the desktop's. An https:// proxy, which the browser
  // engine cannot reach itself, is reached through a local bridge. False,
  // after telling the user why, when that bridge cannot be set up: the
  // window is not opened then, since it would reach the site from another
  // address than the search's.
  bool ApplyBrowseProxy(const TProxySetting& proxy);
  // After a browse window closed: tells the user why the https:// proxy
  // could not be reached, when it could not (the window itself showed only
  // the browser's page about a proxy error).
  void TellProxyFailure();
  // Cookies of the cleared verifications, per service host.
  const std::map<std::string, std::vector<std::string>>& Cookies() const { return cookies_; }
  // The search stopped at `notice`'s blocked page: offers to open its
  // verification page (`batch`: the search goes on with 继续, otherwise
  // with 开始). A cleared page's cookies go to every service host of
  // `profiles` in their domain. `proxy` gives the proxy to open it through;
  // its error (std::invalid_argument) is shown.
  void Offer(const TSearchNotice& notice, bool batch, const std::function<TProxySetting()>& proxy,
             const TProfileSet& profiles);

 private:
  TDialogs& dialogs_;
  TBrowseOpener& browse_;
  QWidget* window_;
  const TSearchTestHooks& hooks_;
  std::map<std::string, std::vector<std::string>> cookies_;
  // The local entrance to a named https:// proxy, listening only while one
  // is named.
  TProxyBridge bridge_;
};

}  // namespace vantrel

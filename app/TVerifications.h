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

class QWidget;

namespace vantrel {

class TBrowseOpener;
class TDialogs;

class TVerifications : public QObject {
 public:
  // Asks through `dialogs`; opens the page with `browse` over `window`.
  TVerifications(TDialogs& dialogs, TBrowseOpener& browse, QWidget* window);

  // The browse window's proxy: the named one, or the desktop's.
  static void ApplyBrowseProxy(const TProxySetting& proxy);
  // False, after telling the user why, when `proxy` is one the browse window
  // cannot go through (an https:// proxy: its engine reaches proxies over
  // plain HTTP or SOCKS5 only). The window is not opened then: without the
  // proxy it would reach the site from another address than the search's.
  bool BrowseMayUse(const TProxySetting& proxy);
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
  std::map<std::string, std::vector<std::string>> cookies_;
};

}  // namespace vantrel

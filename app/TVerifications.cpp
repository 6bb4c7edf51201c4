#include "app/TVerifications.h"

#include <QNetworkProxy>
#include <QUrl>
#include <exception>

#include "browse/TBrowseOpener.h"
#include "common/AppInfo.h"
#include "search/SiteProfile.h"
#include "widgets/TDialogs.h"

namespace vantrel {

TVerifications::TVerifications(TDialogs& dialogs, TBrowseOpener& browse, QWidget* window)
    : QObject(window), dialogs_(dialogs), browse_(browse), window_(window) {}

void TVerifications::ApplyBrowseProxy(const TProxySetting& proxy) {
  // The browser engine takes the application's proxy when its profile is
  // made: the browse window then goes through the proxy the harvest uses,
  // and a verification cleared there holds for the harvest. Without a named
  // proxy both follow the desktop's proxy variables.
  if (proxy.kind != TProxySetting::Kind::Named) {
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
    return;
  }
  const QUrl url(QString::fromStdString(proxy.address));
  const QNetworkProxy::ProxyType type =
      url.scheme() == QStringLiteral("socks5h") ? QNetworkProxy::Socks5Proxy : QNetworkProxy::HttpProxy;
  QNetworkProxy::setApplicationProxy(QNetworkProxy(type, url.host(), static_cast<quint16>(url.port()),
                                                   QString::fromStdString(proxy.user),
                                                   QString::fromStdString(proxy.password)));
}

bool TVerifications::BrowseMayUse(const TProxySetting& proxy) {
  if (proxy.kind != TProxySetting::Kind::Named || proxy.address.rfind("https://", 0) != 0) return true;
  dialogs_.Error(
      QStringLiteral("浏览窗口无法通过 https:// 代理服务器 (%1) 连接: 浏览器引擎只能经 http:// 或 socks5h:// "
                     "代理上网。\n浏览窗口未打开, 以免它不经代理、从另一个地址访问网站。请在设置中改用 "
                     "http:// 或 socks5h:// 代理; 搜索本身可以使用 https:// 代理。")
          .arg(QString::fromStdString(proxy.address)));
  return false;
}

void TVerifications::Offer(const TSearchNotice& notice, bool batch, const std::function<TProxySetting()>& proxy,
                           const TProfileSet& profiles) {
  const QString page = QString::fromStdString(notice.blockedPage);
  const QString text =
      QStringLiteral(
          "服务要求验证, 搜索已在此页暂停:\n%1\n\n现在打开验证页面吗? 完成验证并关闭验证窗口后, 按 \"%2\" 继续搜索。")
          .arg(page, batch ? QStringLiteral("继续") : QStringLiteral("开始"));
  if (dialogs_.Message(text, kAppTitle, QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return;
  QList<QPair<QString, QString>> cookies;
  try {
    const TProxySetting through = proxy();
    if (!BrowseMayUse(through)) return;
    ApplyBrowseProxy(through);
    cookies = browse_.Verify(window_, QString::fromStdString(notice.verifyAddress));
  } catch (const std::exception& e) {
    dialogs_.Error(QString::fromStdString(e.what()));
    return;
  }
  // Each cookie goes to every service host of its domain: the harvest's
  // next requests to that host carry it.
  for (const auto& [domain, pair] : cookies)
    for (const TSiteProfile& p : profiles.Profiles()) {
      const QString host = QString::fromStdString(p.Host).toLower();
      if (host != domain && !host.endsWith(QLatin1Char('.') + domain)) continue;
      std::vector<std::string>& jar = cookies_[p.Host];
      const std::string value = pair.toStdString();
      const std::string name = value.substr(0, value.find('='));
      std::erase_if(jar, [&](const std::string& c) { return c.substr(0, c.find('=')) == name; });
      jar.push_back(value);
    }
}

}  // namespace vantrel

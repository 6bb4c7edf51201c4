#include "app/TVerifications.h"

#include <QNetworkProxy>
#include <QSslCertificate>
#include <QUrl>
#include <exception>

#include "browse/TBrowseOpener.h"
#include "common/AppInfo.h"
#include "search/SiteProfile.h"
#include "widgets/TDialogs.h"

namespace vantrel {

TVerifications::TVerifications(TDialogs& dialogs, TBrowseOpener& browse, QWidget* window, const TSearchTestHooks& hooks)
    : QObject(window), dialogs_(dialogs), browse_(browse), window_(window), hooks_(hooks) {}

bool TVerifications::ApplyBrowseProxy(const TProxySetting& proxy) {
  // The browser engine follows the application's proxy (the browse engine
  // has it take a change before a window's first page): the browse window
  // then goes through the proxy the harvest uses, and a verification
  // cleared there holds for the harvest.
  // Without a named proxy both follow the desktop's proxy variables.
  if (proxy.kind != TProxySetting::Kind::Named) {
    bridge_.Stop();
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
    return true;
  }
  const QUrl url(QString::fromStdString(proxy.address));
  const QString user = QString::fromStdString(proxy.user), password = QString::fromStdString(proxy.password);
  if (url.scheme() != QStringLiteral("https")) {
    bridge_.Stop();
    const QNetworkProxy::ProxyType type =
        url.scheme() == QStringLiteral("socks5h") ? QNetworkProxy::Socks5Proxy : QNetworkProxy::HttpProxy;
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(type, url.host(), static_cast<quint16>(url.port()), user, password));
    return true;
  }
  // An https:// proxy: the engine speaks plain HTTP to the local bridge,
  // which carries it inside TLS to the proxy. The user and password stay
  // with the application's proxy, from which the engine answers the proxy's
  // 407 itself; the bridge never sees them apart from the bytes it carries.
  bridge_.TrustAlso(hooks_.http.caFile.empty() ? QList<QSslCertificate>()
                                               : QSslCertificate::fromPath(QString::fromStdString(hooks_.http.caFile)));
  QString error;
  const quint16 port = bridge_.PointAt(url.host(), static_cast<quint16>(url.port(443)), error);
  if (port == 0) {
    dialogs_.Error(QStringLiteral("浏览窗口无法经 https:// 代理服务器 (%1) 连接: 本机的转接端口无法打开 (%2)。\n"
                                  "浏览窗口未打开, 以免它不经代理、从另一个地址访问网站。")
                       .arg(QString::fromStdString(proxy.address), error));
    return false;
  }
  QNetworkProxy::setApplicationProxy(
      QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port, user, password));
  return true;
}

void TVerifications::TellProxyFailure() {
  const QString failure = bridge_.TakeFailure();
  if (failure.isEmpty()) return;
  dialogs_.Error(
      QStringLiteral("浏览窗口无法连接 https:// 代理服务器 %1\n请检查设置中的代理地址; 搜索经同一代理服务器。")
          .arg(failure));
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
    if (!ApplyBrowseProxy(through)) return;
    cookies = browse_.Verify(window_, QString::fromStdString(notice.verifyAddress));
    TellProxyFailure();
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

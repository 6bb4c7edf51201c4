// A local entrance to a proxy that is reached over TLS (an https:// proxy).
// The browser engine speaks to proxies over plain HTTP or SOCKS5 only: it
// is given this bridge as a plain HTTP proxy on 127.0.0.1, and the bridge
// carries every connection it accepts, byte for byte, inside a TLS
// connection to the real proxy. The browser's requests (CONNECT and
// absolute-form ones), the proxy's answers and the browser's answers to the
// proxy's 407 pass through unchanged and unread.
#pragma once

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>

class QTcpServer;

namespace vantrel {

class TProxyBridge : public QObject {
 public:
  explicit TProxyBridge(QObject* parent = nullptr);
  ~TProxyBridge() override;
  TProxyBridge(const TProxyBridge&) = delete;
  TProxyBridge& operator=(const TProxyBridge&) = delete;

  // Connections accepted from now on go to `host`:`port` over TLS (the
  // certificate checked against the system's CAs and the host name).
  // Listens on 127.0.0.1 at a port the system picks, which stays until
  // Stop; pointed at another proxy, it closes the connections made for the
  // one before. Returns the port, or 0 with the reason in `error` when it
  // cannot listen.
  quint16 PointAt(const QString& host, quint16 port, QString& error);
  // Stops listening and closes the connections it made.
  void Stop();
  // The port listened on, 0 when stopped.
  quint16 Port() const;
  // Why the last connection that could not reach the proxy failed
  // ("host:port: reason"; empty when none failed since the last call).
  QString TakeFailure();

  // Test only: CA certificates trusted besides the system's, from the next
  // PointAt on.
  void TrustAlso(const QList<QSslCertificate>& certificates) { extraCas_ = certificates; }

  // Most bytes held for one direction of one connection: beyond that the
  // bridge stops reading from the sending side until the other side has
  // taken them.
  static constexpr qint64 kHoldBytes = 256 * 1024;

 private:
  void Accept();
  void ClosePipes();

  QTcpServer* server_ = nullptr;
  QString host_;
  quint16 port_ = 0;
  QString failure_;
  QList<QSslCertificate> extraCas_;
  QList<QSslCertificate> tlsCas_;  // those of the connections made now
};

}  // namespace vantrel

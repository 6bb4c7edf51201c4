#include "app/TProxyBridge.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <functional>
#include <utility>

namespace vantrel {

namespace {

// What each socket reads ahead from the network before the bridge takes it.
constexpr qint64 kReadAhead = 64 * 1024;

// Bytes a socket still has to send, before and after encryption.
qint64 Held(const QAbstractSocket& socket) {
  qint64 held = socket.bytesToWrite();
  if (const auto* tls = qobject_cast<const QSslSocket*>(&socket)) held += tls->encryptedBytesToWrite();
  return held;
}

// One accepted connection and its TLS connection to the proxy. Bytes go
// each way as they come; when one side closes, the other is closed once it
// has sent what it was given. Deletes itself when both are closed.
class TBridgePipe : public QObject {
 public:
  TBridgePipe(QTcpSocket* client, const QString& host, quint16 port, const QSslConfiguration& tls,
              std::function<void(const QString&)> failed, QObject* parent)
      : QObject(parent), failed(std::move(failed)), client_(client), proxy_(new QSslSocket(this)) {
    client_->setParent(this);
    client_->setReadBufferSize(kReadAhead);
    // The bridge itself goes straight to the proxy, never through the
    // application's proxy, which is the bridge.
    proxy_->setProxy(QNetworkProxy::NoProxy);
    proxy_->setReadBufferSize(kReadAhead);
    proxy_->setSslConfiguration(tls);
    connect(client_, &QTcpSocket::readyRead, this, [this] { Pump(*client_, *proxy_); });
    connect(proxy_, &QSslSocket::readyRead, this, [this] { Pump(*proxy_, *client_); });
    connect(client_, &QTcpSocket::bytesWritten, this, [this] { Pump(*proxy_, *client_); });
    connect(proxy_, &QSslSocket::bytesWritten, this, [this] { Pump(*client_, *proxy_); });
    connect(proxy_, &QSslSocket::encryptedBytesWritten, this, [this] { Pump(*client_, *proxy_); });
    connect(proxy_, &QSslSocket::encrypted, this, [this] {
      ready_ = true;
      Pump(*client_, *proxy_);
    });
    connect(proxy_, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
      for (const QSslError& e : errors) tlsErrors_ << e.errorString();
    });
    connect(proxy_, &QAbstractSocket::errorOccurred, this, [this] {
      if (!ready_) Fail();
    });
    connect(client_, &QTcpSocket::disconnected, this, [this] {
      clientGone_ = true;
      if (!ready_) proxy_->abort();
      Pump(*client_, *proxy_);
      DeleteWhenClosed();
    });
    connect(proxy_, &QSslSocket::disconnected, this, [this] {
      proxyGone_ = true;
      if (!ready_) return Fail();  // closed before TLS was established
      Pump(*proxy_, *client_);
      DeleteWhenClosed();
    });
    proxy_->connectToHostEncrypted(host, port);
  }

  bool Gone(const QAbstractSocket& s) const { return &s == client_ ? clientGone_ : proxyGone_; }
  bool Open(const QAbstractSocket& s) const {
    return s.state() == QAbstractSocket::ConnectedState && (&s == client_ || ready_);
  }

  // Moves what `from` has read to `to`, as far as `to` may hold it; closes
  // `to` once `from` is closed and everything it sent has been passed on.
  void Pump(QAbstractSocket& from, QAbstractSocket& to) {
    if (&to == proxy_ && !ready_ && !proxyGone_) return;  // nothing goes out before TLS
    while (from.bytesAvailable() > 0) {
      if (!Open(to)) {
        from.readAll();  // nobody left to take them
        break;
      }
      const qint64 room = TProxyBridge::kHoldBytes - Held(to);
      if (room <= 0) break;  // reading waits for `to` to send
      to.write(from.read(std::min(room, from.bytesAvailable())));
    }
    if (Gone(from) && from.bytesAvailable() == 0 && Open(to)) to.disconnectFromHost();
  }

  // The proxy cannot be reached or its certificate is refused: the
  // client gets the answer of a proxy that could not reach its next hop
  // (the browser shows its own proxy error page), and the bridge keeps the
  // reason for the user.
  void Fail() {
    if (failed_) return;
    failed_ = true;
    // A client that went away first ended the attempt itself.
    if (!clientGone_) failed(tlsErrors_.isEmpty() ? proxy_->errorString() : tlsErrors_.join(QStringLiteral("; ")));
    if (client_->state() == QAbstractSocket::ConnectedState) {
      client_->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      client_->disconnectFromHost();
    }
    proxy_->abort();
    DeleteWhenClosed();
  }

  // Ends both sides at once.
  void Close() {
    client_->disconnect(this);
    proxy_->disconnect(this);
    client_->abort();
    proxy_->abort();
    deleteLater();
  }

 private:
  void DeleteWhenClosed() {
    if (client_->state() == QAbstractSocket::UnconnectedState && proxy_->state() == QAbstractSocket::UnconnectedState)
      deleteLater();
  }

  std::function<void(const QString&)> failed;
  QTcpSocket* client_;
  QSslSocket* proxy_;
  QStringList tlsErrors_;
  bool ready_ = false;  // TLS with the proxy established
  bool clientGone_ = false;
  bool proxyGone_ = false;
  bool failed_ = false;
};

}  // namespace

TProxyBridge::TProxyBridge(QObject* parent) : QObject(parent) {}

TProxyBridge::~TProxyBridge() = default;

quint16 TProxyBridge::PointAt(const QString& host, quint16 port, QString& error) {
  // The listener on 127.0.0.1 can be reached by every local account. It
  // adds nothing of its own: no credentials (the browser answers the
  // proxy's 407 itself) and no address another local account lacks, since
  // the proxy sees this machine's address either way. So it grants nothing
  // that such an account cannot already do by connecting to the proxy.
  // The port stays for another proxy: the browser engine learns of a
  // change of the application's proxy only after the request that follows
  // it, so a new port would fail the first request after the change. The
  // connections to the proxy named before, which the browser keeps idle for
  // reuse, are closed instead, so that none of them carries a later page.
  if (host != host_ || port != port_ || extraCas_ != tlsCas_) ClosePipes();
  host_ = host;
  port_ = port;
  tlsCas_ = extraCas_;
  if (!server_) {
    server_ = new QTcpServer(this);
    server_->setProxy(QNetworkProxy::NoProxy);
    if (!server_->listen(QHostAddress::LocalHost, 0)) {
      error = server_->errorString();
      delete server_;
      server_ = nullptr;
      return 0;
    }
    connect(server_, &QTcpServer::newConnection, this, &TProxyBridge::Accept);
  }
  return server_->serverPort();
}

void TProxyBridge::Stop() {
  delete server_;
  server_ = nullptr;
  ClosePipes();
}

void TProxyBridge::ClosePipes() {
  // The proxy changes only while no browse window is open (the window is
  // modal): what is left are connections the browser keeps idle for reuse.
  for (QObject* child : children())
    if (auto* pipe = dynamic_cast<TBridgePipe*>(child)) pipe->Close();
}

QString TProxyBridge::TakeFailure() { return std::exchange(failure_, QString()); }

quint16 TProxyBridge::Port() const { return server_ ? server_->serverPort() : 0; }

void TProxyBridge::Accept() {
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  if (!tlsCas_.isEmpty()) tls.addCaCertificates(tlsCas_);
  const QString proxy = host_ + QLatin1Char(':') + QString::number(port_);
  while (QTcpSocket* client = server_->nextPendingConnection())
    new TBridgePipe(
        client, host_, port_, tls,
        [this, proxy](const QString& reason) { failure_ = proxy + QStringLiteral(": ") + reason; }, this);
}

}  // namespace vantrel

// The local bridge to an https:// proxy on its own, against a TLS server of
// the test's on loopback: bytes go both ways whole, a close on either side
// closes the other, what one connection holds is bounded, a proxy that
// cannot be reached or whose certificate is refused is told, and another
// proxy gets another port.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QFile>
#include <QNetworkProxy>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <functional>

#include "app/TProxyBridge.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestPki.h"

namespace vantrel {
namespace {

const test::TestPki& Pki() {
  static const test::TestPki pki = test::MakeTestPki({"localhost"});
  return pki;
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs = 20000) { return test::WaitFor(done, timeoutMs, 2); }

// A TLS server standing in for the proxy: it echoes what it reads (or,
// when told, reads nothing), and records what it received.
class TTlsEcho {
 public:
  TTlsEcho() {
    QSslConfiguration tls;
    tls.setLocalCertificate(QSslCertificate::fromPath(QString::fromStdString(Pki().valid.certFile)).value(0));
    QFile key(QString::fromStdString(Pki().valid.keyFile));
    EXPECT_TRUE(key.open(QIODevice::ReadOnly));
    tls.setPrivateKey(QSslKey(key.readAll(), QSsl::Ec));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    server_.setSslConfiguration(tls);
    server_.setProxy(QNetworkProxy::NoProxy);
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server_, &QSslServer::pendingConnectionAvailable, [this] {
      while (auto* s = qobject_cast<QSslSocket*>(server_.nextPendingConnection())) {
        socket = s;
        s->setReadBufferSize(64 * 1024);
        QObject::connect(s, &QSslSocket::readyRead, s, [this, s] {
          if (!reading) return;
          const QByteArray bytes = s->readAll();
          received += bytes.size();
          if (echo) s->write(bytes);
        });
        QObject::connect(s, &QSslSocket::disconnected, s, [this] { closed = true; });
      }
    });
  }
  quint16 Port() const { return server_.serverPort(); }

  QSslServer server_;
  QSslSocket* socket = nullptr;
  bool reading = true;
  bool echo = true;
  qint64 received = 0;
  bool closed = false;
};

// A client of the bridge that keeps what it reads.
struct TClient {
  explicit TClient(quint16 port) {
    QObject::connect(&socket, &QTcpSocket::readyRead, [this] { data += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, [this] { closed = true; });
    socket.setProxy(QNetworkProxy::NoProxy);
    socket.connectToHost(QHostAddress::LocalHost, port);
  }
  QTcpSocket socket;
  QByteArray data;
  bool closed = false;
};

QByteArray RandomBytes(qsizetype size) {
  QByteArray bytes(size, Qt::Uninitialized);
  QRandomGenerator generator(25);
  generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
  return bytes;
}

TEST(ProxyBridge, ALargeTransferGoesBothWaysWholeAndEitherCloseClosesTheOther) {
  TTlsEcho proxy;
  TProxyBridge bridge;
  bridge.TrustAlso(QSslCertificate::fromPath(QString::fromStdString(Pki().caFile)));
  QString error;
  const quint16 port = bridge.PointAt(QStringLiteral("localhost"), proxy.Port(), error);
  ASSERT_NE(port, 0) << error.toStdString();
  const QByteArray sent = RandomBytes(8 * 1024 * 1024);
  {
    TClient client(port);
    client.socket.write(sent);
    EXPECT_TRUE(WaitFor([&] { return client.data.size() >= sent.size(); }));
    EXPECT_EQ(proxy.received, sent.size());
    EXPECT_TRUE(client.data == sent);
    // The client closes: the bridge closes its side at the proxy.
    client.socket.disconnectFromHost();
    EXPECT_TRUE(WaitFor([&] { return proxy.closed; }));
  }
  // The proxy closes after its last bytes: they reach the client, which
  // is closed then.
  proxy.closed = false;
  TClient client(port);
  client.socket.write("ping");
  ASSERT_TRUE(WaitFor([&] { return client.data == "ping"; }));
  proxy.socket->write("last words");
  proxy.socket->disconnectFromHost();
  EXPECT_TRUE(WaitFor([&] { return client.closed; }));
  EXPECT_EQ(client.data, "pinglast words");
}

TEST(ProxyBridge, WhatAConnectionHoldsIsBoundedWhenTheProxyDoesNotRead) {
  TTlsEcho proxy;
  proxy.reading = false;
  TProxyBridge bridge;
  bridge.TrustAlso(QSslCertificate::fromPath(QString::fromStdString(Pki().caFile)));
  QString error;
  const quint16 port = bridge.PointAt(QStringLiteral("localhost"), proxy.Port(), error);
  ASSERT_NE(port, 0) << error.toStdString();
  TClient client(port);
  const qint64 total = 64 * 1024 * 1024;
  client.socket.write(RandomBytes(total));
  // Whatever the kernel's socket buffers take, the bridge takes no more
  // than its bound: most of the data stays with the client.
  ASSERT_TRUE(WaitFor([&] { return proxy.socket != nullptr; }));
  WaitFor([] { return false; }, 1500);
  EXPECT_GT(client.socket.bytesToWrite(), total / 2);
  // Once the proxy reads again, everything arrives.
  proxy.reading = true;
  proxy.echo = false;
  EXPECT_TRUE(WaitFor([&] {
    proxy.received += proxy.socket->readAll().size();
    return proxy.received >= total;
  }));
  EXPECT_EQ(proxy.received, total);
}

TEST(ProxyBridge, AProxyThatCannotBeReachedOrIsNotTrustedIsToldToTheClient) {
  TTlsEcho proxy;
  QTcpSocket unused;  // a port nobody listens on
  unused.setProxy(QNetworkProxy::NoProxy);
  ASSERT_TRUE(unused.bind(QHostAddress::LocalHost, 0));
  const quint16 deadPort = unused.localPort();
  unused.close();
  const struct {
    const char* name;
    bool trusted;
    quint16 port;
  } cases[] = {{"untrusted certificate", false, proxy.Port()}, {"nobody listening", true, deadPort}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TProxyBridge bridge;
    if (c.trusted) bridge.TrustAlso(QSslCertificate::fromPath(QString::fromStdString(Pki().caFile)));
    QString error;
    const quint16 port = bridge.PointAt(QStringLiteral("localhost"), c.port, error);
    ASSERT_NE(port, 0) << error.toStdString();
    TClient client(port);
    client.socket.write("GET http://www.example.com/ HTTP/1.1\r\nHost: www.example.com\r\n\r\n");
    EXPECT_TRUE(WaitFor([&] { return client.closed; }));
    EXPECT_TRUE(client.data.startsWith("HTTP/1.1 502 ")) << client.data.toStdString();
    // The reason is kept for the user once, naming the proxy.
    const QString failure = bridge.TakeFailure();
    EXPECT_TRUE(failure.startsWith(QStringLiteral("localhost:%1: ").arg(c.port))) << failure.toStdString();
    EXPECT_GT(failure.size(), QStringLiteral("localhost:%1: ").arg(c.port).size());
    EXPECT_TRUE(bridge.TakeFailure().isEmpty());
    EXPECT_EQ(proxy.received, 0);
  }
}

TEST(ProxyBridge, PointedAtAnotherProxyItKeepsItsPortAndClosesTheConnectionsMadeBefore) {
  TTlsEcho first, second;
  TProxyBridge bridge;
  bridge.TrustAlso(QSslCertificate::fromPath(QString::fromStdString(Pki().caFile)));
  QString error;
  const quint16 port = bridge.PointAt(QStringLiteral("localhost"), first.Port(), error);
  ASSERT_NE(port, 0);
  TClient before(port);
  before.socket.write("one");
  ASSERT_TRUE(WaitFor([&] { return before.data == "one"; }));
  // The same proxy again: its connections stay.
  EXPECT_EQ(bridge.PointAt(QStringLiteral("localhost"), first.Port(), error), port);
  before.socket.write("more");
  ASSERT_TRUE(WaitFor([&] { return before.data == "onemore"; }));
  // Another proxy: the connections kept for the first one are closed, so
  // that none of them carries a later page.
  EXPECT_EQ(bridge.PointAt(QStringLiteral("localhost"), second.Port(), error), port);
  EXPECT_TRUE(WaitFor([&] { return before.closed && first.closed; }));
  TClient after(port);
  after.socket.write("two");
  ASSERT_TRUE(WaitFor([&] { return after.data == "two"; }));
  EXPECT_EQ(first.received, 7);
  EXPECT_EQ(second.received, 3);
  // Stopped, it listens no more and closes what it carried.
  bridge.Stop();
  EXPECT_EQ(bridge.Port(), 0);
  EXPECT_TRUE(WaitFor([&] { return after.closed; }));
  TClient refused(port);
  EXPECT_TRUE(WaitFor([&] { return refused.socket.state() == QAbstractSocket::UnconnectedState; }));
  EXPECT_TRUE(refused.data.isEmpty());
}

}  // namespace
}  // namespace vantrel

// The program's way to the browser engine: nothing of the engine in the
// process until the first browse opening, which loads the engine's module
// (built beside this test, as beside the program), makes the context the
// engine's drawing shares, and shows the page of the chosen row.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include "browse/IBrowseSource.h"
#include "browse/TBrowseOpener.h"
#include "tests/support/TestHttpServer.h"

using namespace vantrel;
using vantrel::test::TestConnection;
using vantrel::test::TestHttpServer;
using vantrel::test::TestRequest;

namespace {

bool EngineInProcess() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

class TSource : public IBrowseSource {
 public:
  explicit TSource(QString address) : address_(std::move(address)) {}
  int RowCount() const override { return 2; }
  QString Address(int) const override { return address_; }
  QString HomePage() const override { return address_; }
  QString PreparedText(TPreparedText) const override { return {}; }
  QString Cell(int, int) const override { return {}; }
  void WriteCell(int, int, const QString&) override {}

 private:
  QString address_;
};

TEST(BrowseModule, FirstOpeningLoadsTheEngineAndShowsThePage) {
  TestHttpServer server([](TestConnection& c, const TestRequest&) {
    c.Send(TestHttpServer::Response(200, "<html><head><title>row one</title></head><body>x</body></html>"));
  });
  EXPECT_FALSE(EngineInProcess());
  EXPECT_FALSE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));

  TBrowseOpener opener(nullptr);
  opener.BrowseProfileFolder.clear();
  TSource source(QString::fromStdString(server.base() + "/one"));
  QString title;
  QElapsedTimer waited;
  waited.start();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* window = QApplication::activeModalWidget();
    if (window && window->windowTitle() == QStringLiteral("row one")) title = window->windowTitle();
    if (window && (!title.isEmpty() || waited.elapsed() > 30000)) window->close();
  });
  poll.start(20);
  opener.Open(nullptr, source, 1);
  poll.stop();

  EXPECT_EQ(title, QStringLiteral("row one"));
  EXPECT_TRUE(EngineInProcess());
  EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
}

}  // namespace

int main(int argc, char** argv) {
  // As the program: no browser set-up before the application object.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

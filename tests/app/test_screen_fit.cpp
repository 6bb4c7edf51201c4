// Windows on a small screen at 200 % scaling (run on a 1280 x 800 offscreen
// screen with QT_SCALE_FACTOR=2, so 640 x 400 logical pixels): the main
// window and the browse window open inside the available area, and every
// button of the browse window can still be reached.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QTimer>

#include "app/TFormMain.h"
#include "browse/TBrowseOpener.h"
#include "browse/engine/TfrmBrowse.h"
#include "common/CodePageQt.h"
#include "tests/support/MainWindowFixture.h"
#include "tips/gui/TTipsStrip.h"
#include "tests/support/FormChildren.h"

using vantrel::test::Find;

namespace vantrel {
namespace {

class ScreenFitTest : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    QCoreApplication::setApplicationName(QStringLiteral("vantrel-screen-fit-tests"));
    MainWindowFixture::SetUp();
  }
};

void ExpectInside(const QWidget& window, const QRect& area) {
  EXPECT_TRUE(area.contains(window.frameGeometry()))
      << window.objectName().toStdString() << ": " << window.frameGeometry().width() << "x"
      << window.frameGeometry().height() << "+" << window.frameGeometry().x() << "+" << window.frameGeometry().y()
      << " outside " << area.width() << "x" << area.height();
}

TEST_F(ScreenFitTest, WindowsFitASmallScreenAtScaleTwo) {
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_EQ(screen->devicePixelRatio(), 2.0);
  const QRect area = screen->availableGeometry();
  ASSERT_EQ(area.size(), QSize(640, 400));
  ExpectInside(*w, area);

  // The browse window, on a blank page (no network).
  w->browse->BrowseProfileFolder.clear();
  w->tips->HomePageAddress = QStringLiteral("about:blank");
  w->resultTable->SetRowCount(2);
  w->resultTable->SetCell(kAddressColumn, 1, "about:blank");
  bool opened = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* browse = qobject_cast<TfrmBrowse*>(QApplication::activeModalWidget());
    if (!browse) return;
    poll.stop();
    opened = true;
    ExpectInside(*browse, area);
    // The last button of the taller column is reached by scrolling, and
    // every button keeps its place in the keyboard's tab chain.
    auto* scroll = browse->findChild<QScrollArea*>(QStringLiteral("columnsScroll"));
    EXPECT_TRUE(scroll);
    if (scroll) {
      scroll->ensureWidgetVisible(browse->btnClose);
      const QPoint at = browse->btnClose->mapTo(scroll->viewport(), QPoint(0, 0));
      EXPECT_TRUE(scroll->viewport()->rect().contains(at)) << at.y();
    }
    for (QPushButton* b : browse->findChildren<QPushButton*>()) EXPECT_EQ(b->focusPolicy(), Qt::TabFocus);
    browse->close();
  });
  poll.start(5);
  Find<TResultGrid>(*w, "sgResult")->setCurrentIndex(w->resultTable->index(0, kAddressColumn));
  w->sgResultDblClick();
  poll.stop();
  EXPECT_TRUE(opened);
}

}  // namespace
}  // namespace vantrel

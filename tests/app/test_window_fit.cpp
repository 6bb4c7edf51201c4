// The main window at its first size on a 1280 x 800 screen: everything in
// view without scrolling, no button or label cut, every batch service shown.
// Run at scale 1, at scale 2 (640 x 400 logical pixels) and with a system
// font 20 % larger (VANTREL_TEST_FONT_SCALE).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "app/TFormMain.h"
#include "tests/support/MainWindowFixture.h"
#include "widgets/TElidedLabel.h"
#include "tests/support/FormChildren.h"

using vantrel::test::Find;

namespace vantrel {
namespace {

// Fixture that multiplies the application font's point size by VANTREL_TEST_FONT_SCALE before the
// base SetUp runs, so every size hint below is measured at that font: 1.2 turns a 10 pt font into
// 12 pt.
class WindowFitTest : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    QCoreApplication::setApplicationName(QStringLiteral("vantrel-window-fit-tests"));
    // When the variable is unset the default "1" keeps the font as it is.
    const double scale = qEnvironmentVariable("VANTREL_TEST_FONT_SCALE", QStringLiteral("1")).toDouble();
    QFont font = QApplication::font();
    font.setPointSizeF(font.pointSizeF() * scale);
    QApplication::setFont(font);
    // The font is changed before the base SetUp so that whatever that SetUp builds already takes
    // its sizes from the scaled font.
    MainWindowFixture::SetUp();
  }
};

// Controls whose text would be cut: narrower or lower than they need.
QStringList CutControls(QWidget* window) {
  QStringList cut;
  // Compares each axis of the control's current size with its minimumSizeHint; a failure is
  // recorded as "name WxH < WxH", with the class name used when the object has none.
  auto check = [&](QWidget* control) {
    // Hidden controls are skipped, so controls on a tab page that is not current are only checked
    // once that page is shown.
    if (!control->isVisible()) return;
    const QSize need = control->minimumSizeHint();
    if (control->width() < need.width() || control->height() < need.height())
      cut << QStringLiteral("%1 %2x%3 < %4x%5")
                 .arg(control->objectName().isEmpty() ? control->metaObject()->className() : control->objectName())
                 .arg(control->width())
                 .arg(control->height())
                 .arg(need.width())
                 .arg(need.height());
  };
  // Buttons are checked whatever their text, while labels are checked only when they have text.
  for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) check(b);
  for (QLabel* l : window->findChildren<QLabel*>())
    if (!l->text().isEmpty()) check(l);
  // An empty list means no control is cut.
  return cut;
}

TEST_F(WindowFitTest, EverythingIsInViewAtTheFirstSize) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // availableGeometry is in logical pixels, so multiplying by the device pixel ratio gives the
  // physical screen: 640x400 times 2 and 1280x800 times 1 both give 1280x800.
  ASSERT_EQ(area.size() * QGuiApplication::primaryScreen()->devicePixelRatio(), QSize(1280, 800));
  // Pending layout and show events run first, so the geometry measured is the settled first size.
  QApplication::processEvents();
  // The message lists the minimum hints of both tab pages, the toolbar panel and the status bar,
  // which shows which part is asking for more room than the screen has.
  EXPECT_TRUE(area.contains(w->frameGeometry()))
      << w->width() << "x" << w->height() << " in " << area.width() << "x" << area.height() << ", needs "
      << w->minimumSizeHint().width() << "x" << w->minimumSizeHint().height() << "; tabs "
      << Find<QTabWidget>(*w, "pgc1")->widget(0)->minimumSizeHint().width() << "x" << Find<QTabWidget>(*w, "pgc1")->widget(0)->minimumSizeHint().height() << ", "
      << Find<QTabWidget>(*w, "pgc1")->widget(1)->minimumSizeHint().width() << "x" << Find<QTabWidget>(*w, "pgc1")->widget(1)->minimumSizeHint().height()
      << "; toolbar " << w->findChild<QWidget*>(QStringLiteral("pnl1"))->minimumSizeHint().width() << ", status "
      << w->statusBar()->minimumSizeHint().width() << "x" << w->statusBar()->minimumSizeHint().height();
  EXPECT_TRUE(w->statusBar()->isVisible());
  // The central size is read once, before any tab switch, so each tab page is measured against the
  // room the first size gave.
  const QSize central = w->centralWidget()->size();
  for (int tab = 0; tab < Find<QTabWidget>(*w, "pgc1")->count(); ++tab) {
    Find<QTabWidget>(*w, "pgc1")->setCurrentIndex(tab);
    // The newly current page has to lay out before its hint and its children's sizes are read.
    QApplication::processEvents();
    const QSize need = w->centralWidget()->minimumSizeHint();
    EXPECT_GE(central.width(), need.width()) << "tab " << tab;
    EXPECT_GE(central.height(), need.height()) << "tab " << tab;
    // Beyond the central widget as a whole, the current page itself must be at least as tall as it
    // needs.
    EXPECT_GE(Find<QTabWidget>(*w, "pgc1")->currentWidget()->height(), Find<QTabWidget>(*w, "pgc1")->currentWidget()->minimumSizeHint().height()) << "tab " << tab;
    // Joining the list prints every cut control on this tab in one failure.
    EXPECT_EQ(CutControls(w.get()).join(QStringLiteral("; ")).toStdString(), "") << "tab " << tab;
  }
  // The tips strip and the status bar are on the screen.
  EXPECT_TRUE(Find<QLabel>(*w, "lblTips")->isVisible());
  // The bottom edge of lblTips, mapped into window coordinates, must be at or above the status
  // bar's top, so the strip is not covered by it.
  EXPECT_LE(Find<QLabel>(*w, "lblTips")->mapTo(w.get(), QPoint(0, Find<QLabel>(*w, "lblTips")->height())).y(), w->statusBar()->y());

  // Every batch service in view, without a scroll bar.
  Find<QTabWidget>(*w, "pgc1")->setCurrentIndex(0);
  QApplication::processEvents();
  QListWidget* sites = Find<QListWidget>(*w, "lstBatchSites");
  // With at least five services and no vertical scroll bar, the loop below still checks that each
  // item's whole rectangle is inside the viewport, which catches an item cut at the bottom edge.
  EXPECT_GE(sites->count(), 5);
  EXPECT_FALSE(sites->verticalScrollBar()->isVisible());
  for (int i = 0; i < sites->count(); ++i)
    EXPECT_TRUE(sites->viewport()->rect().contains(sites->visualItemRect(sites->item(i))))
        << sites->item(i)->text().toStdString() << " at " << sites->visualItemRect(sites->item(i)).y() << " of "
        << sites->viewport()->height();
}

// Records where the result table and the status bar sit before a search, reads them again 100 ms
// into the search, and expects both unchanged.
TEST_F(WindowFitTest, ASearchStartDoesNotMoveTheControls) {
  QApplication::processEvents();
  const QPoint table = Find<TResultGrid>(*w, "sgResult")->mapTo(w.get(), QPoint());
  const int statusTop = w->statusBar()->y();
  Find<QComboBox>(*w, "cbbUrl")->setCurrentIndex(0);
  Find<QLineEdit>(*w, "edtKeys")->setText(QStringLiteral("seo"));
  // The hook posts a 300-character status and a page notice with 1 of 50 pages done, long texts
  // that could widen the status bar, and then waits until Stop.
  w->SearchTestHooks().harvest = [this](THttpSearchThread& t) {
    t.PostStatus(1, std::string(300, 'x'));
    TSearchNotice page{TSearchNotice::Kind::Status, 1, std::string(300, 'y')};
    page.counts.pagesPlanned = 50;
    page.counts.pagesDone = 1;
    w->Session().PostForTest(std::move(page));
    while (!t.SearchStopped()) t.WaitInterruptible(5);
  };
  QPoint tableDuring;
  // The -1 is kept if the timer never fires, which makes the comparison below fail.
  int statusTopDuring = -1;
  // The timer has to fire while the hook is still waiting, so the positions are read mid-search;
  // btnStopClick then ends the hook's wait loop.
  QTimer::singleShot(100, w.get(), [&] {
    tableDuring = Find<TResultGrid>(*w, "sgResult")->mapTo(w.get(), QPoint());
    statusTopDuring = w->statusBar()->y();
    w->btnStopClick();
  });
  test::RunSearch(*w);
  EXPECT_EQ(tableDuring, table);
  EXPECT_EQ(statusTopDuring, statusTop);
}

}  // namespace
}  // namespace vantrel

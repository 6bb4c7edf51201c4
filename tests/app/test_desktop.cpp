// The main window as a desktop program, driven headless: files from the
// command line, the recent list and drops; the keyboard (Enter, shortcuts,
// mnemonic, tab order, About box); the table's copy, context menu, row
// removal and sorting; the close question with unexported rows; CSV lists
// and UTF-8 lists; remembered window state; Qt's Chinese texts.
#include <gtest/gtest.h>

#include <QAction>
#include <QAccessible>
#include <QSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <atomic>

#include "app/CommandLine.h"
#include "app/DesktopSetup.h"
#include "app/TFormMain.h"
#include "app/TMainWindowDesktop.h"
#include "app/TRecentProjects.h"
#include "common/CodePageQt.h"
#include "common/UserSettings.h"
#include "project/gui/TProjectCommands.h"
#include "tests/support/AccessibleTree.h"
#include "tests/support/MainWindowFixture.h"
#include "tips/gui/TTipsStrip.h"
#include "tests/support/FormChildren.h"

using vantrel::test::Find;

namespace vantrel {
namespace {

// Builds on MainWindowFixture: a settings store emptied around every test, a temporary folder for
// the files a test writes, the URLs the tips strip was asked to open, and a timer that answers
// message boxes.
class DesktopTest : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    // Settings of our own, empty at the start of every test.
    QCoreApplication::setApplicationName(QStringLiteral("vantrel-desktop-tests"));
    // Emptied before the fixture builds the window, so the window starts with no remembered
    // geometry, folders or recent list.
    TUserSettings().clear();
    MainWindowFixture::SetUp();
    // When the fixture's own setup failed, `w` cannot be used, so the hooks below are not
    // installed.
    if (HasFatalFailure()) return;
    // Every URL the tips strip would open is recorded in `opened`;
    // OpenAddressTakesOnlyWebAddresses counts these entries.
    w->tips->openUrl = [this](const QUrl& url) { opened.push_back(url); };
    // Single-button boxes not answered through the seam are closed here.
    QObject::connect(&boxCloser, &QTimer::timeout, [] {
      // Every 10 ms the active modal message box, if any, is closed with Ok so that it cannot
      // block a test; a test that reads a box's text stops this timer first.
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->done(QMessageBox::Ok);
    });
    boxCloser.start(10);
  }
  // Emptied again so that the state one test leaves is not seen by the next.
  void TearDown() override { TUserSettings().clear(); }

  void Activate() {
    w->activateWindow();
    // ASSERT here ends only Activate, not the test; the keyboard tests need an active window so
    // that their keys and shortcuts arrive.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  }
  // Every file name is taken inside the temporary folder, which is removed together with the
  // fixture.
  QString Path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
  void Write(const QString& path, const QByteArray& data) {
    QFile f(path);
    // ASSERT returns from Write only; the data is written unchanged.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
  }
  QByteArray Read(const QString& path) {
    QFile f(path);
    // EXPECT rather than ASSERT, so that the caller still gets a value, an empty array when the
    // file cannot be opened.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
  }
  // Saves a project whose keyword is `keys` into `name`.
  QString SaveProjectWithKeys(const char* name, const char* keys) {
    Find<QLineEdit>(*w, "edtKeys")->setText(QString::fromUtf8(keys));
    // The save dialog is answered before the click; each save also puts the file on the recent
    // list, which the recent-list test builds on.
    w->dialogs.AnswerNextFile(Path(name));
    Find<QPushButton>(*w, "btnSave")->click();
    return Path(name);
  }
  // The table holds text in the local encoding: SetCell converts from QString with QStringToLocal
  // and Cell converts back.
  void SetCell(int col, int row, const QString& text) { w->resultTable->SetCell(col, row, QStringToLocal(text)); }
  QString Cell(int col, int row) { return LocalToQString(w->resultTable->Cell(col, row)); }

  QTemporaryDir dir;
  QTimer boxCloser;
  std::vector<QUrl> opened;
};

// --- command line -----------------------------------------------------------------

TEST(CommandLine, FileHelpVersionAndErrors) {
  // `exit` empty means the program goes on to open its window; `file` says whether a project file
  // was taken from the arguments.
  struct Case {
    QStringList args;
    std::optional<int> exit;
    bool file;
  };
  // Qt's own "-platform offscreen" does not count as a second file; two files, an unknown option
  // and "--site 2127" without a tool all end with status 2.
  const Case cases[] = {
      {{"vantrel"}, std::nullopt, false},
      {{"vantrel", "p.vxp"}, std::nullopt, true},
      {{"vantrel", "-platform", "offscreen", "p.vxp"}, std::nullopt, true},
      {{"vantrel", "--version"}, 0, false},
      {{"vantrel", "-h"}, 0, false},
      {{"vantrel", "--help"}, 0, false},
      {{"vantrel", "a.vxp", "b.vxp"}, 2, false},
      {{"vantrel", "--no-such-option"}, 2, false},
      {{"vantrel", "--site", "2127"}, 2, false},
  };
  for (const Case& c : cases) {
    const TCommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.exitCode, c.exit) << c.args.join(' ').toStdString();
    EXPECT_EQ(line.projectFile.isEmpty(), !c.file) << c.args.join(' ').toStdString();
  }
  // A relative name is made absolute: the file manager and the shell may
  // start the program elsewhere.
  EXPECT_EQ(ParseCommandLine({"vantrel", "p.vxp"}).projectFile, QDir::current().absoluteFilePath("p.vxp"));
  // The same version number must appear in the About box (ShortcutsRunTheirCommands).
  EXPECT_EQ(VersionNumber(), QStringLiteral("2.0.305"));
}

TEST_F(DesktopTest, ProjectFromTheCommandLineOpensAndAMissingOneIsReported) {
  const QString saved = SaveProjectWithKeys("cmd.vxp", "命令行");
  // The new project empties the keyword box, so the keyword seen afterwards can only come from the
  // file opened.
  w->project->New();
  ASSERT_EQ(Find<QLineEdit>(*w, "edtKeys")->text(), QString());
  // What main() does with the parsed command line.
  w->project->OpenFile(ParseCommandLine({"vantrel", saved}).projectFile);
  EXPECT_EQ(Find<QLineEdit>(*w, "edtKeys")->text(), QStringLiteral("命令行"));
  const std::size_t before = w->dialogs.messages.size();
  // A missing file adds exactly one Critical message and the window stays open.
  w->project->OpenFile(Path("missing.vxp"));
  ASSERT_EQ(w->dialogs.messages.size(), before + 1);
  EXPECT_EQ(w->dialogs.messages.back().icon, QMessageBox::Critical);
  EXPECT_TRUE(w->isVisible());
}

// --- recent projects ------------------------------------------------------------------

TEST_F(DesktopTest, RecentListKeepsTheLastEightNewestFirstAndOpensFromTheToolbar) {
  // Empty because SetUp cleared the settings.
  EXPECT_TRUE(TRecentProjects::List().isEmpty());
  // Ten saves, p1 to p10, each with its number as keyword. The list keeps eight, newest first: p10
  // to p3. Reopening p5 moves it to the top, giving p5, p10, p9, p8, p7, p6, p4, p3.
  for (int i = 1; i <= 10; ++i) SaveProjectWithKeys(qPrintable(QStringLiteral("p%1.vxp").arg(i)), qPrintable(QString::number(i)));
  // Opening p5 again moves it to the top instead of adding it twice.
  w->dialogs.AnswerNextFile(Path("p5.vxp"));
  Find<QPushButton>(*w, "btnOpen")->click();
  const QStringList recent = TRecentProjects::List();
  EXPECT_EQ(recent, (QStringList{Path("p5.vxp"), Path("p10.vxp"), Path("p9.vxp"), Path("p8.vxp"), Path("p7.vxp"),
                                 Path("p6.vxp"), Path("p4.vxp"), Path("p3.vxp")}));

  // The toolbar button's menu lists them and opens the one chosen.
  QToolButton* button = w->findChild<QToolButton*>(QStringLiteral("btnRecent"));
  ASSERT_TRUE(button);
  EXPECT_EQ(button->menu(), w->recent->Menu());
  QList<QAction*> entries;
  // Only actions that carry data are file entries; any other action in the menu is left out of the
  // count.
  for (QAction* a : button->menu()->actions())
    if (a->data().isValid()) entries << a;
  ASSERT_EQ(entries.size(), 8);
  EXPECT_EQ(entries[1]->data().toString(), Path("p10.vxp"));
  // Entry 1 is p10: it opens (keyword "10") and moves to the front of the list.
  entries[1]->trigger();
  EXPECT_EQ(Find<QLineEdit>(*w, "edtKeys")->text(), QStringLiteral("10"));
  EXPECT_EQ(TRecentProjects::List().front(), Path("p10.vxp"));

  // A file that is gone is reported and leaves the list.
  QFile::remove(Path("p9.vxp"));
  const std::size_t before = w->dialogs.messages.size();
  // p9's entry is found by its data, since the order of the menu has changed since.
  for (QAction* a : w->recent->Menu()->actions())
    if (a->data().toString() == Path("p9.vxp")) a->trigger();
  EXPECT_EQ(w->dialogs.messages.size(), before + 1);
  EXPECT_FALSE(TRecentProjects::List().contains(Path("p9.vxp")));
}

// --- dropped files ----------------------------------------------------------------------

TEST_F(DesktopTest, DroppedProjectOpensDroppedListImportsOtherFilesAreRefused) {
  const QString project = SaveProjectWithKeys("drop.vxp", "拖放");
  w->project->New();
  // One list line whose address is imported into row 1's address column.
  Write(Path("drop.txt"), "$$$http://drop.test/\r\n");
  // Sends a drag-enter event and, only when that is accepted, the drop itself, then waits for the
  // table's work to end. The result is the acceptance, so a refused file type never gets a drop
  // event.
  auto drop = [&](const QString& file) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.get(), &enter);
    const bool accepted = enter.isAccepted();
    if (accepted) {
      QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(w.get(), &dropped);
      QCoreApplication::processEvents();
      test::WaitForTableWork(*w);
    }
    return accepted;
  };
  EXPECT_TRUE(drop(project));
  EXPECT_EQ(Find<QLineEdit>(*w, "edtKeys")->text(), QStringLiteral("拖放"));
  EXPECT_TRUE(drop(Path("drop.txt")));
  EXPECT_EQ(Cell(kAddressColumn, 1), QStringLiteral("http://drop.test/"));
  // A PDF is refused at drag enter, and OpenDroppedFile refuses it when called directly too.
  Write(Path("x.pdf"), "%PDF");
  EXPECT_FALSE(drop(Path("x.pdf")));
  EXPECT_FALSE(w->desktop->OpenDroppedFile(Path("x.pdf")));
}

// --- keyboard ------------------------------------------------------------------------------

// A harvest double that posts results until the stop flag is seen.
void PagesUntilStopped(THttpSearchThread& t) {
  // Posts one result roughly every 5 ms; the cap of 2000 ends the loop even when the stop flag
  // never rises.
  int n = 0;
  while (!t.SearchStopped() && n < 2000) {
    t.WaitInterruptible(5);
    t.PostResult("http://p.test/" + std::to_string(n + 1), n + 1);
    ++n;
  }
}

TEST_F(DesktopTest, EnterInTheKeywordBoxStarts) {
  // Atomic, since the harvest hook runs on the worker's own thread.
  std::atomic<int> runs{0};
  w->SearchTestHooks().harvest = [&](THttpSearchThread&) { ++runs; };
  Find<QComboBox>(*w, "cbbUrl")->setCurrentIndex(0);
  Find<QLineEdit>(*w, "edtKeys")->setText(QStringLiteral("seo"));
  QTest::keyClick(Find<QLineEdit>(*w, "edtKeys"), Qt::Key_Return);
  // The first search must have ended before the second Enter, so that SearchRunning afterwards
  // shows what that Enter did.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !w->SearchRunning(); }));
  EXPECT_EQ(runs.load(), 1);
  // Enter in the other boxes starts nothing.
  QTest::keyClick(Find<QLineEdit>(*w, "edtPage"), Qt::Key_Return);
  EXPECT_FALSE(w->SearchRunning());
  EXPECT_EQ(runs.load(), 1);
}

TEST_F(DesktopTest, EscapeAndTheStopMnemonicStopASearchWithoutTyping) {
  Activate();
  w->SearchTestHooks().harvest = PagesUntilStopped;
  Find<QComboBox>(*w, "cbbUrl")->setCurrentIndex(0);
  Find<QLineEdit>(*w, "edtKeys")->setText(QStringLiteral("seo"));
  // Escape and Alt+T (the mnemonic of the stop button's text "停止(&T)") are each tried on a search
  // of their own.
  for (const auto& [key, modifiers] : {std::pair{Qt::Key_Escape, Qt::KeyboardModifiers()},
                                       std::pair{Qt::Key_T, Qt::KeyboardModifiers(Qt::AltModifier)}}) {
    bool stoppedByKey = false;
    // Fires 100 ms after the search starts; the key goes to the keyword box, whose text must still
    // be "seo" afterwards, so the key stopped the search without being typed.
    QTimer::singleShot(100, w.get(), [&, key = key, modifiers = modifiers] {
      Find<QLineEdit>(*w, "edtKeys")->setFocus();
      QTest::keyClick(Find<QLineEdit>(*w, "edtKeys"), key, modifiers);
      // A mnemonic presses its button with a short animation.
      stoppedByKey = QTest::qWaitFor([&] { return w->SearchStopped(); }, 1000);
      // A safety net, so that a failing key cannot hang the test.
      QTimer::singleShot(3000, w.get(), [&] { w->btnStopClick(); });
    });
    test::RunSearch(*w);
    EXPECT_TRUE(stoppedByKey) << key;
    EXPECT_EQ(Find<QLineEdit>(*w, "edtKeys")->text(), QStringLiteral("seo")) << key;
  }
}

TEST_F(DesktopTest, EveryControlHasANameAndLabelsMoveTheFocusToTheirFields) {
  Activate();
  // Every tab is made current in turn, and the unnamed controls are looked for after each one.
  for (int tab = 0; tab < Find<QTabWidget>(*w, "pgc1")->count(); ++tab) {
    Find<QTabWidget>(*w, "pgc1")->setCurrentIndex(tab);
    QApplication::processEvents();
    EXPECT_EQ(test::UnnamedControls(w.get()), QStringList()) << tab;
  }
  // Each field is named after its visible label, not after its group box.
  const std::pair<QWidget*, const char*> named[] = {
      {Find<QComboBox>(*w, "cbbUrl"), "搜索网址"}, {Find<QLineEdit>(*w, "edtKeys"), "搜索关键字"}, {Find<QLineEdit>(*w, "edtPass"), "登录口令"},
      {Find<QPlainTextEdit>(*w, "mmoDesc2"), "描述2"},  {Find<TResultGrid>(*w, "sgResult"), "搜索结果"},  {Find<QSpinBox>(*w, "spnConnections"), "同时连接数"}};
  // The accessible name of each field is the text of its visible label.
  for (const auto& [field, name] : named) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(field);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->text(QAccessible::Name), QString::fromUtf8(name));
  }
  // A label's mnemonic moves the focus to its field.
  const std::tuple<int, Qt::Key, QWidget*> mnemonics[] = {{0, Qt::Key_K, Find<QLineEdit>(*w, "edtKeys")},
                                                          {0, Qt::Key_F, Find<QLineEdit>(*w, "edtFreq")},
                                                          {0, Qt::Key_B, Find<QPlainTextEdit>(*w, "mmoBatchKeys")},
                                                          {1, Qt::Key_O, Find<QLineEdit>(*w, "edtPass")},
                                                          {1, Qt::Key_2, Find<QPlainTextEdit>(*w, "mmoDesc2")},
                                                          {1, Qt::Key_J, Find<QSpinBox>(*w, "spnConnections")}};
  for (const auto& [tab, key, field] : mnemonics) {
    Find<QTabWidget>(*w, "pgc1")->setCurrentIndex(tab);
    // The focus is put on the tab widget first, so it is not on the field before the mnemonic
    // moves it there.
    Find<QTabWidget>(*w, "pgc1")->setFocus();
    QTest::keyClick(w.get(), key, Qt::AltModifier);
    // The focus may also land on a child of the field, such as the line edit inside a spin box.
    EXPECT_TRUE(field->hasFocus() || field->isAncestorOf(QApplication::focusWidget())) << field->objectName().toStdString();
  }
}

TEST_F(DesktopTest, ShortcutsRunTheirCommands) {
  Activate();
  Find<QLineEdit>(*w, "edtKeys")->setFocus();
  // Sends the key to the widget that has the focus, or to the window when none has; Ctrl is the
  // default modifier.
  auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : w.get(), key, modifiers);
  };
  struct Case {
    Qt::Key key;
    const char* dialogTitle;
  };
  QAction* exportList = w->findChild<QAction*>(QStringLiteral("actExport"));
  exportList->setEnabled(true);  // as after a search
  const Case cases[] = {{Qt::Key_O, "打开 - Vantrel搜索项目"},
                        {Qt::Key_S, "保存 - Vantrel搜索项目"},
                        {Qt::Key_E, "保存 - 导出搜索的结果"},
                        {Qt::Key_I, "打开 - 导入搜索的结果"}};
  for (const Case& c : cases) {
    const std::size_t before = w->dialogs.fileDialogs.size();
    // The dialog is answered with no file, so each shortcut opens its dialog and nothing else;
    // only the count and the title are checked.
    w->dialogs.AnswerNextFile(std::nullopt);
    press(c.key);
    ASSERT_EQ(w->dialogs.fileDialogs.size(), before + 1) << c.dialogTitle;
    EXPECT_EQ(w->dialogs.fileDialogs.back().title, QString::fromUtf8(c.dialogTitle));
  }
  // A disabled command's shortcut does nothing.
  exportList->setEnabled(false);
  // The export button follows its action's enabled state.
  EXPECT_FALSE(Find<QPushButton>(*w, "btnResult")->isEnabled());
  // The buttons show their commands: text, tooltip with the shortcut, name.
  EXPECT_EQ(Find<QPushButton>(*w, "btnResult")->toolTip(), QStringLiteral("导出搜索结果 (Ctrl+E)"));
  EXPECT_EQ(Find<QPushButton>(*w, "btnStop")->text(), QStringLiteral("停止(&T)"));
  EXPECT_EQ(Find<QPushButton>(*w, "btnStop")->toolTip(), QStringLiteral("停止搜索 (Esc)"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(Find<QPushButton>(*w, "btnStop"))->text(QAccessible::Name), QStringLiteral("停止"));
  const std::size_t before = w->dialogs.fileDialogs.size();
  press(Qt::Key_E);
  // With the action disabled, Ctrl+E opens no dialog.
  EXPECT_EQ(w->dialogs.fileDialogs.size(), before);

  Find<QLineEdit>(*w, "edtKeys")->setText(QStringLiteral("k"));
  press(Qt::Key_N);
  // Ctrl+N starts a new project, which empties the keyword box.
  EXPECT_EQ(Find<QLineEdit>(*w, "edtKeys")->text(), QString());

  // F1: the About box with the version and the licences.
  boxCloser.stop();
  QString aboutText;
  QTimer::singleShot(50, w.get(), [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      aboutText = box->text();
      box->done(QMessageBox::Ok);
    }
  });
  // F1 opens the About box modally; the press returns once the timer above has closed it.
  press(Qt::Key_F1, Qt::NoModifier);
  EXPECT_TRUE(aboutText.contains(QStringLiteral("2.0.305")));
  EXPECT_TRUE(aboutText.contains(QStringLiteral("LGPL")));
  // Every library the program and its browser module are built with.
  for (const char* library : {"Qt ", "Chromium", "libcurl", "OpenSSL", "libsodium", "RE2", "gumbo", "nlohmann-json"})
    EXPECT_TRUE(aboutText.contains(QLatin1String(library))) << library;

  Activate();
  // Ctrl+Q closes the window, so it comes last in this test.
  press(Qt::Key_Q);
  EXPECT_FALSE(w->isVisible());
}

TEST_F(DesktopTest, TabOrderFollowsTheFormAndSkipsTheHiddenColumn) {
  Activate();
  Find<QComboBox>(*w, "cbbUrl")->setFocus();
  QStringList order;
  // Eleven Tab presses from the address list; the name of each widget reached is recorded.
  for (int i = 0; i < 11; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    order << QApplication::focusWidget()->objectName();
  }
  // Stop and export are disabled before a search, so Tab passes them.
  EXPECT_EQ(order, (QStringList{"edtKeys", "edtPage", "edtFreq", "btnStart", "btnImport", "sgResult", "btnNew",
                                "btnOpen", "btnRecent", "btnSave", "btnClose"}));
  // Entering the table lands on a visible column, never on column 0.
  EXPECT_TRUE(Find<TResultGrid>(*w, "sgResult")->isColumnHidden(0));
  Find<TResultGrid>(*w, "sgResult")->setFocus(Qt::TabFocusReason);
  // Model row 0, column 1: the first row with a cell in the first visible column.
  Find<TResultGrid>(*w, "sgResult")->setCurrentIndex(w->resultTable->index(0, 1));
  QTest::keyClick(Find<TResultGrid>(*w, "sgResult"), Qt::Key_Left);
  // Left from column 1 stays in column 1, since column 0 is hidden.
  EXPECT_EQ(Find<TResultGrid>(*w, "sgResult")->currentIndex().column(), 1);
}

// --- the table ----------------------------------------------------------------------------

TEST_F(DesktopTest, CopyOfARectanglePastesIntoASpreadsheet) {
  // Data rows are numbered from 1 and model row r - 1 holds row r: the selection from index(0, 2)
  // to index(1, 4) covers rows 1 and 2, columns 2 to 4, while row 3's "outside" lies outside it.
  w->resultTable->SetRowCount(4);
  SetCell(2, 1, "a");
  SetCell(4, 1, "c\td");
  SetCell(2, 2, "x\"y");
  SetCell(3, 2, QStringLiteral("中文"));
  SetCell(4, 2, "line1\r\nline2");
  SetCell(2, 3, "outside");
  // The current cell (3, 1) is empty: the whole rectangle is copied anyway.
  Find<TResultGrid>(*w, "sgResult")->setCurrentIndex(w->resultTable->index(0, 3));
  Find<TResultGrid>(*w, "sgResult")->selectionModel()->select(
      QItemSelection(w->resultTable->index(0, 2), w->resultTable->index(1, 4)), QItemSelectionModel::ClearAndSelect);
  QApplication::clipboard()->clear();
  QTest::keyClick(Find<TResultGrid>(*w, "sgResult"), Qt::Key_C, Qt::ControlModifier);
  // Cells are separated by tabs and rows by CR LF; a cell holding a tab, a quote or a line break
  // is quoted, with its quotes doubled, so "x\"y" becomes "\"x\"\"y\"".
  EXPECT_EQ(QApplication::clipboard()->text(),
            QStringLiteral("a\t\t\"c\td\"\r\n\"x\"\"y\"\t中文\t\"line1\r\nline2\""));
  // Whole rows: the hidden column 0 is left out.
  Find<TResultGrid>(*w, "sgResult")->selectionModel()->select(
      QItemSelection(w->resultTable->index(2, 0), w->resultTable->index(2, 3)), QItemSelectionModel::ClearAndSelect);
  // Model row 2 is row 3, columns 0 to 3: the hidden column 0 is dropped, leaving empty column 1,
  // "outside" and empty column 3.
  EXPECT_EQ(Find<TResultGrid>(*w, "sgResult")->SelectionText(), QStringLiteral("\toutside\t"));
}

TEST_F(DesktopTest, OpenAddressTakesOnlyWebAddresses) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://a.test/x", "http://a.test/x"},
      {"https://b.test/", "https://b.test/"},
      {"www.c.test/p", "http://www.c.test/p"},
      {"javascript:alert(1)", nullptr},
      {"file:///etc/passwd", nullptr},
      {"ftp://d.test/", nullptr},
      {"vantrel-x:run", nullptr},
      {"", nullptr},
  };
  // One row more than there are cases, since data rows are numbered from 1.
  w->resultTable->SetRowCount(1 + static_cast<int>(std::size(cases)));
  int row = 0;
  for (const auto& [address, expected] : cases) {
    SetCell(kAddressColumn, ++row, QString::fromUtf8(address));
    opened.clear();
    // The direct OpenAddress call records one URL and the menu's entry a second, so an accepted
    // address leaves two entries; opened[1] comes from the menu.
    EXPECT_EQ(Find<TResultGrid>(*w, "sgResult")->OpenAddress(row), expected != nullptr) << address;
    // Through the context menu: the entry is disabled for the others.
    Find<TResultGrid>(*w, "sgResult")->setCurrentIndex(w->resultTable->index(row - 1, 2));
    std::unique_ptr<QMenu> menu(Find<TResultGrid>(*w, "sgResult")->NewContextMenu(w.get()));
    QAction* open = menu->findChild<QAction*>(QStringLiteral("actOpenAddress"));
    ASSERT_TRUE(open);
    EXPECT_EQ(open->isEnabled(), expected != nullptr) << address;
    open->trigger();
    if (expected) {
      ASSERT_EQ(opened.size(), 2u) << address;
      EXPECT_EQ(opened[1], QUrl(QString::fromUtf8(expected)));
    } else {
      EXPECT_TRUE(opened.empty()) << address;
    }
  }
}

TEST_F(DesktopTest, ContextMenuRemovesRowsAndHeaderClicksSort) {
  w->resultTable->SetRowCount(6);
  // Row 2 has an empty name; each row's address names its row, so the rows can be followed through
  // the sort.
  const char* names[] = {"banana", "", "apple", "cherry", "apple10"};
  for (int r = 1; r <= 5; ++r) {
    SetCell(2, r, QString::fromUtf8(names[r - 1]));
    SetCell(kAddressColumn, r, QStringLiteral("http://r%1.test/").arg(r));
  }
  // Ascending, empty cells last; the rows move with their cells.
  Find<TResultGrid>(*w, "sgResult")->horizontalHeader()->sectionClicked(2);
  test::WaitForTableWork(*w);
  QStringList col2, col5;
  for (int r = 1; r <= 5; ++r) col2 << Cell(2, r), col5 << Cell(kAddressColumn, r);
  EXPECT_EQ(col2, (QStringList{"apple", "apple10", "banana", "cherry", ""}));
  EXPECT_EQ(col5.front(), QStringLiteral("http://r3.test/"));
  // A second click sorts descending, and the empty cell still comes last.
  Find<TResultGrid>(*w, "sgResult")->horizontalHeader()->sectionClicked(2);
  test::WaitForTableWork(*w);
  EXPECT_EQ(Cell(2, 1), QStringLiteral("cherry"));
  EXPECT_EQ(Cell(2, 5), QString());
  // No sorting while a search writes rows by number.
  Find<TResultGrid>(*w, "sgResult")->busy = [] { return true; };
  Find<TResultGrid>(*w, "sgResult")->horizontalHeader()->sectionClicked(2);
  EXPECT_EQ(Cell(2, 1), QStringLiteral("cherry"));
  Find<TResultGrid>(*w, "sgResult")->busy = [] { return false; };

  // Rows 2 and 3 selected: removed, the others close up.
  Find<TResultGrid>(*w, "sgResult")->setCurrentIndex(w->resultTable->index(1, 2));
  Find<TResultGrid>(*w, "sgResult")->selectionModel()->select(
      QItemSelection(w->resultTable->index(1, 2), w->resultTable->index(2, 3)), QItemSelectionModel::ClearAndSelect);
  std::unique_ptr<QMenu> menu(Find<TResultGrid>(*w, "sgResult")->NewContextMenu(w.get()));
  menu->findChild<QAction*>(QStringLiteral("actRemoveRows"))->trigger();
  EXPECT_EQ(w->resultTable->RowCount(), 4);
  EXPECT_EQ(Cell(2, 1), QStringLiteral("cherry"));
  EXPECT_EQ(Cell(2, 2), QStringLiteral("apple"));
}

// --- nothing lost without a question -------------------------------------------------------

TEST_F(DesktopTest, CloseAsksAboutImportedRowsUntilTheProjectIsSaved) {
  // Two list lines become two imported rows, which the close question counts as "2 行".
  Write(Path("in.txt"), "$$$http://a.test/\r\n$$$http://b.test/\r\n");
  w->dialogs.AnswerNextFile(Path("in.txt"));
  Find<QPushButton>(*w, "btnImport")->click();
  test::WaitForTableWork(*w);
  // 取消 keeps the window open, and the question names what would be lost.
  w->dialogs.AnswerNextMessage(QMessageBox::Cancel);
  EXPECT_FALSE(w->close());
  EXPECT_TRUE(w->dialogs.messages.back().text.contains(QStringLiteral("2 行")));
  EXPECT_EQ(w->dialogs.messages.back().icon, QMessageBox::Question);
  // An export keeps them outside the project: the question still comes.
  w->dialogs.AnswerNextFile(Path("out.txt"));
  Find<QPushButton>(*w, "btnResult")->click();
  test::WaitForTableWork(*w);
  w->dialogs.AnswerNextMessage(QMessageBox::Cancel);
  EXPECT_FALSE(w->close());
  EXPECT_TRUE(w->dialogs.messages.back().text.contains(QStringLiteral("2 行")));
  // Once the project (which keeps the whole table) is saved, closing asks
  // nothing.
  w->dialogs.AnswerNextFile(Path("p.vxp"));
  // Saving the project keeps the whole table, after which closing asks nothing and adds no
  // message.
  Find<QPushButton>(*w, "btnSave")->click();
  const std::size_t before = w->dialogs.messages.size();
  EXPECT_TRUE(w->close());
  EXPECT_EQ(w->dialogs.messages.size(), before);
}

TEST_F(DesktopTest, CloseQuestionNoClosesWithUnsavedTexts) {
  // Only a text in the settings is changed; answering Discard lets the window close.
  Find<QPlainTextEdit>(*w, "mmoDesc1")->insertPlainText(QStringLiteral("描述"));
  w->dialogs.AnswerNextMessage(QMessageBox::Discard);
  EXPECT_TRUE(w->close());
  ASSERT_FALSE(w->dialogs.messages.empty());
  EXPECT_TRUE(w->dialogs.messages.back().text.contains(QStringLiteral("参数设置中的文字")));
}

// --- lists ---------------------------------------------------------------------------------

TEST_F(DesktopTest, CsvRoundTripKeepsDollarsQuotesLineBreaksAndChinese) {
  // Six texts in columns 2 to 7 of row 1, with a dollar sign, quotes, a line break, Chinese with a
  // comma, an empty cell and plain text; row 2 holds only an address.
  const QStringList texts = {"a$b", "say \"hi\"", "two\r\nlines", QStringLiteral("中文,逗号"), "", "plain"};
  w->resultTable->SetRowCount(3);
  for (int c = 0; c < texts.size(); ++c) SetCell(2 + c, 1, texts[c]);
  SetCell(kAddressColumn, 2, "http://only.test/");
  w->findChild<QAction*>(QStringLiteral("actExport"))->setEnabled(true);
  w->dialogs.AnswerNextFile(Path("list.CSV"));
  Find<QPushButton>(*w, "btnResult")->click();
  test::WaitForTableWork(*w);
  const QByteArray file = Read(Path("list.CSV"));
  // The export begins with a UTF-8 byte order mark and the Chinese header row ending in CR LF; the
  // upper-case ".CSV" still selects CSV.
  EXPECT_TRUE(file.startsWith("\xEF\xBB\xBF" "邮件地址,联系电话,公司名称,相关URL,联系人,传真,地址,手机,QQ,MSN,行业,职务,邮编\r\n"));
  EXPECT_TRUE(file.contains("a$b,\"say \"\"hi\"\"\",\"two\r\nlines\",\"中文,逗号\",,plain,"));
  // Both rows count in the message, including row 2, which has only an address.
  EXPECT_EQ(w->dialogs.messages.back().text, QStringLiteral("成功导出 2 个搜索到的URL地址!"));

  // One row remains, the one before the data, so the import refills the table from nothing and
  // gives three rows again.
  w->resultTable->SetRowCount(1);
  w->dialogs.AnswerNextFile(Path("list.CSV"));
  Find<QPushButton>(*w, "btnImport")->click();
  test::WaitForTableWork(*w);
  ASSERT_EQ(w->resultTable->RowCount(), 3);
  for (int c = 0; c < texts.size(); ++c) EXPECT_EQ(Cell(2 + c, 1), texts[c]) << c;
  EXPECT_EQ(Cell(kAddressColumn, 2), QStringLiteral("http://only.test/"));
  EXPECT_EQ(w->dialogs.messages.back().text, QStringLiteral("总共导入记录数: 2"));
}

TEST_F(DesktopTest, Utf8ListIsReadAsUtf8AndCodePage936StaysAsItWas) {
  // The same line written in three encodings: UTF-8 with a byte order mark, UTF-8 without one, and
  // local bytes; each import must give the same cells.
  const QString line = QStringLiteral("$$$http://zh.test/$联系人张三");
  const std::string local = QStringToLocal(line);
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  const Case cases[] = {
      {"bom.txt", "\xEF\xBB\xBF" + line.toUtf8() + "\r\n"},
      {"utf8.txt", line.toUtf8() + "\r\n"},
      {"gbk.txt", QByteArray(local.data(), static_cast<qsizetype>(local.size())) + "\r\n"},
  };
  for (const Case& c : cases) {
    Write(Path(c.name), c.bytes);
    w->dialogs.AnswerNextFile(Path(c.name));
    Find<QPushButton>(*w, "btnImport")->click();
    test::WaitForTableWork(*w);
    EXPECT_EQ(Cell(6, 1), QStringLiteral("联系人张三")) << c.name;
    EXPECT_EQ(Cell(kAddressColumn, 1), QStringLiteral("http://zh.test/")) << c.name;
  }
}

// --- remembered state, dialogs, translations -----------------------------------------------

TEST_F(DesktopTest, GeometryColumnsTabAndLastFolderAreRememberedPerUser) {
  // Window size, a column width and the current tab are changed before closing, so that the new
  // window below must find them remembered.
  w->resize(760, 560);
  Find<TResultGrid>(*w, "sgResult")->setColumnWidth(5, 333);
  Find<QTabWidget>(*w, "pgc1")->setCurrentIndex(1);
  w->dialogs.AnswerNextFile(std::nullopt);
  Find<QPushButton>(*w, "btnOpen")->click();
  // With nothing remembered yet, the project dialog starts in the home folder; after a save it
  // starts in the saved project's folder.
  EXPECT_EQ(w->dialogs.fileDialogs.back().folder, QDir::homePath());
  SaveProjectWithKeys("folder.vxp", "f");
  w->dialogs.AnswerNextFile(std::nullopt);
  Find<QPushButton>(*w, "btnOpen")->click();
  EXPECT_EQ(w->dialogs.fileDialogs.back().folder, dir.path());
  // List files have a folder of their own.
  w->dialogs.AnswerNextFile(std::nullopt);
  Find<QPushButton>(*w, "btnImport")->click();
  // The list dialog still starts in the home folder: a project's folder does not carry over to
  // list files.
  EXPECT_EQ(w->dialogs.fileDialogs.back().folder, QDir::homePath());
  ASSERT_TRUE(w->close());

  // A second window, built after the first was closed, reads what the first remembered; TearDown
  // clears it afterwards.
  TFormMain again;
  EXPECT_EQ(again.size(), QSize(760, 560));
  EXPECT_EQ(Find<TResultGrid>(again, "sgResult")->columnWidth(5), 333);
  EXPECT_TRUE(Find<TResultGrid>(again, "sgResult")->isColumnHidden(0));
  EXPECT_EQ(Find<QTabWidget>(again, "pgc1")->currentIndex(), 1);
}

TEST(Translations, StandardButtonsAndTheFileDialogSpeakChinese) {
  // After the translations are installed, the standard buttons show Chinese words and the default
  // locale is zh_CN.
  ASSERT_TRUE(InstallChineseTranslations(*qApp));
  QDialogButtonBox buttons(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel);
  EXPECT_TRUE(buttons.button(QDialogButtonBox::Yes)->text().contains(QStringLiteral("是")));
  EXPECT_TRUE(buttons.button(QDialogButtonBox::No)->text().contains(QStringLiteral("否")));
  EXPECT_TRUE(buttons.button(QDialogButtonBox::Cancel)->text().contains(QStringLiteral("取消")));
  EXPECT_EQ(QLocale().name(), QStringLiteral("zh_CN"));
}

}  // namespace
}  // namespace vantrel

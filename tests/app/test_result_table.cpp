// The result table's large-table work and undo through the real window:
// the sort order against the collator itself, sorting and importing off the
// window's thread (events go on, the table stays as it was until the work
// is done, cancel leaves it so), and undo and redo of every change the user
// makes to the table.
#include <gtest/gtest.h>

#include <QAction>
#include <QCollator>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <numeric>
#include <random>

#include "common/CodePageQt.h"
#include "common/FileAccess.h"
#include "project/ResultListFile.h"
#include "tests/support/FormChildren.h"
#include "tests/support/MainWindowFixture.h"
#include "widgets/TResultTable.h"
#include "widgets/TableSort.h"

using vantrel::test::Find;

namespace vantrel {
namespace {

// --- the order --------------------------------------------------------------------------------

TEST(TableSortOrder, MatchesTheCollatorOnCellsOfEveryKind) {
  // Letters of both cases, digit runs with leading zeros, punctuation that
  // addresses hold, a tab and a control character (ignored by the
  // collation), Chinese text and empty cells.
  const std::vector<std::string> pieces = {"a",
                                           "A",
                                           "b",
                                           "B",
                                           "z",
                                           "0",
                                           "00",
                                           "1",
                                           "9",
                                           "10",
                                           "007",
                                           ".",
                                           "/",
                                           "-",
                                           "_",
                                           ":",
                                           "?",
                                           "&",
                                           "=",
                                           "%",
                                           "~",
                                           " ",
                                           "\t",
                                           "\x01",
                                           "http://",
                                           QStringToLocal(QStringLiteral("中")),
                                           QStringToLocal(QStringLiteral("文")),
                                           QStringToLocal(QStringLiteral("阿"))};
  std::mt19937 random(7);
  TResultRows rows;
  for (int i = 0; i < 4000; ++i) {
    std::string cell;
    const int length = static_cast<int>(random() % 7);
    for (int k = 0; k < length; ++k) cell += pieces[random() % pieces.size()];
    TResultRow row;
    row[2] = cell;
    row[3] = std::to_string(i);
    rows.push_back(row);
  }
  QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
  collator.setNumericMode(true);
  for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
    SCOPED_TRACE(order);
    std::vector<std::uint32_t> expected(rows.size());
    std::iota(expected.begin(), expected.end(), 0u);
    std::stable_sort(expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) {
      const QString x = LocalToQString(rows.Cell(a, 2)), y = LocalToQString(rows.Cell(b, 2));
      if (x.isEmpty() || y.isEmpty()) return !x.isEmpty() && y.isEmpty();
      const int c = collator.compare(x, y);
      return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });
    EXPECT_EQ(SortedRowOrder(rows, 2, order), expected);
  }
}

// Tables large enough to be keyed and sorted on several threads, of ASCII
// cells and of Chinese ones that share long starts: every neighbour in
// the order is in the collator's order (equal cells in their table order),
// and empty cells come last in their order.
TEST(TableSortOrder, LargeTablesFollowTheCollatorOnEveryThread) {
  QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
  collator.setNumericMode(true);
  const std::string company = QStringToLocal(QStringLiteral("北京星辰科技发展有限公司"));
  const std::string other = QStringToLocal(QStringLiteral("北京星海科技发展有限公司"));
  const std::vector<std::string> tails = {
      "a", "B", "7", "07", "10", QStringToLocal(QStringLiteral("分部")), QStringToLocal(QStringLiteral("阿")),
      "-", "/"};
  for (const bool chinese : {false, true}) {
    SCOPED_TRACE(chinese ? "Chinese" : "ASCII");
    std::mt19937 random(11);
    TResultRows rows;
    for (int i = 0; i < 150000; ++i) {
      TResultRow row;
      if (i % 50 != 7) {
        // The halves start differently, so that the parts' common starts
        // are longer than the whole table's.
        std::string cell =
            chinese ? (i < 75000 ? company : other) : (i < 75000 ? "http://one.test/" : "http://two.test/");
        for (int k = static_cast<int>(random() % 4); k > 0; --k) {
          const std::string& tail = tails[random() % tails.size()];
          if (chinese || static_cast<unsigned char>(tail[0]) < 0x80) cell += tail;
        }
        cell += std::to_string(random() % 5000);
        row[2] = cell;
      }
      rows.push_back(row);
    }
    std::vector<QString> texts(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) texts[i] = LocalToQString(rows.Cell(i, 2));
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
      SCOPED_TRACE(order);
      const std::optional<std::vector<std::uint32_t>> sorted = SortedRowOrder(rows, 2, order);
      ASSERT_TRUE(sorted);
      ASSERT_EQ(sorted->size(), rows.size());
      std::vector<std::uint32_t> seen(*sorted);
      std::sort(seen.begin(), seen.end());
      for (std::uint32_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], i);
      int wrong = 0;
      for (std::size_t k = 1; k < sorted->size(); ++k) {
        const std::uint32_t a = (*sorted)[k - 1], b = (*sorted)[k];
        if (texts[b].isEmpty()) {
          wrong += !texts[a].isEmpty() || a < b ? 0 : 1;
          continue;
        }
        const int c = texts[a].isEmpty() ? 1 : collator.compare(texts[a], texts[b]);
        const bool inOrder = c == 0 ? a < b : (order == Qt::AscendingOrder ? c < 0 : c > 0);
        if (!inOrder && ++wrong < 5)
          ADD_FAILURE() << "row " << a << " before row " << b << ": " << texts[a].toStdString() << " / "
                        << texts[b].toStdString();
      }
      EXPECT_EQ(wrong, 0);
    }
  }
}

TEST(TableSortOrder, CancelledSortGivesNothing) {
  TResultRows rows(1000, TResultRow{{"", "", "x"}});
  TJobControl control;
  control.cancel = true;
  EXPECT_FALSE(SortedRowOrder(rows, 2, Qt::AscendingOrder, &control));
}

// --- the window -------------------------------------------------------------------------------

class ResultTableTest : public test::MainWindowFixture {
 protected:
  QString Cell(int col, int row) const { return LocalToQString(w->resultTable->Cell(col, row)); }
  QStringList Column(int col) const {
    QStringList texts;
    for (int r = 1; r < w->resultTable->RowCount(); ++r) texts << Cell(col, r);
    return texts;
  }
  // Data rows with these addresses, in this order.
  void Fill(const QStringList& addresses) {
    w->resultTable->SetRowCount(1);
    for (const QString& a : addresses) {
      w->resultTable->AppendRow();
      w->resultTable->SetCell(kAddressColumn, w->resultTable->RowCount() - 1, QStringToLocal(a));
    }
  }
  // Ctrl+Z and Ctrl+Shift+Z as the user presses them, focus on the grid.
  void Press(QKeySequence keys) {
    w->activateWindow();
    Find<TResultGrid>(*w, "sgResult")->setFocus();
    QTest::keySequence(Find<TResultGrid>(*w, "sgResult"), keys);
  }
  void Undo() { Press(QKeySequence(Qt::CTRL | Qt::Key_Z)); }
  void Redo() { Press(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)); }
  QString CountText() const { return w->StatusPanelText(0); }
  QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
  void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  void StartImport(const QString& path) {
    w->dialogs.AnswerNextMessage(QMessageBox::Ok);  // the count at the end
    w->dialogs.AnswerNextFile(path);
    Find<QPushButton>(*w, "btnImport")->click();
  }
  // A list of `lines` distinct companies and addresses in a shuffled order.
  QByteArray BigList(int lines) {
    std::vector<int> numbers(static_cast<std::size_t>(lines));
    std::iota(numbers.begin(), numbers.end(), 0);
    std::shuffle(numbers.begin(), numbers.end(), std::mt19937(3));
    QByteArray text;
    text.reserve(lines * 48);
    const std::string company = QStringToLocal(QStringLiteral("公司"));
    for (const int n : numbers)
      text += "$$" + QByteArray::fromStdString(company) + QByteArray::number(n) + "$http://www.site" +
              QByteArray::number(n % 997) + ".test/page" + QByteArray::number(n) + ".html\r\n";
    return text;
  }

  // Handles events until the table's work off the window's thread ends;
  // returns the turns of the loop in which a 1 ms timer fired meanwhile.
  // Events are handled while the work runs: the timer keeps ticking, the
  // bar shows, and the table keeps its rows.
  int TicksWhileWorking() {
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(1);
    int seen = 0;
    bool barShown = false, tableKept = true;
    const int rowsBefore = w->resultTable->RowCount();
    while (w->resultTable->JobRunning()) {
      const int at = ticks;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      if (!w->resultTable->JobRunning()) break;
      if (ticks > at) ++seen;
      barShown =
          barShown ||
          Find<TResultGrid>(*w, "sgResult")->findChild<QProgressBar*>(QStringLiteral("barTableJob"))->isVisible();
      tableKept = tableKept && w->resultTable->RowCount() == rowsBefore;
    }
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_TRUE(barShown);
#endif
    EXPECT_TRUE(tableKept);
    return seen;
  }
  // A table of `rows` rows with every list column filled.
  void FillWide(int rows) {
    std::string text;
    text.reserve(static_cast<std::size_t>(rows) * 300);
    const std::string company = QStringToLocal(QStringLiteral("北京星辰科技发展有限公司"));
    for (int i = 0; i < rows; ++i) {
      const std::string n = std::to_string(i);
      text += "sales" + n + "@xingchen-tech.test$010-6255" + n + "$" + company + n + "$http://www.xingchen-tech.test/" +
              n + ".html";
      for (int col = 6; col <= 14; ++col) text += "$column " + std::to_string(col) + " of row " + n;
      text += "\r\n";
    }
    w->resultTable->Modify([&](TResultRows& table) { ImportResultList(text, table); });
  }
  void StartExport(const QString& path) {
    w->dialogs.AnswerNextFile(path);
    w->btnResultClick();
  }
  QTemporaryDir dir;
};

TEST_F(ResultTableTest, RemovalFollowsTheCountAndIsUndoneAndRedone) {
  Fill({"http://a.test/", "http://b.test/", "http://c.test/", "http://d.test/"});
  Find<TResultGrid>(*w, "sgResult")->setCurrentIndex(w->resultTable->index(1, kAddressColumn));
  Find<TResultGrid>(*w, "sgResult")
      ->selectionModel()
      ->select(QItemSelection(w->resultTable->index(1, 2), w->resultTable->index(2, 5)),
               QItemSelectionModel::ClearAndSelect);
  int emitted = -1;
  QObject::connect(w->resultTable, &TResultTable::resultCountChanged, [&](int n) { emitted = n; });
  QTest::keyClick(Find<TResultGrid>(*w, "sgResult"), Qt::Key_Delete);
  EXPECT_EQ(emitted, 2);
  EXPECT_EQ(Column(kAddressColumn), (QStringList{"http://a.test/", "http://d.test/"}));
  EXPECT_EQ(CountText(), QStringLiteral("当前搜索结果: 2"));
  QAction* undo = Find<TResultGrid>(*w, "sgResult")->undoAction();
  EXPECT_TRUE(undo->isEnabled());
  EXPECT_TRUE(undo->text().contains(QStringLiteral("删除行")));

  Undo();
  EXPECT_EQ(Column(kAddressColumn),
            (QStringList{"http://a.test/", "http://b.test/", "http://c.test/", "http://d.test/"}));
  EXPECT_EQ(CountText(), QStringLiteral("当前搜索结果: 4"));
  EXPECT_FALSE(undo->isEnabled());
  Redo();
  EXPECT_EQ(Column(kAddressColumn), (QStringList{"http://a.test/", "http://d.test/"}));
  EXPECT_EQ(CountText(), QStringLiteral("当前搜索结果: 2"));
  // Twice more, to see the rows come back from a redo as well.
  Undo();
  EXPECT_EQ(w->resultTable->RowCount(), 5);
  EXPECT_EQ(Cell(kAddressColumn, 3), QStringLiteral("http://c.test/"));
}

TEST_F(ResultTableTest, RemovalOfRowsApartIsOneStep) {
  Fill({"1", "2", "3", "4", "5"});
  w->resultTable->RemoveRowBlocks({{5, 5}, {2, 3}});
  EXPECT_EQ(Column(kAddressColumn), (QStringList{"1", "4"}));
  Undo();
  EXPECT_EQ(Column(kAddressColumn), (QStringList{"1", "2", "3", "4", "5"}));
  EXPECT_FALSE(w->resultTable->CanUndo());
}

TEST_F(ResultTableTest, CollectAndCollectAllAreUndoneAsTheyWereMade) {
  Fill({"http://a.test/", "http://b.test/"});
  w->resultTable->CollectCell(2, 1, "one@a.test");
  QCoreApplication::processEvents();
  // 全部采集 writes every column it has a suggestion for in one go.
  w->resultTable->CollectCell(3, 2, "010-1");
  w->resultTable->CollectCell(4, 2, QStringToLocal(QStringLiteral("公司")));
  w->resultTable->CollectCell(3, 2, "010-2");
  QCoreApplication::processEvents();
  EXPECT_TRUE(Find<TResultGrid>(*w, "sgResult")->undoAction()->text().contains(QStringLiteral("全部采集")));
  Undo();
  EXPECT_EQ(Cell(3, 2), QString());
  EXPECT_EQ(Cell(4, 2), QString());
  EXPECT_EQ(Cell(2, 1), QStringLiteral("one@a.test"));
  EXPECT_TRUE(Find<TResultGrid>(*w, "sgResult")->undoAction()->text().contains(QStringLiteral("采集")));
  Undo();
  EXPECT_EQ(Cell(2, 1), QString());
  Redo();
  Redo();
  EXPECT_EQ(Cell(2, 1), QStringLiteral("one@a.test"));
  EXPECT_EQ(Cell(3, 2), QStringLiteral("010-2"));
  EXPECT_EQ(Cell(4, 2), QStringLiteral("公司"));
}

TEST_F(ResultTableTest, ImportThatReplacedTheTableIsUndone) {
  Fill({"http://old.test/1", "http://old.test/2"});
  w->resultTable->SetCell(2, 1, "kept@old.test");
  Write(Path("in.txt"), "$$$http://new.test/\r\n");
  StartImport(Path("in.txt"));
  test::WaitForTableWork(*w);
  EXPECT_EQ(Column(kAddressColumn), (QStringList{"http://new.test/"}));
  EXPECT_EQ(CountText(), QStringLiteral("当前搜索结果: 1"));
  Undo();
  EXPECT_EQ(Column(kAddressColumn), (QStringList{"http://old.test/1", "http://old.test/2"}));
  EXPECT_EQ(Cell(2, 1), QStringLiteral("kept@old.test"));
  EXPECT_EQ(CountText(), QStringLiteral("当前搜索结果: 2"));
  Redo();
  EXPECT_EQ(Column(kAddressColumn), (QStringList{"http://new.test/"}));
}

TEST_F(ResultTableTest, SortIsUndoneWithItsIndicator) {
  Fill({"http://b.test/", "", "http://a.test/10", "http://a.test/9"});
  Find<TResultGrid>(*w, "sgResult")->horizontalHeader()->sectionClicked(kAddressColumn);
  test::WaitForTableWork(*w);
  EXPECT_EQ(Column(kAddressColumn), (QStringList{"http://a.test/9", "http://a.test/10", "http://b.test/", ""}));
  EXPECT_TRUE(Find<TResultGrid>(*w, "sgResult")->horizontalHeader()->isSortIndicatorShown());
  Undo();
  EXPECT_EQ(Column(kAddressColumn), (QStringList{"http://b.test/", "", "http://a.test/10", "http://a.test/9"}));
  EXPECT_FALSE(Find<TResultGrid>(*w, "sgResult")->horizontalHeader()->isSortIndicatorShown());
  Redo();
  EXPECT_EQ(Column(kAddressColumn).front(), QStringLiteral("http://a.test/9"));
}

TEST_F(ResultTableTest, ChangesThatAreNoStepOfTheUserEmptyTheHistory) {
  Fill({"1", "2"});
  w->resultTable->RemoveRows(1, 1);
  ASSERT_TRUE(Find<TResultGrid>(*w, "sgResult")->undoAction()->isEnabled());
  // A search starting writes rows by number: the steps would no longer fit.
  w->resultTable->SetRowCount(3);
  EXPECT_FALSE(Find<TResultGrid>(*w, "sgResult")->undoAction()->isEnabled());
  Undo();
  EXPECT_EQ(w->resultTable->RowCount(), 3);
}

TEST_F(ResultTableTest, TextBoxesKeepTheirOwnUndo) {
  Fill({"1", "2"});
  w->resultTable->RemoveRows(1, 1);
  w->activateWindow();
  Find<QLineEdit>(*w, "edtKeys")->setFocus();
  QTest::keyClicks(Find<QLineEdit>(*w, "edtKeys"), QStringLiteral("ab"));
  QTest::keySequence(Find<QLineEdit>(*w, "edtKeys"), QKeySequence(Qt::CTRL | Qt::Key_Z));
  EXPECT_EQ(w->resultTable->RowCount(), 2);  // the removal stays
}

TEST_F(ResultTableTest, LargeImportAndSortLeaveTheWindowAnsweringAndTheTableAsItWasUntilDone) {
  constexpr int kLines = 300000;
  Write(Path("big.txt"), BigList(kLines));
  Fill({"http://before.test/"});
  StartImport(Path("big.txt"));
  ASSERT_TRUE(w->resultTable->JobRunning());
  EXPECT_GT(TicksWhileWorking(), 0);
  test::WaitForTableWork(*w);
  ASSERT_EQ(w->resultTable->RowCount(), kLines + 1);

  // By the Chinese column, the slower kind of sort. Under AddressSanitizer
  // the part of it that stays on the window's thread (applying the order)
  // is slowed far more than the part on the workers, so that the job can
  // end within the first turn of the loop: there only the outcome counts.
  Find<TResultGrid>(*w, "sgResult")->horizontalHeader()->sectionClicked(4);
  ASSERT_TRUE(w->resultTable->JobRunning());
#if defined(__SANITIZE_ADDRESS__)
  TicksWhileWorking();
#else
  EXPECT_GT(TicksWhileWorking(), 0);
#endif
  test::WaitForTableWork(*w);
  EXPECT_EQ(Cell(4, 1), QStringLiteral("公司0"));
  EXPECT_EQ(Cell(4, 2), QStringLiteral("公司1"));
  EXPECT_EQ(Cell(kAddressColumn, 2), QStringLiteral("http://www.site1.test/page1.html"));
}

TEST_F(ResultTableTest, CancelLeavesTheTableAsItWas) {
  Write(Path("big.txt"), BigList(300000));
  Fill({"http://before.test/"});
  StartImport(Path("big.txt"));
  ASSERT_TRUE(w->resultTable->JobRunning());
  auto* cancel = Find<TResultGrid>(*w, "sgResult")->findChild<QPushButton*>(QStringLiteral("btnCancelTableJob"));
  ASSERT_TRUE(cancel);
  cancel->click();
  EXPECT_FALSE(w->resultTable->JobRunning());
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(Column(kAddressColumn), (QStringList{"http://before.test/"}));
  EXPECT_FALSE(w->resultTable->CanUndo());
  EXPECT_TRUE(w->dialogs.messages.empty()) << w->dialogs.messages.front().text.toStdString();
  // A change to the table while it is worked on ends the work the same way.
  StartImport(Path("big.txt"));
  ASSERT_TRUE(w->resultTable->JobRunning());
  w->resultTable->SetRowCount(1);
  EXPECT_FALSE(w->resultTable->JobRunning());
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(w->resultTable->RowCount(), 1);
}

TEST_F(ResultTableTest, LargeExportLeavesTheWindowAnsweringAndWritesTheWholeTable) {
  FillWide(200000);
  const QString path = Path("out.txt");
  w->dialogs.AnswerNextMessage(QMessageBox::Ok);  // the count at the end
  StartExport(path);
  ASSERT_TRUE(w->resultTable->JobRunning());
  EXPECT_GT(TicksWhileWorking(), 0);
  test::WaitForTableWork(*w);
  std::size_t count = 0;
  EXPECT_EQ(ReadWholeFile(path).toStdString(), ResultListText(w->resultTable->Rows(), count));
  ASSERT_EQ(w->dialogs.messages.size(), 1u);
  EXPECT_TRUE(w->dialogs.messages.back().text.contains(QStringLiteral("200000")))
      << w->dialogs.messages.back().text.toStdString();
}

// Closing the window while a list is exported asks first: No keeps the
// window and the export, which then writes the whole file; Yes closes it
// and the earlier file stays.
TEST_F(ResultTableTest, ClosingDuringAnExportAsksWhetherToCancelIt) {
  FillWide(200000);
  w->resultTable->MarkUnexported(false);  // no question about unsaved rows
  const QString path = Path("out.txt");
  w->dialogs.AnswerNextMessage(QMessageBox::No);
  w->dialogs.AnswerNextMessage(QMessageBox::Ok);  // the count at the end
  StartExport(path);
  ASSERT_TRUE(w->resultTable->JobRunning());
  EXPECT_FALSE(w->close());
  ASSERT_EQ(w->dialogs.messages.size(), 1u);
  EXPECT_TRUE(w->dialogs.messages.front().text.contains(QStringLiteral("正在导出")));
  EXPECT_TRUE(w->isVisible());
  test::WaitForTableWork(*w);
  std::size_t count = 0;
  EXPECT_EQ(ReadWholeFile(path).toStdString(), ResultListText(w->resultTable->Rows(), count));

  WriteWholeFile(path, "earlier");
  w->dialogs.messages.clear();
  w->dialogs.AnswerNextMessage(QMessageBox::Yes);  // replace the file
  w->dialogs.AnswerNextMessage(QMessageBox::Yes);  // and close
  StartExport(path);
  ASSERT_TRUE(w->resultTable->JobRunning());
  EXPECT_TRUE(w->close());
  EXPECT_EQ(w->dialogs.messages.size(), 2u);
  w.reset();
  EXPECT_EQ(ReadWholeFile(path), "earlier");
}

TEST_F(ResultTableTest, CancelledOrInterruptedExportLeavesTheEarlierFile) {
  FillWide(200000);
  const QString path = Path("out.txt");
  WriteWholeFile(path, "earlier");
  auto leftAlone = [&] {
    EXPECT_EQ(ReadWholeFile(path), "earlier");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.txt"});
  };
  // 取消 on the bar: nothing is said, nothing written.
  w->dialogs.AnswerNextMessage(QMessageBox::Yes);  // replace the file
  StartExport(path);
  ASSERT_TRUE(w->resultTable->JobRunning());
  Find<TResultGrid>(*w, "sgResult")->findChild<QPushButton*>(QStringLiteral("btnCancelTableJob"))->click();
  EXPECT_FALSE(w->resultTable->JobRunning());
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  leftAlone();
  w->dialogs.messages.clear();
  // A change to the table (a search starting) ends it too, and the user is
  // told that the file was not written.
  w->dialogs.AnswerNextMessage(QMessageBox::Yes);
  w->dialogs.AnswerNextMessage(QMessageBox::Ok);
  StartExport(path);
  ASSERT_TRUE(w->resultTable->JobRunning());
  w->resultTable->SetRowCount(3);
  EXPECT_FALSE(w->resultTable->JobRunning());
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  leftAlone();
  ASSERT_EQ(w->dialogs.messages.size(), 2u);  // the replace question, then the notice
  EXPECT_TRUE(w->dialogs.messages.back().text.contains(QStringLiteral("导出已中止")));
}

}  // namespace
}  // namespace vantrel

// Export and import of the result table through the real main window: the
// dialogs, the messages, the ".txt" completion, failures, and code page 936
// files that come back byte for byte.
#include <gtest/gtest.h>

#include <QDir>
#include <QPushButton>

#include "app/TFormMain.h"
#include "project/ResultListFile.h"
#include "tests/project/WindowFixture.h"
#include "widgets/TResultTable.h"
#include "tests/support/FormChildren.h"

using vantrel::test::Find;

using namespace vantrel;

namespace {

// The export and the import dialogs are both expected to pass exactly this text as their filter:
// label and pattern pairs joined by '|', the list pair first and the CSV pair second.
const QString kListFilter =
    QStringLiteral("搜索结果列表文件(*.lst;*.txt)|*.lst;*.txt|CSV 表格文件(*.csv)|*.csv");

// Drives the export and import buttons through the dialog seam: each helper queues the file-dialog
// answer before it clicks, because the click opens the dialog at once.
class ListWindowTest : public WindowFixture {
 protected:
  // Exports as `path` (".txt" added as the command adds it); replacing a
  // file is agreed to.
  void Export(const QString& path) {
    const bool csv = path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive);
    // The written name follows the command's rule, so that Replacing checks the file that is
    // really written: "a.lst" becomes "a.lst.txt", "a.TXT" becomes "a.TXT.txt" (the search is
    // case-sensitive), and "x.csv" stays as typed.
    const QString written = csv || path.contains(QStringLiteral(".txt")) ? path : path + QStringLiteral(".txt");
    Replacing(written, [&] {
      w->dialogs.AnswerNextFile(path);
      w->btnResultClick();
      // Waits for the table's work to end, so that the file and the messages are complete before
      // the test reads them.
      vantrel::test::WaitForTableWork(*w);
    });
  }
  // Not wrapped in Replacing, because an import only reads its file and never asks about replacing
  // one.
  void Import(const QString& path) {
    w->dialogs.AnswerNextFile(path);
    Find<QPushButton>(*w, "btnImport")->click();
    vantrel::test::WaitForTableWork(*w);
  }
  // Rows 1..n with the given addresses, then empty rows.
  void FillTable(std::initializer_list<const char*> addresses, int emptyRows) {
    // Row 0 is kept outside the data, so the data rows are table rows 1 to n, and Rows()[0] is
    // table row 1.
    w->resultTable->SetRowCount(1);
    for (const char* address : addresses) {
      w->resultTable->AppendRow();
      // SetCell takes the column first and then the row.
      w->resultTable->SetCell(kAddressColumn, w->resultTable->RowCount() - 1, address);
    }
    for (int i = 0; i < emptyRows; ++i) w->resultTable->AppendRow();
  }
  void ExpectOnlyMessage(const QString& text, QMessageBox::Icon icon) {
    // Exactly one message is expected: any question about replacing a file has already been taken
    // out by Replacing.
    ASSERT_EQ(w->dialogs.messages.size(), 1u);
    EXPECT_EQ(w->dialogs.messages[0].text, text);
    EXPECT_EQ(w->dialogs.messages[0].caption, QStringLiteral("Vantrel信息搜索"));
    EXPECT_EQ(w->dialogs.messages[0].icon, icon);
  }
};

// Two empty rows follow the three addresses; they are skipped, so the count is 3. Each line holds
// columns 2 to 14 joined by 12 "$", with the address in the fourth field.
TEST_F(ListWindowTest, ExportWritesRowsWithTextAndCountsThem) {
  FillTable({"http://a.cn/1", "http://b.cn/2", "http://c.cn/3"}, 2);
  w->resultTable->SetCell(14, 2, "100000");
  Export(Path("list.txt"));
  EXPECT_EQ(ReadFile(Path("list.txt")),
            "$$$http://a.cn/1$$$$$$$$$\r\n"
            "$$$http://b.cn/2$$$$$$$$$100000\r\n"
            "$$$http://c.cn/3$$$$$$$$$\r\n");
  ExpectOnlyMessage(QStringLiteral("成功导出 3 个搜索到的URL地址!"), QMessageBox::NoIcon);
  ASSERT_EQ(w->dialogs.fileDialogs.size(), 1u);
  EXPECT_EQ(w->dialogs.fileDialogs[0].title, QStringLiteral("保存 - 导出搜索的结果"));
  EXPECT_EQ(w->dialogs.fileDialogs[0].filter, kListFilter);
}

// Four empty rows still count as a successful export of 0 addresses, and the file is written but
// left empty.
TEST_F(ListWindowTest, ExportOfEmptyRowsWritesAnEmptyFile) {
  FillTable({}, 4);
  Export(Path("empty.txt"));
  EXPECT_EQ(ReadFile(Path("empty.txt")), QByteArray());
  ExpectOnlyMessage(QStringLiteral("成功导出 0 个搜索到的URL地址!"), QMessageBox::NoIcon);
}

TEST_F(ListWindowTest, ExtensionIsCompletedByAPlainCaseSensitiveSearch) {
  // With QDir::Name sorting, "a.TXT.txt" comes before "a.lst.txt" because 'T' sorts before 'l'.
  for (const char* typed : {"a.lst", "a.TXT", "a.txt"}) Export(Path(typed));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
            (QStringList{QStringLiteral("a.TXT.txt"), QStringLiteral("a.lst.txt"), QStringLiteral("a.txt")}));
}

// The project save writes proj.vxp, and the export that follows it proposes the same base name, so
// proj.txt is written beside it.
TEST_F(ListWindowTest, ExportRightAfterAProjectSaveProposesItsName) {
  w->dialogs.AnswerNextFile(Path("proj"));
  Find<QPushButton>(*w, "btnSave")->click();
  Export(Path("proj"));
  ASSERT_EQ(w->dialogs.fileDialogs.size(), 2u);
  EXPECT_EQ(w->dialogs.fileDialogs[1].fileName, Path("proj"));
  EXPECT_TRUE(QFile::exists(Path("proj.vxp")));
  EXPECT_TRUE(QFile::exists(Path("proj.txt")));
}

TEST_F(ListWindowTest, ExportThatFailsShowsTheReasonAndKeepsTheEarlierFile) {
  FillTable({"http://a.cn/1"}, 0);
  // The folder does not exist, so the write fails and the error message names the full path.
  Export(Path("missing/list.txt"));
  ASSERT_EQ(w->dialogs.messages.size(), 1u);
  EXPECT_EQ(w->dialogs.messages[0].icon, QMessageBox::Critical);
  EXPECT_TRUE(w->dialogs.messages[0].text.contains(Path("missing/list.txt")));

  Export(Path("kept.txt"));
  const QByteArray earlier = ReadFile(Path("kept.txt"));
  w->dialogs.messages.clear();
  // 2000 lines of 30 bytes each (16 bytes of mail, 12 "$" and CRLF) come to 60000 bytes, far over
  // the 16 KiB limit set below.
  w->resultTable->Modify([](TResultRows& rows) { rows.assign(2000, TResultRow{"", "", "mail@example.com"}); });
  {
    TFileSizeLimit limit(16 * 1024);
    Export(Path("kept.txt"));
  }
  ASSERT_EQ(w->dialogs.messages.size(), 1u);
  EXPECT_EQ(w->dialogs.messages[0].icon, QMessageBox::Critical);
  EXPECT_EQ(ReadFile(Path("kept.txt")), earlier);
  // Only kept.txt is left, which means no temporary file from the failed write remains.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("kept.txt")});
}

TEST_F(ListWindowTest, ImportFillsRowsKeepsCellsNotReachedAndReportsTheCount) {
  FillTable({}, 10);
  // All 15 columns of all ten rows hold "old", so the test can see which cells the import reaches.
  for (int row = 1; row <= 10; ++row)
    for (int col = 0; col < kResultColumns; ++col) w->resultTable->SetCell(col, row, "old");
  WriteFile(Path("two.txt"), "m1$t1$c1$http://1\r\nm2");
  Import(Path("two.txt"));

  // Two lines give two data rows, and the eight rows past them are dropped; in the two rows that
  // remain, only the cells the lines reach change.
  ASSERT_EQ(w->resultTable->RowCount(), 3);
  EXPECT_EQ(w->resultTable->Rows()[0],
            (TResultRow{"old", "old", "m1", "t1", "c1", "http://1", "old", "old", "old", "old", "old", "old", "old",
                        "old", "old"}));
  EXPECT_EQ(w->resultTable->Rows()[1], (TResultRow{"old", "old", "m2", "old", "old", "old", "old", "old", "old", "old",
                                                   "old", "old", "old", "old", "old"}));
  EXPECT_EQ(w->StatusPanelText(0), QStringLiteral("当前搜索结果: 2"));
  ExpectOnlyMessage(QStringLiteral("总共导入记录数: 2"), QMessageBox::Information);
  ASSERT_EQ(w->dialogs.fileDialogs.size(), 1u);
  EXPECT_EQ(w->dialogs.fileDialogs[0].title, QStringLiteral("打开 - 导入搜索的结果"));
  EXPECT_EQ(w->dialogs.fileDialogs[0].filter, kListFilter);
  EXPECT_EQ(w->dialogs.fileDialogs[0].fileName, QString());
  // The imported rows can be exported at once.
  EXPECT_TRUE(Find<QPushButton>(*w, "btnResult")->isEnabled());
  EXPECT_TRUE(Find<QPushButton>(*w, "btnImport")->isEnabled());
  EXPECT_TRUE(Find<QPushButton>(*w, "btnStart")->isEnabled());
}

TEST_F(ListWindowTest, ImportOfAnEmptyFileLeavesNoDataRows) {
  WriteFile(Path("empty.txt"), "");
  Import(Path("empty.txt"));
  // A row count of 1 means only the fixed row 0 is left.
  EXPECT_EQ(w->resultTable->RowCount(), 1);
  EXPECT_EQ(w->StatusPanelText(0), QStringLiteral("当前搜索结果: 0"));
  ExpectOnlyMessage(QStringLiteral("总共导入记录数: 0"), QMessageBox::Information);
}

TEST_F(ListWindowTest, ImportOfAFileThatCannotBeOpenedChangesNothing) {
  FillTable({"http://a.cn/1"}, 2);
  const TResultRows before = w->resultTable->Rows();
  w->SetStatusPanelText(0, QStringLiteral("before"));
  // A file that cannot be opened fails before anything changes, so the rows and the status text
  // stay as they were.
  Import(Path("no-such.txt"));
  EXPECT_EQ(w->resultTable->Rows(), before);
  EXPECT_EQ(w->StatusPanelText(0), QStringLiteral("before"));
  ASSERT_EQ(w->dialogs.messages.size(), 1u);
  EXPECT_EQ(w->dialogs.messages[0].icon, QMessageBox::Critical);
  EXPECT_TRUE(w->dialogs.messages[0].text.contains(QStringLiteral("no-such.txt")));
}

TEST_F(ListWindowTest, ImportBeyondItsLimitsIsRefusedAndChangesNothing) {
  FillTable({"http://a.cn/1"}, 2);
  const TResultRows before = w->resultTable->Rows();
  struct Case {
    const char* name;
    QByteArray file;
    QString error;  // empty: imported
  };
  const Case cases[] = {
      {"lines at the limit", QByteArray(kMaxListLines, '\n'), {}},
      {"one line more", QByteArray(kMaxListLines + 1, '\n'), QString::number(kMaxListLines)},
      // Grown to its size without writing it: the size alone is refused.
      {"one byte more", QByteArray(), QString::number(kMaxListFileBytes + 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts again from the same rows and with no messages.
    w->resultTable->Modify([&](TResultRows& rows) { rows = before; });
    w->dialogs.messages.clear();
    WriteFile(Path("big.txt"), c.file);
    if (c.file.isEmpty()) {
      // Grows the empty file to one byte over the limit without writing data; the error text is
      // expected to hold this size.
      ASSERT_TRUE(QFile::resize(Path("big.txt"), kMaxListFileBytes + 1));
    }
    Import(Path("big.txt"));
    ASSERT_EQ(w->dialogs.messages.size(), 1u);
    if (c.error.isEmpty()) {
      EXPECT_EQ(w->resultTable->RowCount(), static_cast<int>(kMaxListLines) + 1);
    } else {
      EXPECT_EQ(w->resultTable->Rows(), before);
      EXPECT_EQ(w->dialogs.messages[0].icon, QMessageBox::Critical);
      EXPECT_TRUE(w->dialogs.messages[0].text.contains(c.error)) << w->dialogs.messages[0].text.toStdString();
    }
  }
}

TEST_F(ListWindowTest, HugeCellIsShownCutAndKeptWhole) {
  FillTable({}, 2);
  // 1 + 2 MiB characters, so the stored cell is far longer than the display limit.
  const std::string huge = std::string(1, 'a') + std::string(2 * 1024 * 1024, 'b');
  w->resultTable->SetCell(8, 1, huge);
  // Model row 0 shows table row 1, which holds the cell set above.
  const QModelIndex cell = w->resultTable->index(0, 8);
  for (const int role : {Qt::DisplayRole, Qt::ToolTipRole}) {
    const QString shown = w->resultTable->data(cell, role).toString();
    // The display and tooltip text are cut to the limit plus one ellipsis character (U+2026).
    EXPECT_EQ(shown.size(), kMaxCellDisplayChars + 1);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
  }
  EXPECT_EQ(w->resultTable->Cell(8, 1), huge);
  // A cell within the limit is shown whole.
  w->resultTable->SetCell(8, 1, std::string(kMaxCellDisplayChars, 'c'));
  EXPECT_EQ(w->resultTable->data(cell, Qt::DisplayRole).toString(), QString(kMaxCellDisplayChars, QLatin1Char('c')));
}

TEST_F(ListWindowTest, ChineseListFileComesBackByteForByte) {
  // 邮件 / 公司 / address / 联系人, in code page 936, plus the euro sign.
  const QByteArray file =
      "\xd3\xca\xbc\xfe@\xc0\xfd.cn$010-1234$\xb9\xab\xcb\xbe\x80$http://a.cn/\xd6\xd0$\xc1\xaa\xcf\xb5\xc8\xcb"
      "$$$$$$$$\r\n"
      "$$$http://b.cn/$$$$$$$$$\xd3\xca\xb1\xe0\r\n";
  WriteFile(Path("in.txt"), file);
  Import(Path("in.txt"));
  Export(Path("out.txt"));
  EXPECT_EQ(ReadFile(Path("out.txt")), file);
  // The third field lands in column 4 with its raw bytes, the 0x80 byte included, and no
  // conversion is made.
  EXPECT_EQ(w->resultTable->Cell(4, 1), "\xb9\xab\xcb\xbe\x80");
}

}  // namespace

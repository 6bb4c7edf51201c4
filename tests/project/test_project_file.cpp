// The project file on its own: a file it writes always opens again with
// everything back, or the save is refused naming the field and the limit
// with the earlier file untouched; the whole result table; files of earlier
// versions; hostile lists.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "common/FileAccess.h"
#include "project/ProjectFile.h"
#include "search/CodePage.h"

using namespace vantrel;

namespace {

class ProjectFileTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  TPasswordVault vault{dir.filePath(QStringLiteral("project.key"))};
  QString path = dir.filePath(QStringLiteral("p.vxp"));

  TProjectFields Load(const QByteArray& data) {
    TProjectFields fields;
    TProjectReadNotes notes;
    ReadProjectDocument(data, fields, vault, notes);
    return fields;
  }
  TProjectFields LoadFile() {
    TProjectFields fields;
    TProjectReadNotes notes;
    LoadProjectFile(path, fields, vault, notes);
    return fields;
  }
};

// Fields as a new project holds them, plus a table.
TProjectFields Plain() {
  TProjectFields f;
  f.SearchUrl = 1;
  f.SearchKeys = QStringLiteral("关键字");
  f.StartPage = QStringLiteral("1");
  f.KeysCount = QStringLiteral("3");
  f.Settings.SearchInterval = QStringLiteral("500");
  f.Settings.SearchPageCount = QStringLiteral("50");
  f.Texts.Username = QStringLiteral("u");
  f.Texts.Subject = QStringLiteral("s");
  f.Table.emplace();
  return f;
}

TResultRow AddressRow(const std::string& address) {
  TResultRow row;
  row[kAddressColumn] = address;
  return row;
}

QByteArray ReadBytes(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return file.readAll();
}

// At each limit the file opens with everything back; one beyond, the save
// is refused with the field and the limit named, and the earlier file stays.
TEST_F(ProjectFileTest, SaveAtEachLimitOpensAgainAndBeyondItIsRefusedNamingIt) {
  struct Case {
    const char* name;
    const char* named;  // a part of the refusal
    qsizetype limit;
    std::function<void(TProjectFields&, qsizetype)> fill;
  };
  const Case cases[] = {
      {"rows", "结果表", kMaxProjectRows,
       [](TProjectFields& f, qsizetype n) {
         f.Table->Rows.assign(static_cast<size_t>(n), AddressRow("http://a.cn/"));
       }},
      {"memo keywords", "批量关键字", kMaxProjectKeywords,
       [](TProjectFields& f, qsizetype n) {
         QStringList keys;
         for (qsizetype i = 0; i < n; ++i) keys << QStringLiteral("关键字%1").arg(i);
         f.BatchKeys = keys.join(QStringLiteral("\r\n"));
       }},
      {"batch keywords", "批量搜索的关键字", kMaxProjectKeywords,
       [](TProjectFields& f, qsizetype n) {
         for (qsizetype i = 0; i < n; ++i) f.BatchRun.Keys << QStringLiteral("k%1").arg(i);
         f.BatchRun.Sites = {1128, 1129};
         f.BatchRun.ResumeKeyword = n - 1;
         f.BatchRun.ResumePage = 7;
       }},
      {"keyword length", "搜索关键字", kMaxProjectFieldChars,
       [](TProjectFields& f, qsizetype n) { f.SearchKeys = QString(n, QChar(0x5B57)); }},
      {"memo length", "内容", kMaxProjectFieldChars,
       [](TProjectFields& f, qsizetype n) {
         f.Texts.Content = QString(n - 2, QLatin1Char('x')) + QStringLiteral("\r\n");
       }},
      {"one memo line", "批量关键字", kMaxProjectFieldChars,
       [](TProjectFields& f, qsizetype n) { f.BatchKeys = QStringLiteral("a\r\n") + QString(n, QLatin1Char('k')); }},
      {"row keyword length", "第 1 行的关键字", kMaxProjectFieldChars,
       [](TProjectFields& f, qsizetype n) {
         // Characters, as reading counts them, not UTF-8 bytes.
         f.Table->Rows.push_back(AddressRow("http://a.cn/"));
         f.Table->Origins = {{QString(n, QChar(0x5B57)).toStdString(), 1129}};
       }},
      {"cell length", "第 1 行第 2 列", kMaxProjectCellChars,
       [](TProjectFields& f, qsizetype n) {
         TResultRow row;
         row[2] = std::string(static_cast<size_t>(n), 'm');
         f.Table->Rows.push_back(row);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TProjectFields at = Plain();
    c.fill(at, c.limit);
    SaveProjectFile(path, at, vault);
    const QByteArray written = ReadBytes(path);
    EXPECT_EQ(LoadFile(), at);

    TProjectFields beyond = Plain();
    c.fill(beyond, c.limit + 1);
    try {
      SaveProjectFile(path, beyond, vault);
      ADD_FAILURE() << "saved beyond the limit";
    } catch (const TFileError& e) {
      EXPECT_TRUE(e.Text().startsWith(QStringLiteral("项目未保存"))) << e.what();
      EXPECT_TRUE(e.Text().contains(QString::fromUtf8(c.named))) << e.what();
      EXPECT_TRUE(e.Text().contains(QString::number(c.limit))) << e.what();
    }
    EXPECT_EQ(ReadBytes(path), written);
  }
}

// A table of the largest cells up to exactly the file's limit opens again;
// one byte more is refused and the earlier file stays.
TEST_F(ProjectFileTest, FileOfExactlyTheLimitOpensAndOneByteMoreIsRefused) {
  TProjectFields f = Plain();
  // Sizes worked out from a table of one one-byte cell: each further row
  // adds its cell and its markup.
  const qsizetype rowBytes = static_cast<qsizetype>(sizeof "<Row c2=\"\"/>") - 1;
  TResultRow tiny;
  tiny[2] = "m";
  f.Table->Rows.push_back(tiny);
  const qsizetype one = BuildProjectDocument(f, vault).size();
  const qsizetype fullRows = (kMaxProjectFileBytes - one) / (kMaxProjectCellChars + rowBytes);
  TResultRow full;
  full[2] = std::string(static_cast<size_t>(kMaxProjectCellChars), 'm');
  f.Table->Rows.assign(static_cast<size_t>(fullRows), full);
  TResultRow last;
  last[2] = std::string(
      static_cast<size_t>(kMaxProjectFileBytes - one + 1 - fullRows * (kMaxProjectCellChars + rowBytes)), 'm');
  ASSERT_LE(last[2].size(), static_cast<size_t>(kMaxProjectCellChars));
  f.Table->Rows.push_back(last);
  SaveProjectFile(path, f, vault);
  ASSERT_EQ(QFile(path).size(), kMaxProjectFileBytes);
  EXPECT_EQ(LoadFile(), f);

  f.Table->Rows.SetCell(f.Table->Rows.size() - 1, 2, last[2] + "m");
  try {
    SaveProjectFile(path, f, vault);
    ADD_FAILURE() << "saved beyond the limit";
  } catch (const TFileError& e) {
    EXPECT_TRUE(e.Text().contains(QStringLiteral("%1 字节").arg(kMaxProjectFileBytes + 1))) << e.what();
    EXPECT_TRUE(e.Text().contains(QString::number(kMaxProjectFileBytes))) << e.what();
  }
  EXPECT_EQ(QFile(path).size(), kMaxProjectFileBytes);
}

// Every kind of cell, empty rows and rows with and without an origin come
// back exactly, in order.
TEST_F(ProjectFileTest, WholeTableComesBackCellForCell) {
  TProjectFields f = Plain();
  const std::string chinese = Utf8ToLocal("联系人 张三");
  const TResultRow rows[] = {
      {"f", "s", "m@a.cn", "010-1", chinese, "http://a.cn/?x=1&y=\"2\"", "a\tb", "line\r\nnext", "<tag>", "$$$", "", "",
       "", "", "邮"},
      {},  // empty
      {"", "", "\x01\x02 control", "\x81", "\xff\xfe", "http://b.cn/", "", "", "", "", "", "", "", "", "\x7f"},
      AddressRow("http://c.cn/"),
  };
  for (const TResultRow& row : rows) f.Table->Rows.push_back(row);
  // Keywords as typed, also what code page 936 lacks.
  f.Table->Origins = {{"关键字 한국 😀", 1129}, {}, {}, {"kw & \"q\"", 1128}};
  SaveProjectFile(path, f, vault);
  const TProjectFields back = LoadFile();
  ASSERT_TRUE(back.Table);
  EXPECT_EQ(back.Table->Rows, f.Table->Rows);
  EXPECT_EQ(back.Table->Origins, f.Table->Origins);
  // The list elements follow each other without whitespace, so that an
  // older reader adds up no text between them.
  EXPECT_TRUE(ReadBytes(path).contains("/><Row/><Row")) << ReadBytes(path).toStdString();

  // A keyword whose bytes are no UTF-8 is written as U+FFFD and the file
  // opens again; one with a character XML cannot carry is refused.
  f.Table->Origins[0].Keyword = "k\xff";
  SaveProjectFile(path, f, vault);
  EXPECT_EQ(LoadFile().Table->Origins[0].Keyword, "k\uFFFD");
  const QByteArray written = ReadBytes(path);
  f.Table->Origins[0].Keyword = "k\uFFFF";
  EXPECT_THROW(SaveProjectFile(path, f, vault), TFileError);
  EXPECT_EQ(ReadBytes(path), written);

  // A table without origins reads back without them; no table at all is
  // no element at all.
  f.Table->Origins.clear();
  SaveProjectFile(path, f, vault);
  EXPECT_TRUE(LoadFile().Table->Origins.empty());
  f.Table.reset();
  SaveProjectFile(path, f, vault);
  EXPECT_FALSE(LoadFile().Table);
  EXPECT_FALSE(ReadBytes(path).contains("ResultTable"));
}

// A file of the earlier form, with thousands of rows indented one a line
// and a long keyword memo and started batch, opens: each value counts alone.
TEST_F(ProjectFileTest, EarlierFormWithLargeBatchOpens) {
  QByteArray rows;
  // Tabs inside attribute values written as character references, as the
  // writer has always escaped them.
  for (int i = 0; i < 5000; ++i)
    rows += "\n    <Row value=\"kw" + QByteArray::number(i % 7) + "&#9;1129&#9;http://a.cn/" + QByteArray::number(i) +
            "\"/>";
  QByteArray memo, started;
  for (int i = 0; i < 5000; ++i) {
    memo += "关键字" + QByteArray::number(i) + "\n";
    started += (i ? "&#9;" : "") + QByteArray("关键字") + QByteArray::number(i);
  }
  TProjectFields plain = Plain();
  plain.Table.reset();
  const QByteArray old =
      BuildProjectDocument(plain, vault)
          .replace("</Project>", "    <BatchKeys>" + memo +
                                     "</BatchKeys>\n    <BatchSites value=\"1128,1129\"/>\n"
                                     "    <BatchResume value=\"12,1,3;1128,1129;" +
                                     started + "\"/>\n    <BatchRows>" + rows + "\n    </BatchRows>\n</Project>");
  const TProjectFields f = Load(old);
  EXPECT_EQ(f.BatchKeys.count(QStringLiteral("\r\n")), 5000);
  EXPECT_EQ(f.BatchSites, QStringLiteral("1128,1129"));
  ASSERT_EQ(f.BatchRun.Keys.size(), 5000);
  EXPECT_EQ(f.BatchRun.Keys[4999], QStringLiteral("关键字4999"));
  EXPECT_EQ(f.BatchRun.Sites, (std::vector<int32_t>{1128, 1129}));
  EXPECT_EQ(f.BatchRun.ResumeKeyword, 12);
  EXPECT_EQ(f.BatchRun.ResumeSite, 1);
  EXPECT_EQ(f.BatchRun.ResumePage, 3);
  ASSERT_TRUE(f.Table);
  ASSERT_EQ(f.Table->Rows.size(), 5000u);
  EXPECT_EQ(f.Table->Rows.Cell(4999, kAddressColumn), "http://a.cn/4999");
  EXPECT_EQ(f.Table->Origins[4999], (TRowOrigin{"kw1", 1129}));

  // Saved again, it is written in the new form and reads back the same.
  SaveProjectFile(path, f, vault);
  EXPECT_EQ(LoadFile(), f);
  EXPECT_FALSE(ReadBytes(path).contains("BatchResume"));
}

// A hostile file is refused by the reader's own limits before any field
// changes, whatever the writer would do.
TEST_F(ProjectFileTest, ListsBeyondTheLimitsAreRefusedBeforeAnyFieldChanges) {
  TProjectFields noTable = Plain();
  noTable.Table.reset();
  const QByteArray plain = BuildProjectDocument(noTable, vault);
  auto with = [&](const QByteArray& list) { return QByteArray(plain).replace("</Project>", list + "</Project>"); };
  QByteArray tooManyRows = "<ResultTable>", tooManyKeys = "<BatchKeyList>";
  for (qsizetype i = 0; i <= kMaxProjectRows; ++i) tooManyRows += "<Row/>";
  for (qsizetype i = 0; i <= kMaxProjectKeywords; ++i) tooManyKeys += "<Key value=\"k\"/>";
  const struct {
    const char* name;
    QByteArray document;
    QString error;
  } cases[] = {
      {"rows", with(tooManyRows + "</ResultTable>"), QString::number(kMaxProjectRows)},
      {"keys", with(tooManyKeys + "</BatchKeyList>"), QString::number(kMaxProjectKeywords)},
      {"long key",
       with("<BatchRun keyword=\"0\" site=\"0\" page=\"0\" sites=\"1129\"><Key value=\"" +
            QByteArray(kMaxProjectFieldChars + 1, 'k') + "\"/></BatchRun>"),
       QString::number(kMaxProjectFieldChars)},
      {"long cell", with("<ResultTable><Row c5=\"" + QByteArray(kMaxProjectCellChars + 1, 'a') + "\"/></ResultTable>"),
       QString::number(kMaxProjectCellChars)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TProjectFields fields = Plain();
    fields.SearchKeys = QStringLiteral("before");
    TProjectReadNotes notes;
    try {
      ReadProjectDocument(c.document, fields, vault, notes);
      ADD_FAILURE() << "loaded";
    } catch (const TFileError& e) {
      EXPECT_TRUE(e.Text().contains(c.error)) << e.what();
    }
    EXPECT_EQ(fields.SearchKeys, QStringLiteral("before"));
  }
}

}  // namespace

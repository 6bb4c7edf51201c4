// The result list file format: export text, import into existing rows, and
// round trips of cells that hold the separator, line breaks or code page 936
// bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <initializer_list>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/FileAccess.h"
#include "project/ResultCsvFile.h"
#include "project/ResultListFile.h"

using namespace vantrel;

namespace {

using TCells = std::initializer_list<std::pair<int, const char*>>;

// A row whose cells all hold `fill`, except the given ones.
TResultRow Row(TCells cells, const char* fill = "") {
  TResultRow row;
  row.fill(fill);
  for (const auto& [col, text] : cells) row[col] = text;
  return row;
}

// A row that held "old" in every cell before the import.
TResultRow Kept(TCells cells) { return Row(cells, "old"); }

// The fields a to m in the thirteen list columns 2 to 14, the rest kept.
const TResultRow kAToMInColumns2To14 = Kept({{2, "a"},
                                             {3, "b"},
                                             {4, "c"},
                                             {5, "d"},
                                             {6, "e"},
                                             {7, "f"},
                                             {8, "g"},
                                             {9, "h"},
                                             {10, "i"},
                                             {11, "j"},
                                             {12, "k"},
                                             {13, "l"},
                                             {14, "m"}});

struct ImportCase {
  const char* name;
  std::string text;
  int rowsBefore;  // rows holding "old" in every cell
  TResultRows expected;
};

class ImportTest : public ::testing::TestWithParam<ImportCase> {};

TEST_P(ImportTest, FillsRowsFromLines) {
  const ImportCase& c = GetParam();
  TResultRows rows(c.rowsBefore, Row({}, "old"));
  EXPECT_EQ(ImportResultList(c.text, rows), c.expected.size());
  EXPECT_EQ(rows, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ImportTest,
    ::testing::Values(
        ImportCase{"NoSeparatorGoesIntoTheMailColumn", "http://a.cn/x\r\n", 3, {Kept({{2, "http://a.cn/x"}})}},
        ImportCase{"ThreeSeparatorsFillColumns2To5",
                   "m$t$c$http://u\r\n",
                   1,
                   {Kept({{2, "m"}, {3, "t"}, {4, "c"}, {5, "http://u"}})}},
        ImportCase{"TwelveSeparatorsFillColumns2To14", "a$b$c$d$e$f$g$h$i$j$k$l$m\r\n", 1, {kAToMInColumns2To14}},
        ImportCase{
            "FieldsAfterTheThirteenthAreDropped", "a$b$c$d$e$f$g$h$i$j$k$l$m$n$o$p\r\n", 1, {kAToMInColumns2To14}},
        ImportCase{"EmptyLineIsARowWithEmptyMailCell", "\r\n", 2, {Kept({{2, ""}})}},
        ImportCase{"EmptyFileLeavesNoRows", "", 4, {}},
        ImportCase{"BareAddressesFillTheMailColumn",
                   "http://a\r\nhttp://b\r\n",
                   0,
                   {Row({{2, "http://a"}}), Row({{2, "http://b"}})}},
        ImportCase{"CrLfCrAndLfEndLinesLastLineWithoutEnd",
                   "a\rb\nc\r\n\r\nd",
                   0,
                   {Row({{2, "a"}}), Row({{2, "b"}}), Row({{2, "c"}}), Row({{2, ""}}), Row({{2, "d"}})}},
        ImportCase{"TwoLinesIntoTenRowsKeepCellsNotReached",
                   "x$y\r\nz\r\n",
                   10,
                   {Kept({{2, "x"}, {3, "y"}}), Kept({{2, "z"}})}},
        ImportCase{"RowsAddedByTheImportStartEmpty",
                   "a$b\r\nc\r\nd$$f\r\n",
                   1,
                   {Kept({{2, "a"}, {3, "b"}}), Row({{2, "c"}}), Row({{2, "d"}, {3, ""}, {4, "f"}})}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImportText, SeparatorsAreFoundWhereverTheyLieInALine) {
  // Separators are looked for eight bytes at a time, so they are put at
  // every place of a word and beside bytes that differ from "$" only in the
  // top bit (0xA4) or are code page 936 lead bytes; the cells must be those
  // of a plain split.
  std::mt19937 rng(936);
  const std::string alphabet = "$$$a\xA4\xE4\x24";
  for (int round = 0; round < 3000; ++round) {
    std::string line(std::uniform_int_distribution<int>(0, 90)(rng), 'a');
    for (char& c : line) c = alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(rng)];
    TResultRow expected;
    int col = kFirstListColumn;
    for (const char c : line) {
      if (c != '$') expected[col] += c;
      else if (++col > kLastListColumn) break;
    }
    TResultRows rows;
    ASSERT_EQ(ImportResultList(line + "\r\n", rows), 1U);
    ASSERT_EQ(rows[0], expected) << line;
  }
}

TEST(ReadLargeFile, ReadsAStreamThatTellsNoSizeUpToItsLimit) {
  // A pipe gives no size, so the block grows while bytes come; more than
  // the limit is refused with the limit in the message.
  QTemporaryDir dir;
  const QString pipe = dir.filePath(QStringLiteral("list.fifo"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  std::string sent(300 * 1024, '\0');
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>('a' + i % 23);
  // The reader stops at the limit; the writer then sees a broken pipe.
  const auto oldHandler = ::signal(SIGPIPE, SIG_IGN);
  for (const qint64 limit : {qint64{1} << 20, qint64{200} * 1024}) {
    std::thread writer([&] {
      QFile out(pipe);
      if (!out.open(QIODevice::WriteOnly)) return;
      out.write(sent.data(), static_cast<qint64>(sent.size()));
    });
    if (limit > static_cast<qint64>(sent.size())) {
      EXPECT_EQ(ReadLargeFile(pipe, limit).View(), sent);
    } else {
      try {
        ReadLargeFile(pipe, limit);
        ADD_FAILURE() << "a stream beyond the limit was read";
      } catch (const TFileError& e) {
        EXPECT_TRUE(e.Text().contains(QString::number(limit))) << e.what();
      }
    }
    writer.join();
  }
  ::signal(SIGPIPE, oldHandler);
}

// Random list texts, each read from a file in pieces of a few bytes: the
// rows are those that importing the whole text gives, wherever the pieces
// end (between a CR and its LF, inside a line longer than the buffer, after
// the byte order mark), in code page 936 and in UTF-8.
TEST(ReadListFile, GivesWhatTheWholeTextGivesWhereverPiecesEnd) {
  const char* const local[] = {"a", "bc", "$", "\r", "\n", "\r\n", "\xD6\xD0", "\xC1\xAA\xCF\xB5", "long-field-text"};
  const char* const utf8[] = {
      "a", "$", "\r", "\n", "\r\n", "\xE4\xB8\xAD", "\xE8\x81\x94\xE7\xB3\xBB", "long-field-text"};
  std::mt19937 random(20);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("list.txt"));
  const TResultRows before(3, Row({}, "old"));
  int utf8Files = 0;
  for (int round = 0; round < 300; ++round) {
    const bool inUtf8 = round % 2 == 1;
    std::string text = inUtf8 && round % 3 == 0 ? "\xEF\xBB\xBF" : "";
    const int tokens = static_cast<int>(random() % 40);
    for (int t = 0; t < tokens; ++t)
      text += inUtf8 ? utf8[random() % std::size(utf8)] : local[random() % std::size(local)];
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.data(), static_cast<qint64>(text.size()));
    file.close();
    utf8Files += IsUtf8ListText(text);

    TResultRows expected = before;
    std::string converted;
    const std::size_t expectedLines = ImportResultList(ListTextAsLocal(text, converted), expected);
    for (const std::size_t pieceBytes : {1, 2, 3, 7, 64}) {
      std::size_t lines = 0;
      EXPECT_EQ(ReadResultListFile(path, before, lines, pieceBytes), expected) << round << " " << pieceBytes;
      EXPECT_EQ(lines, expectedLines) << round << " " << pieceBytes;
    }
  }
  EXPECT_GT(utf8Files, 50) << "the UTF-8 reading is tried";
}

TEST(ReadListFile, ReadsAPipeInUtf8ThatCannotBeReadTwice) {
  // The encoding is known only at the end; a pipe is kept as it is read, so
  // that its text can then be converted.
  QTemporaryDir dir;
  const QString pipe = dir.filePath(QStringLiteral("list.fifo"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  std::string sent;
  for (int i = 0; i < 5000; ++i) sent += "m" + std::to_string(i) + "@a.test$\xE4\xB8\xAD\r\n";
  std::thread writer([&] {
    QFile out(pipe);
    if (out.open(QIODevice::WriteOnly)) out.write(sent.data(), static_cast<qint64>(sent.size()));
  });
  std::size_t lines = 0;
  const TResultRows rows = ReadResultListFile(pipe, {}, lines, 64);
  writer.join();
  ASSERT_EQ(lines, 5000U);
  ASSERT_EQ(rows.size(), 5000U);
  EXPECT_EQ(rows[4999], Row({{2, "m4999@a.test"}, {3, "\xD6\xD0"}}));
}

TEST(ExportText, WritesRowsWithTextAndSkipsEmptyOnes) {
  const TResultRows rows = {Row({{5, "http://a"}}),
                            Row({{2, "m@a"}, {14, "100000"}}),
                            Row({}),
                            Row({{0, "flag"}, {1, "status"}}),
                            Row({{5, "http://c"}}),
                            Row({}),
                            Row({})};
  std::size_t count = 0;
  EXPECT_EQ(ResultListText(rows, count),
            "$$$http://a$$$$$$$$$\r\n"
            "m@a$$$$$$$$$$$$100000\r\n"
            "$$$http://c$$$$$$$$$\r\n");
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(ResultListText(TResultRows(4), count), "");
  EXPECT_EQ(count, 0u);
}

// The files written piece by piece hold exactly the text made whole (rows
// enough for several pieces, a CSV header, an empty row passed over); a
// cancelled write leaves the earlier file and no temporary file behind.
TEST(ExportFile, WrittenInPiecesAsTheWholeTextAndCancelLeavesTheEarlierFile) {
  QTemporaryDir dir;
  TResultRows rows;
  for (int i = 0; i < 40000; ++i)
    rows.push_back(Row({{2, "mail@a.test"}, {4, "\xd6\xd0\xce\xc4"}, {5, "http://a.test/page"}}, i % 7 ? "12345" : ""));
  rows.push_back(Row({}));
  const TCsvTitles titles = {"t2", "t3", "t4", "t5", "t6", "t7", "t8", "t9", "t10", "t11", "t12", "t13", "t14"};
  std::size_t count = 0;
  const std::string list = ResultListText(rows, count);
  ASSERT_GT(list.size(), 2 * kListPieceBytes);
  const QString listPath = dir.filePath(QStringLiteral("out.txt")), csvPath = dir.filePath(QStringLiteral("out.csv"));
  EXPECT_EQ(ExportResultList(listPath, rows), std::optional<std::size_t>(40000));
  EXPECT_EQ(ReadWholeFile(listPath).toStdString(), list);
  EXPECT_EQ(ExportResultCsv(csvPath, rows, titles), std::optional<std::size_t>(40000));
  EXPECT_EQ(ReadWholeFile(csvPath).toStdString(), ResultCsvText(rows, titles, count));

  WriteWholeFile(listPath, "earlier");
  TJobControl control;
  control.cancel = true;
  EXPECT_EQ(ExportResultList(listPath, rows, &control), std::nullopt);
  EXPECT_EQ(ReadWholeFile(listPath), "earlier");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// Round trips of cells as they stand, without escaping.
TEST(ExportImport, SeparatorAndLineBreakInsideACellSplitAsWritten) {
  std::size_t count = 0;
  TResultRows rows;
  ImportResultList(ResultListText({Row({{2, "a$b"}, {3, "c"}, {5, "http://u"}})}, count), rows);
  EXPECT_EQ(rows, TResultRows{Row({{2, "a"}, {3, "b"}, {4, "c"}, {6, "http://u"}})});

  rows.clear();
  ImportResultList(ResultListText({Row({{2, "line1\r\nline2"}, {5, "http://u"}})}, count), rows);
  EXPECT_EQ(rows, (TResultRows{Row({{2, "line1"}}), Row({{2, "line2"}, {5, "http://u"}})}));
}

TEST(ExportImport, CodePage936BytesRoundTripUnchanged) {
  // 中文, the euro sign at 0x80, an ideographic space and two-byte
  // characters with trail bytes in the ASCII range.
  const TResultRows original = {Row({{2, "\xd6\xd0\xce\xc4"}, {4, "\x80\xa1\xa1"}, {5, "http://\xb0\xa1"}}),
                                Row({{14, "\xfe\x4f"}})};
  std::size_t count = 0;
  const std::string text = ResultListText(original, count);
  TResultRows back;
  ImportResultList(text, back);
  EXPECT_EQ(back, original);
  EXPECT_EQ(ResultListText(back, count), text);
}

}  // namespace

TEST(ResultRows, CellsOfAnyLengthKeepTheirBytes) {
  // Lengths on both sides of each step of the packed length (one, two and
  // three digits), zero bytes inside a text, and cells set from views into
  // the row itself.
  TResultRow row;
  for (int c = 0; c < kResultColumns; ++c) row[c] = std::string(std::size_t{1} << c, static_cast<char>('a' + c));
  row[3] = std::string(127, 'x');
  row[4] = std::string(128, 'y');
  row[5] = std::string("a\0b", 3);
  row[6] = "";
  TResultRows rows(2);
  rows.push_back(row);
  EXPECT_EQ(rows[2], row);
  EXPECT_EQ(rows[0], TResultRow{});
  for (int c = 0; c < kResultColumns; ++c) EXPECT_EQ(rows.Cell(2, c), row[c]) << c;

  rows.SetCell(2, 1, rows.Cell(2, 14).substr(100, 16384));
  row[1] = row[14].substr(100, 16384);
  EXPECT_EQ(rows[2], row);
  rows.SetCell(0, 7, "only");
  EXPECT_EQ(rows.Cell(0, 7), "only");
  EXPECT_EQ(rows.Cell(0, 6), "");
  rows.ClearRow(2);
  EXPECT_EQ(rows[2], TResultRow{});
  const TResultRows copy = rows;
  EXPECT_EQ(copy, rows);
}

namespace {

using Records = std::vector<std::vector<std::string>>;

TEST(Csv, ParsesQuotesSeparatorsAndLineBreaksAsRfc4180) {
  const std::pair<const char*, Records> cases[] = {
      {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
      {"a,b\nc", {{"a", "b"}, {"c"}}},  // LF, last record without an end
      {"\xEF\xBB\xBF"
       "x,,\r\n",
       {{"x", "", ""}}},                                            // BOM skipped, empty fields kept
      {"\"a,b\",\"say \"\"hi\"\"\"\r\n", {{"a,b", "say \"hi\""}}},  // separator and doubled quote
      {"\"two\r\nlines\",z\r\n", {{"two\r\nlines", "z"}}},          // line break inside quotes
      {"\"\",\"\"\r\n", {{"", ""}}},
      {"", {}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(vantrel::ParseCsv(text), expected) << text;
}

TEST(Csv, HeaderRowIsWrittenAndSkippedAndCellsConverted) {
  const vantrel::TCsvTitles titles = {"t2", "t3",  "t4",  "t5",  "t6",  "t7", "t8",
                                      "t9", "t10", "t11", "t12", "t13", "t14"};
  vantrel::TResultRows rows(3);
  rows.SetCell(0, 2, "a\"b");
  rows.SetCell(0, 5, "http://x.test/");
  rows.SetCell(2, 14, "\xD6\xD0");  // code page 936 for U+4E2D
  std::size_t lines = 0;
  const std::string text = vantrel::ResultCsvText(rows, titles, lines);
  EXPECT_EQ(lines, 2u);
  EXPECT_EQ(text,
            "\xEF\xBB\xBF"
            "t2,t3,t4,t5,t6,t7,t8,t9,t10,t11,t12,t13,t14\r\n"
            "\"a\"\"b\",,,http://x.test/,,,,,,,,,\r\n"
            ",,,,,,,,,,,,\xE4\xB8\xAD\r\n");
  vantrel::TResultRows back;
  EXPECT_EQ(vantrel::ImportResultCsv(text, titles, back), 2u);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0][2], "a\"b");
  EXPECT_EQ(back[1][14], "\xD6\xD0");
  // Without the header row every record is data.
  EXPECT_EQ(vantrel::ImportResultCsv("x\r\ny\r\n", titles, back), 2u);
}

TEST(Utf8List, RecognisedByBomOrByBeingNoCodePage936Text) {
  const std::pair<const char*, bool> cases[] = {
      {"\xEF\xBB\xBF$$$http://a.test/", true},            // BOM
      {"$$$\xE8\x81\x94\xE7\xB3\xBB\xE4\xBA\xBA", true},  // UTF-8 that code page 936 cannot read
      {"$$$\xC1\xAA\xCF\xB5\xC8\xCB", false},             // code page 936
      {"$$$http://ascii.test/", false},
      {"$$$\xE8\x81", false},  // broken UTF-8
  };
  for (const auto& [text, utf8] : cases) EXPECT_EQ(vantrel::IsUtf8ListText(text), utf8) << text;
  std::string converted;
  EXPECT_EQ(vantrel::ListTextAsLocal("\xEF\xBB\xBF\xE4\xB8\xAD", converted), "\xD6\xD0");
  const std::string_view local = "\xD6\xD0";
  EXPECT_EQ(vantrel::ListTextAsLocal(local, converted).data(), local.data())
      << "code page 936 text is used where it lies";
}

}  // namespace

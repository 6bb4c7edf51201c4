// Project commands through the real main window: Open with a table of small
// project files, Save and the written file, New, the edited flags behind the
// close question, the ".vxp" completion, and failed saves.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <functional>
#include <map>

#include "app/TFormMain.h"
#include "app/THarvestPanel.h"
#include "common/CodePageQt.h"
#include "project/PasswordVault.h"
#include "project/ProjectFile.h"
#include "project/gui/TPreparedTextsBox.h"
#include "project/gui/TProjectCommands.h"
#include "tests/project/WindowFixture.h"
#include "tests/support/FormChildren.h"

using vantrel::test::Find;

using namespace vantrel;

namespace {

// What the sixteen project controls show, by control name, in the order in
// which a load reads them. The list is "selected entry index".
using TShown = std::vector<std::pair<std::string, QString>>;

// The pairs follow kOld's order. EXPECT_EQ compares the vectors element by element, and ReadUpTo
// indexes into them by position, so that order matters. The combo box is shown as its current
// index, which is -1 when nothing is selected.
TShown Shown(const TFormMain& w) {
  return {{"cbbUrl", QString::number(Find<QComboBox>(w, "cbbUrl")->currentIndex())},
          {"edtKeys", Find<QLineEdit>(w, "edtKeys")->text()},
          {"edtPage", Find<QLineEdit>(w, "edtPage")->text()},
          {"edtPageCount", Find<QLineEdit>(w, "edtPageCount")->text()},
          {"edtFreq", Find<QLineEdit>(w, "edtFreq")->text()},
          {"edtWait", Find<QLineEdit>(w, "edtWait")->text()},
          {"edtUser", Find<QLineEdit>(w, "edtUser")->text()},
          {"edtVendor", Find<QLineEdit>(w, "edtVendor")->text()},
          {"edtPass", Find<QLineEdit>(w, "edtPass")->text()},
          {"edtTitle", Find<QLineEdit>(w, "edtTitle")->text()},
          {"edtWeb", Find<QLineEdit>(w, "edtWeb")->text()},
          {"edtMail", Find<QLineEdit>(w, "edtMail")->text()},
          {"edtQQ", Find<QLineEdit>(w, "edtQQ")->text()},
          {"mmoContent", Find<QPlainTextEdit>(w, "mmoContent")->toPlainText()},
          {"mmoDesc1", Find<QPlainTextEdit>(w, "mmoDesc1")->toPlainText()},
          {"mmoDesc2", Find<QPlainTextEdit>(w, "mmoDesc2")->toPlainText()}};
}

// Puts texts into the controls the way the program does (no user edit).
void Show(TFormMain& w, const TShown& shown) {
  // Names that are none of the three control kinds are skipped without notice. For the combo box,
  // the text is turned into an index with toInt, so "-1" clears the selection.
  for (const auto& [name, text] : shown) {
    QObject* control = w.findChild<QObject*>(QString::fromStdString(name));
    if (auto* box = qobject_cast<QLineEdit*>(control)) box->setText(text);
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) memo->setPlainText(text);
    else if (auto* list = qobject_cast<QComboBox*>(control)) list->setCurrentIndex(text.toInt());
  }
}

// Before every load: a text in each control that no fixture holds.
const TShown kOld = {{"cbbUrl", "0"},         {"edtKeys", "old keys"},
                     {"edtPage", "1"},        {"edtPageCount", "40"},
                     {"edtFreq", "3"},        {"edtWait", "300"},
                     {"edtUser", "old user"}, {"edtVendor", "old vendor"},
                     {"edtPass", "old pass"}, {"edtTitle", "old title"},
                     {"edtWeb", "old web"},   {"edtMail", "old mail"},
                     {"edtQQ", "old qq"},     {"mmoContent", "old\ncontent"},
                     {"mmoDesc1", "old d1"},  {"mmoDesc2", "old d2"}};

// What fixtures/full.vxp holds.
// clang-format off
const TShown kFull = {{"cbbUrl", "2"},          {"edtKeys", "关键字 & <b>"}, {"edtPage", "4"},
                      {"edtPageCount", "60"},   {"edtFreq", "5"},            {"edtWait", "800"},
                      {"edtUser", "用户"},      {"edtVendor", "供应商A"},    {"edtPass", "clear&<\"pw"},
                      {"edtTitle", "标题"},     {"edtWeb", "http://example.com/?a=1&b=2"},
                      {"edtMail", "m@example.com"}, {"edtQQ", "12345"},  {"mmoContent", "第一行\n第二行\n第三行"},
                      {"mmoDesc1", "d1"},       {"mmoDesc2", ""}};

// The first `count` controls as the full file has them, the rest as before.
TShown ReadUpTo(std::size_t count) {
  // ReadUpTo(6), for example, takes cbbUrl through edtWait from kFull and keeps the old texts from
  // edtUser on. This is what a load that stops with an error at its seventh field, Username,
  // leaves on screen.
  TShown shown = kOld;
  for (std::size_t i = 0; i < count; ++i) shown[i] = kFull[i];
  return shown;
}
// clang-format on

TShown With(TShown shown, const std::map<std::string, QString>& changes) {
  // Works on its own copy and keeps the order. Names in changes that are not in shown are ignored.
  for (auto& [name, text] : shown)
    if (auto it = changes.find(name); it != changes.end()) text = it->second;
  return shown;
}

QString Fixture(const char* name) { return QStringLiteral(PROJECT_FIXTURES "/") + QString::fromLatin1(name); }

class ProjectWindowTest : public WindowFixture {
 public:
  // The answer is queued before the click, so the Open command's file dialog takes this path and
  // the whole load runs within click().
  void Open(const QString& path) {
    w->dialogs.AnswerNextFile(path);
    Find<QPushButton>(*w, "btnOpen")->click();
  }
  // Saves as `path` (".vxp" added as the command adds it); replacing a
  // file is agreed to.
  void Save(const QString& path) {
    // The test-side rule is a plain substring check, matching the completion the Save command
    // applies. So "proj" becomes "proj.vxp", while "dir.vxp/proj" and "a.vxpx" stay as typed.
    // Replacing is given the name that will actually be written.
    const QString written = path.contains(QStringLiteral(".vxp")) ? path : path + QStringLiteral(".vxp");
    Replacing(written, [&] {
      w->dialogs.AnswerNextFile(path);
      Find<QPushButton>(*w, "btnSave")->click();
    });
  }
  // Closes the window; true when it asked the close question (answered
  // 取消, which keeps it open).
  bool CloseAsks() {
    // The number of messages before the close shows whether close() added the question. Cancel is
    // queued in advance, so a question, if shown, leaves the window open.
    const std::size_t before = w->dialogs.messages.size();
    w->dialogs.AnswerNextMessage(QMessageBox::Cancel);
    const bool closed = w->close();
    const bool asked = w->dialogs.messages.size() > before;
    if (asked) {
      EXPECT_FALSE(closed);
      // Only the three search boxes changed: the question as it always was;
      // otherwise it names each kind of unsaved work.
      if (!w->project->PreparedTextsModified() && !w->project->SearchSettingsModified() &&
          !w->resultTable->HasUnexportedRows())
        EXPECT_EQ(w->dialogs.messages.back().text, QStringLiteral("项目内容已经修改过,请确认是否需要保存?"));
      else EXPECT_TRUE(w->dialogs.messages.back().text.endsWith(QStringLiteral("请确认是否需要保存?")));
      EXPECT_EQ(w->dialogs.messages.back().caption, QStringLiteral("Vantrel信息搜索"));
      EXPECT_EQ(w->dialogs.messages.back().icon, QMessageBox::Question);
    } else {
      EXPECT_TRUE(closed);
    }
    return asked;
  }
};

// --- Open: a table of project files ------------------------------------------

struct LoadCase {
  const char* name;
  const char* file;
  TShown expected;
  // Empty means success. Otherwise the one critical message must contain this text.
  QString error;  // a part of the error text; empty when the load succeeds
};

class LoadTest : public ProjectWindowTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadTest, OpenFillsTheControlsOrShowsTheError) {
  const LoadCase& c = GetParam();
  // Every control first gets a text that no fixture holds. A failed load then shows exactly which
  // controls it had already filled before it stopped.
  Show(*w, kOld);
  Open(Fixture(c.file));
  EXPECT_EQ(Shown(*w), c.expected);
  if (c.error.isEmpty()) {
    // The streamed text is evaluated only when the expectation fails, that is, when messages is
    // not empty, so front() is never called on an empty list.
    EXPECT_TRUE(w->dialogs.messages.empty()) << w->dialogs.messages.front().text.toStdString();
  } else {
    ASSERT_EQ(w->dialogs.messages.size(), 1u);
    EXPECT_TRUE(w->dialogs.messages[0].text.contains(c.error)) << w->dialogs.messages[0].text.toStdString();
    EXPECT_EQ(w->dialogs.messages[0].icon, QMessageBox::Critical);
    EXPECT_EQ(w->dialogs.messages[0].caption, QStringLiteral("Vantrel信息搜索"));
  }
}

// In the error cases the expected controls tell where the load stopped. For example, ReadUpTo(13)
// for content_cdata.vxp means the first 13 fields were applied before Content was refused. Test
// names come from LoadCase::name.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadTest,
    ::testing::Values(
        LoadCase{"AsWritten", "full.vxp", kFull, {}},
        LoadCase{"OtherOrderAndFurtherElements", "other_order_extra.vxp", kFull, {}},
        LoadCase{"OtherRootName", "other_root.vxp", kFull, {}}, LoadCase{"ByteOrderMark", "bom.vxp", kFull, {}},
        LoadCase{"EncodingFromTheDeclaration", "gbk_declared.vxp", kFull, {}},
        LoadCase{"TwoKeywordElementsFirstCounts", "two_keys.vxp", kFull, {}},
        LoadCase{"NoVendorNoPasswordKeepBoxes",
                 "no_vendor_password.vxp",
                 With(kFull, {{"edtVendor", "old vendor"}, {"edtPass", "old pass"}}),
                 {}},
        LoadCase{"NameInOtherLetterCaseIsNotFound", "lower_case_name.vxp", kOld, "SearchUrl"},
        LoadCase{"CommentFieldUnderTheRootIsNotFound", "comment_field_under_root.vxp", ReadUpTo(6), "Username"},
        LoadCase{"TopFieldInsideCommentIsNotFound", "top_field_in_comment.vxp", ReadUpTo(4), "KeysCount"},
        LoadCase{"MissingValueCannotBeConverted", "no_value_attribute.vxp", ReadUpTo(2), "StartPage"},
        LoadCase{"MemoWithCdataIsNoSingleText", "content_cdata.vxp", ReadUpTo(13), "Content"},
        LoadCase{"MemoWithChildElementIsNoSingleText", "desc1_child_element.vxp", ReadUpTo(14), "Desc1"},
        LoadCase{"MissingMemoElement", "no_desc2.vxp", ReadUpTo(15), "Desc2"},
        LoadCase{"NotXmlGivesLineAndItsFirst40Characters", "not_xml.vxp", kOld,
                 "1: Vantrel project list, exported 2009 by t"},
        LoadCase{"BrokenTagGivesItsLine", "broken_tag.vxp", kOld, "4:   <SearchUrl value=\"2\"></SearchKeys> thi"},
        LoadCase{"FileThatCannotBeOpened", "no_such_file.vxp", kOld, "no_such_file.vxp"},
        LoadCase{"BlankMemosReadBackAsWritten",
                 "blank_memos.vxp",
                 With(kFull, {{"mmoContent", "   "}, {"mmoDesc1", "\n\n"}, {"mmoDesc2", " \n "}}),
                 {}},
        LoadCase{"ValueLongerThanTheTypingLimitIsKeptWhole",
                 "long_page_count.vxp",
                 With(kFull, {{"edtPageCount", "1234"}}),
                 {}},
        LoadCase{"DocumentTypeIsRefusedBeforeAnyField", "doctype_entities.vxp", kOld, "DOCTYPE"},
        LoadCase{"NestingBeyondTheLimitIsRefused", "deep_nesting.vxp", kOld, "嵌套超过 32 层"},
        LoadCase{"TooManyAttributesAreRefused", "many_attributes.vxp", kOld, "超过 32 个属性"},
        LoadCase{"ParseErrorLineInTheDeclaredEncoding", "gbk_broken.vxp", kOld,
                 "4:   <SearchKeys value=\"关键字\"></StartPage> 第"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProjectWindowTest, ParseErrorShowsNoMoreThan40CharactersOfTheLine) {
  Open(Fixture("not_xml.vxp"));
  ASSERT_EQ(w->dialogs.messages.size(), 1u);
  // The expected text "1: Vantrel project list, exported 2009 by t" has 40 characters after "1: ".
  // If "th" appeared, the message would be showing a 41st character.
  EXPECT_FALSE(w->dialogs.messages[0].text.contains(QStringLiteral("2009 by th")));
}

TEST_F(ProjectWindowTest, SearchUrlValueSelectsAnEntryOrNone) {
  const QByteArray full = ReadFile(Fixture("full.vxp"));
  const struct {
    const char* value;
    // Values that select nothing give -1 without an error. -2 is this table's own marker for a
    // load that fails at SearchUrl, before any control changes.
    int selected;  // -2: the load ends with an error before any field
  } cases[] = {{"2", 2}, {"0", 0},   {"4", 4},    {"-1", -1}, {"-5", -1}, {"5", 5},
               {"6", 6}, {"70", -1}, {"abc", -2}, {"", -2},   {"2x", -2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const QString path = dir.filePath(QStringLiteral("url.vxp"));
    // Only the SearchUrl element of full.vxp is rewritten, so every case differs from the full
    // file in that one value.
    WriteFile(path, QByteArray(full).replace("<SearchUrl value=\"2\"/>",
                                             QByteArray("<SearchUrl value=\"") + c.value + "\"/>"));
    Show(*w, kOld);
    // Messages are cleared each round because every case counts exactly the messages its own load
    // produced.
    w->dialogs.messages.clear();
    Open(path);
    if (c.selected == -2) {
      EXPECT_EQ(Shown(*w), kOld);
      ASSERT_EQ(w->dialogs.messages.size(), 1u);
      EXPECT_TRUE(w->dialogs.messages[0].text.contains(QStringLiteral("SearchUrl")));
    } else if (std::string(c.value) == "70") {
      // An entry of a profile file this computer lacks: the rest still
      // loads, nothing is selected, and a note says why.
      EXPECT_EQ(Find<QComboBox>(*w, "cbbUrl")->currentIndex(), -1);
      EXPECT_EQ(Find<QLineEdit>(*w, "edtKeys")->text(), QStringLiteral("关键字 & <b>"));
      ASSERT_EQ(w->dialogs.messages.size(), 1u);
      EXPECT_EQ(w->dialogs.messages[0].icon, QMessageBox::Information);
      // Index 70 is named one-based in the note, as 第 71 项.
      EXPECT_TRUE(w->dialogs.messages[0].text.contains(QStringLiteral("第 71 项")))
          << w->dialogs.messages[0].text.toStdString();
    } else {
      EXPECT_EQ(Find<QComboBox>(*w, "cbbUrl")->currentIndex(), c.selected);
      EXPECT_TRUE(w->dialogs.messages.empty());
    }
  }
}

TEST_F(ProjectWindowTest, FileOrFieldBeyondItsLimitIsRefusedWithoutChange) {
  const QByteArray full = ReadFile(Fixture("full.vxp"));
  const QString path = dir.filePath(QStringLiteral("large.vxp"));
  // Padding after the document makes the file one byte too large.
  WriteFile(path, full + QByteArray(kMaxProjectFileBytes + 1 - full.size(), ' '));
  Show(*w, kOld);
  Open(path);
  EXPECT_EQ(Shown(*w), kOld);
  ASSERT_EQ(w->dialogs.messages.size(), 1u);
  EXPECT_TRUE(w->dialogs.messages[0].text.contains(QString::number(kMaxProjectFileBytes + 1)));

  // A keyword of exactly the field limit loads; one character more is refused.
  for (const qsizetype size : {kMaxProjectFieldChars, kMaxProjectFieldChars + 1}) {
    SCOPED_TRACE(size);
    // The keyword is replaced in its escaped form, as it stands in the file. ASCII 'k' makes the
    // byte count equal the character count the limit is about.
    WriteFile(path, QByteArray(full).replace("关键字 &amp; &lt;b&gt;", QByteArray(size, 'k')));
    Show(*w, kOld);
    w->dialogs.messages.clear();
    Open(path);
    if (size == kMaxProjectFieldChars) {
      EXPECT_EQ(Find<QLineEdit>(*w, "edtKeys")->text().size(), size);
      EXPECT_TRUE(w->dialogs.messages.empty());
    } else {
      EXPECT_EQ(Shown(*w), kOld);
      ASSERT_EQ(w->dialogs.messages.size(), 1u);
      EXPECT_TRUE(w->dialogs.messages[0].text.contains(QString::number(kMaxProjectFieldChars)));
    }
  }
}

// --- Save and the written file ------------------------------------------------

const TShown kTricky = {{"cbbUrl", "4"},
                        {"edtKeys", "a&b<c>\"d'e 中文"},
                        {"edtPage", "07"},
                        {"edtPageCount", "999"},
                        {"edtFreq", "-2"},
                        {"edtWait", ""},
                        {"edtUser", "用户 <name>"},
                        {"edtVendor", "供应商 & Co."},
                        {"edtPass", "p&<\"w 口令"},
                        {"edtTitle", "  leading and trailing  "},
                        {"edtWeb", "http://example.com/?q=1&r=\"2\""},
                        {"edtMail", "m@example.com"},
                        {"edtQQ", "10001"},
                        {"mmoContent", "第一行 &amp;\n<second line>\n  third line  "},
                        {"mmoDesc1", ""},
                        {"mmoDesc2", "one\n\nthree ]]> end"}};

TEST_F(ProjectWindowTest, SaveAndOpenGiveBackEveryField) {
  // Memos of blanks and line breaks alone come back as they were too.
  for (const TShown& shown : {kTricky, With(kTricky, {{"mmoContent", "  \n  "}, {"mmoDesc1", "\n"}})}) {
    Show(*w, shown);
    const QString path = dir.filePath(QStringLiteral("round.vxp"));
    Save(path);
    // As in the load test, front() is only evaluated when the assertion fails, and then the list
    // is not empty.
    ASSERT_TRUE(w->dialogs.messages.empty()) << w->dialogs.messages.front().text.toStdString();
    Show(*w, kOld);
    Open(path);
    EXPECT_EQ(Shown(*w), shown);
    EXPECT_TRUE(w->dialogs.messages.empty());
  }
}

TEST_F(ProjectWindowTest, EntryOfAProfileFileComesBackAfterSaveAndOpen) {
  // Index 6 is pinned to this entry text, so the round trip is checked for this particular entry
  // and not just for some index.
  Show(*w, With(kTricky, {{"cbbUrl", "6"}}));
  ASSERT_EQ(Find<QComboBox>(*w, "cbbUrl")->currentText(),
            QStringLiteral("https://tieba.baidu.com (百度贴吧 今日帖子)"));
  const QString path = dir.filePath(QStringLiteral("profile-entry.vxp"));
  Save(path);
  Show(*w, kOld);
  Open(path);
  EXPECT_EQ(Shown(*w), With(kTricky, {{"cbbUrl", "6"}}));
  EXPECT_TRUE(w->dialogs.messages.empty());
}

// Runs the external xmllint with --xpath on the written file, so the values are read by a parser
// other than the program's own. It waits up to ten seconds, expects exit code 0, and drops one
// trailing newline from the output.
QString Xpath(const QString& file, const QString& expression) {
  QProcess xmllint;
  xmllint.start(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), expression, file});
  EXPECT_TRUE(xmllint.waitForFinished(10000));
  EXPECT_EQ(xmllint.exitCode(), 0) << xmllint.readAllStandardError().toStdString();
  QString out = QString::fromUtf8(xmllint.readAllStandardOutput());
  if (out.endsWith(QLatin1Char('\n'))) out.chop(1);
  return out;
}

TEST_F(ProjectWindowTest, WrittenFileIsPlainXmlWithTheFieldsAndASealedPassword) {
  Show(*w, kTricky);
  const QString path = dir.filePath(QStringLiteral("written.vxp"));
  Save(path);
  const QByteArray bytes = ReadFile(path);

  EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
  // Line breaks of the memos stand in the file as CR LF characters.
  EXPECT_TRUE(bytes.contains("第一行 &amp;amp;\r\n&lt;second line"));
  // The password must appear neither raw, nor XML-escaped, nor through its Chinese part.
  EXPECT_FALSE(bytes.contains("p&<\"w") || bytes.contains("p&amp;&lt;&quot;w") || bytes.contains("口令"));

  // An independent parser reads the same values.
  EXPECT_EQ(Xpath(path, QStringLiteral("string(/Project/ActiveLang/@value)")), QStringLiteral("chs"));
  EXPECT_EQ(Xpath(path, QStringLiteral("string(/Project/SearchUrl/@value)")), QStringLiteral("4"));
  EXPECT_EQ(Xpath(path, QStringLiteral("string(/Project/SearchKeys/@value)")), QStringLiteral("a&b<c>\"d'e 中文"));
  EXPECT_EQ(Xpath(path, QStringLiteral("string(/Project/Comment/WebSite/@value)")),
            QStringLiteral("http://example.com/?q=1&r=\"2\""));
  EXPECT_EQ(Xpath(path, QStringLiteral("string(/Project/Comment/Desc2)")), QStringLiteral("one\n\nthree ]]> end"));
  // An empty memo is written as an element with no child nodes at all, not even an empty text
  // node.
  EXPECT_EQ(Xpath(path, QStringLiteral("count(/Project/Comment/Desc1/node())")), QStringLiteral("0"));
  // The password attribute holds a sealed value, which IsSealed recognises by its prefix.
  const QString sealed = Xpath(path, QStringLiteral("string(/Project/Comment/Password/@value)"));
  EXPECT_TRUE(TPasswordVault::IsSealed(sealed)) << sealed.toStdString();
}

TEST_F(ProjectWindowTest, ClearTextPasswordLoadsAndIsSealedByTheNextSave) {
  Open(Fixture("full.vxp"));
  // full.vxp holds its password in clear text, and it loads as written.
  EXPECT_EQ(Find<QLineEdit>(*w, "edtPass")->text(), QStringLiteral("clear&<\"pw"));
  const QString path = dir.filePath(QStringLiteral("resealed.vxp"));
  // The next save seals the password, so its clear ending no longer appears in the file. Opening
  // that file gives back the same text without any message.
  Save(path);
  EXPECT_FALSE(ReadFile(path).contains("pw\""));
  Find<QLineEdit>(*w, "edtPass")->clear();
  Open(path);
  EXPECT_EQ(Find<QLineEdit>(*w, "edtPass")->text(), QStringLiteral("clear&<\"pw"));
  EXPECT_TRUE(w->dialogs.messages.empty());
}

TEST_F(ProjectWindowTest, PasswordThatCannotBeOpenedLoadsEmptyAndTheUserIsTold) {
  Show(*w, kTricky);
  const QString path = dir.filePath(QStringLiteral("other-account.vxp"));
  Save(path);
  // Another account's key: this one's key file holds a different key.
  WriteFile(TPasswordVault::DefaultKeyFile(), QByteArray(32, '\x5a'));
  Show(*w, kOld);
  Open(path);
  // Every other field still loads; only the password box is left empty, and a warning naming 登录口令
  // tells the user.
  EXPECT_EQ(Shown(*w), With(kTricky, {{"edtPass", ""}}));
  ASSERT_EQ(w->dialogs.messages.size(), 1u);
  EXPECT_EQ(w->dialogs.messages[0].icon, QMessageBox::Warning);
  EXPECT_TRUE(w->dialogs.messages[0].text.contains(QStringLiteral("登录口令")));
  // A key file that others can read is not used, and the message says why.
  ASSERT_TRUE(
      QFile::setPermissions(TPasswordVault::DefaultKeyFile(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
  w->dialogs.messages.clear();
  Open(path);
  ASSERT_EQ(w->dialogs.messages.size(), 1u);
  EXPECT_TRUE(w->dialogs.messages[0].text.contains(QStringLiteral("不使用它")));
  // The key file is removed so that no later test finds this foreign key or these permissions.
  QFile::remove(TPasswordVault::DefaultKeyFile());
}

TEST_F(ProjectWindowTest, ExtensionIsCompletedByAPlainCaseSensitiveSearch) {
  // A folder named dir.vxp lets "dir.vxp/proj" be saved inside it with no extension added.
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("dir.vxp")));
  const struct {
    const char* typed;
    const char* written;
  } cases[] = {{"proj", "proj.vxp"},
               {"proj.vxp", "proj.vxp"},
               {"proj.VXP", "proj.VXP.vxp"},
               {"dir.vxp/proj", "dir.vxp/proj"},
               {"a.vxpx", "a.vxpx"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Save(dir.filePath(QString::fromLatin1(c.typed)));
    EXPECT_TRUE(QFile::exists(dir.filePath(QString::fromLatin1(c.written))));
  }
  EXPECT_TRUE(w->dialogs.messages.empty());
  // Only files in the top folder are listed: the dir.vxp folder and the file saved inside it are
  // not, and each file name appears once.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
            (QStringList{QStringLiteral("a.vxpx"), QStringLiteral("proj.VXP.vxp"), QStringLiteral("proj.vxp")}));
}

TEST_F(ProjectWindowTest, DialogsShowTheirTitlesFiltersAndProposedNames) {
  // Four dialogs are produced in this order: save with a name, save cancelled, open, open
  // cancelled.
  Save(dir.filePath(QStringLiteral("first")));
  w->dialogs.AnswerNextFile(std::nullopt);
  Find<QPushButton>(*w, "btnSave")->click();
  Open(dir.filePath(QStringLiteral("first.vxp")));
  w->dialogs.AnswerNextFile(std::nullopt);
  Find<QPushButton>(*w, "btnOpen")->click();
  const QString filter = QStringLiteral("Vantrel搜索项目(*.vxp)|*.vxp");
  ASSERT_EQ(w->dialogs.fileDialogs.size(), 4u);
  const TFileDialogRequest expected[] = {
      {QStringLiteral("保存 - Vantrel搜索项目"), filter, QString(), {}},
      {QStringLiteral("保存 - Vantrel搜索项目"), filter, dir.filePath(QStringLiteral("first")), {}},
      {QStringLiteral("打开 - Vantrel搜索项目"), filter, QString(), {}},
      {QStringLiteral("打开 - Vantrel搜索项目"), filter, QString(), {}}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(w->dialogs.fileDialogs[i].title, expected[i].title);
    EXPECT_EQ(w->dialogs.fileDialogs[i].filter, expected[i].filter);
    EXPECT_EQ(w->dialogs.fileDialogs[i].fileName, expected[i].fileName) << i;
  }
}

// --- New ------------------------------------------------------------------------

TEST_F(ProjectWindowTest, NewSetsTheDefaultsAndKeepsFiveBoxes) {
  Show(*w, kTricky);
  // A result cell is set so the test can show that New keeps the table.
  w->resultTable->SetCell(5, 1, "http://kept");
  // The texts shown were never saved: New asks before emptying them.
  w->dialogs.AnswerNextMessage(QMessageBox::Yes);
  Find<QPushButton>(*w, "btnNew")->click();
  // Eleven controls return to their defaults. Vendor, password, website, mail and QQ keep the
  // texts shown, and nothing is selected in cbbUrl.
  EXPECT_EQ(Shown(*w), With(kTricky, {{"cbbUrl", "-1"},
                                      {"edtKeys", ""},
                                      {"edtFreq", "3"},
                                      {"edtPage", "1"},
                                      {"edtTitle", "Vantrel工作室"},
                                      {"edtUser", "Lumako"},
                                      {"edtWait", "500"},
                                      {"edtPageCount", "50"},
                                      {"mmoContent", ""},
                                      {"mmoDesc1", ""},
                                      {"mmoDesc2", ""}}));
  EXPECT_EQ(w->resultTable->Cell(5, 1), "http://kept");
  ASSERT_EQ(w->dialogs.messages.size(), 1u);
  EXPECT_EQ(w->dialogs.messages[0].icon, QMessageBox::Question);
  // One question, about texts not yet saved, comes before emptying them.
  EXPECT_TRUE(w->dialogs.messages[0].text.contains(QStringLiteral("尚未保存")));
}

TEST_F(ProjectWindowTest, NewAsksOnlyForUnsavedTextsAndNoKeepsThem) {
  // Texts just saved: no question.
  QTest::keyClicks(Find<QPlainTextEdit>(*w, "mmoContent"), QStringLiteral("saved"));
  Save(Path("p"));
  Find<QPushButton>(*w, "btnNew")->click();
  EXPECT_TRUE(w->dialogs.messages.empty());
  // A typed text: No keeps everything as it is.
  QTest::keyClicks(Find<QPlainTextEdit>(*w, "mmoDesc1"), QStringLiteral("typed"));
  Type(Find<QLineEdit>(*w, "edtKeys"), "k");
  // No leaves every control as it was, including the keyword that was not part of the question.
  w->dialogs.AnswerNextMessage(QMessageBox::No);
  Find<QPushButton>(*w, "btnNew")->click();
  ASSERT_EQ(w->dialogs.messages.size(), 1u);
  EXPECT_EQ(Find<QPlainTextEdit>(*w, "mmoDesc1")->toPlainText(), QStringLiteral("typed"));
  EXPECT_EQ(Find<QLineEdit>(*w, "edtKeys")->text(), QStringLiteral("k"));
  // After New, its own default texts are nothing to lose.
  w->dialogs.AnswerNextMessage(QMessageBox::Yes);
  Find<QPushButton>(*w, "btnNew")->click();
  // After New, its own default texts do not count as unsaved prepared texts.
  EXPECT_FALSE(w->project->PreparedTextsModified());
}

// --- the edited flags and the close question -------------------------------------

struct FlagCase {
  const char* name;
  // steps gets the fixture, for Save, Open and Path, and the window. asks is whether the later
  // close should show the question.
  std::function<void(ProjectWindowTest&, TFormMain&)> steps;
  bool asks;
};

class FlagTest : public ProjectWindowTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(FlagTest, CloseAsksOnlyWhileTheProjectIsModified) {
  // Steps run first, then CloseAsks closes with Cancel queued and checks the wording of any
  // question shown.
  GetParam().steps(*this, *w);
  EXPECT_EQ(CloseAsks(), GetParam().asks);
}

using T = ProjectWindowTest;

INSTANTIATE_TEST_SUITE_P(
    Steps, FlagTest,
    ::testing::Values(FlagCase{"Untouched", [](T&, TFormMain&) {}, false},
                      FlagCase{"TitleContentAndIntervalEdits",
                               [](T&, TFormMain& w) {
                                 T::Type(Find<QLineEdit>(w, "edtTitle"), "t");
                                 QTest::keyClicks(Find<QPlainTextEdit>(w, "mmoContent"), QStringLiteral("text"));
                                 T::Type(Find<QLineEdit>(w, "edtWait"), "9");
                               },
                               true},
                      FlagCase{"KeywordTyped", [](T&, TFormMain& w) { T::Type(Find<QLineEdit>(w, "edtKeys"), "k"); },
                               true},
                      FlagCase{"FrequencyRetypedWithItsOwnText",
                               [](T&, TFormMain& w) { T::Type(Find<QLineEdit>(w, "edtFreq"), "3"); }, true},
                      FlagCase{"KeywordTypedThenSaved",
                               [](T& t, TFormMain& w) {
                                 T::Type(Find<QLineEdit>(w, "edtKeys"), "k");
                                 t.Save(t.Path("saved"));
                               },
                               false},
                      FlagCase{"KeywordTypedThenSaveCancelled",
                               [](T&, TFormMain& w) {
                                 T::Type(Find<QLineEdit>(w, "edtKeys"), "k");
                                 // A cancelled save dialog writes nothing, so the typed keyword
                                 // still counts as unsaved.
                                 w.dialogs.AnswerNextFile(std::nullopt);
                                 Find<QPushButton>(w, "btnSave")->click();
                               },
                               true},
                      FlagCase{"KeywordTypedThenSaveFailed",
                               [](T& t, TFormMain& w) {
                                 T::Type(Find<QLineEdit>(w, "edtKeys"), "k");
                                 // There is no such folder, so the save fails and the edit stays
                                 // flagged.
                                 t.Save(t.Path("missing/folder/p"));
                               },
                               true},
                      FlagCase{"KeywordTypedThenNew",
                               [](T&, TFormMain& w) {
                                 T::Type(Find<QLineEdit>(w, "edtKeys"), "k");
                                 Find<QPushButton>(w, "btnNew")->click();
                               },
                               false},
                      FlagCase{"KeywordTypedAndDeletedThenNew",
                               [](T&, TFormMain& w) {
                                 T::Type(Find<QLineEdit>(w, "edtKeys"), "k");
                                 QTest::keyClick(Find<QLineEdit>(w, "edtKeys"), Qt::Key_Backspace);
                                 // Typing and then deleting the keyword before New leaves nothing
                                 // to ask about on close.
                                 Find<QPushButton>(w, "btnNew")->click();
                               },
                               false},
                      FlagCase{"StartPage7ThenNew",
                               [](T&, TFormMain& w) {
                                 T::Type(Find<QLineEdit>(w, "edtPage"), "7");
                                 Find<QPushButton>(w, "btnNew")->click();
                               },
                               false},
                      FlagCase{"StartPage7AndBackTo1ThenNew",
                               [](T&, TFormMain& w) {
                                 T::Type(Find<QLineEdit>(w, "edtPage"), "7");
                                 // The expectations differ from StartPage7ThenNew: with page 1
                                 // typed back after 7, the close after New is expected to ask.
                                 T::Type(Find<QLineEdit>(w, "edtPage"), "1");
                                 Find<QPushButton>(w, "btnNew")->click();
                               },
                               true},
                      FlagCase{"FrequencyChangedThenOpenWithAnotherValue",
                               [](T& t, TFormMain& w) {
                                 T::Type(Find<QLineEdit>(w, "edtFreq"), "9");
                                 // Opening a file with another frequency clears the flag; with the
                                 // same value, in the next case, the close still asks.
                                 t.Open(Fixture("full.vxp"));
                               },
                               false},
                      FlagCase{"FrequencyChangedThenOpenWithTheSameValue",
                               [](T& t, TFormMain& w) {
                                 T::Type(Find<QLineEdit>(w, "edtFreq"), "5");  // full.vxp holds 5
                                 t.Open(Fixture("full.vxp"));
                               },
                               true},
                      FlagCase{"FrequencyChangedThenOpenFailsBeforeIt",
                               [](T& t, TFormMain& w) {
                                 T::Type(Find<QLineEdit>(w, "edtFreq"), "9");
                                 // This file fails at SearchUrl, before the frequency is read, so
                                 // the typed change stays flagged.
                                 t.Open(Fixture("lower_case_name.vxp"));
                               },
                               true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProjectWindowTest, CloseQuestionCancelKeepsTheWindowDiscardClosesItNeitherSaves) {
  Type(Find<QLineEdit>(*w, "edtKeys"), "k");
  // Cancel keeps the window open and visible. Discard then closes it. Two questions were shown, no
  // file dialog opened and nothing was written to the folder.
  w->dialogs.AnswerNextMessage(QMessageBox::Cancel);
  EXPECT_FALSE(w->close());
  EXPECT_TRUE(w->isVisible());
  w->dialogs.AnswerNextMessage(QMessageBox::Discard);
  EXPECT_TRUE(w->close());
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(w->dialogs.messages.size(), 2u);
  EXPECT_TRUE(w->dialogs.fileDialogs.empty());
  EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(ProjectWindowTest, CloseQuestionOffersSaveDiscardCancelWithCancelTheDefault) {
  Type(Find<QLineEdit>(*w, "edtKeys"), "k");
  EXPECT_TRUE(CloseAsks());
  const TShownMessage& asked = w->dialogs.messages.back();
  // Exactly these three buttons, with Cancel as the default, so pressing Enter does not discard.
  EXPECT_EQ(asked.buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
  EXPECT_EQ(asked.defaultButton, QMessageBox::Cancel);
}

TEST_F(ProjectWindowTest, EscAtTheRealCloseQuestionKeepsTheWindowAndTheEdits) {
  // boxCloser is stopped so the escaper below is what acts on the real modal message box.
  boxCloser.stop();
  Type(Find<QLineEdit>(*w, "edtKeys"), "typed");
  QMessageBox* seen = nullptr;
  QString saveText, discardText;
  QTimer escaper;
  // Every 10 ms the timer looks for an active modal QMessageBox. Once one is showing, the timer
  // runs inside that box's event loop, records two button texts, and presses Escape.
  QObject::connect(&escaper, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    seen = box;
    saveText = box->button(QMessageBox::Save)->text();
    discardText = box->button(QMessageBox::Discard)->text();
    QTest::keyClick(box, Qt::Key_Escape);
  });
  escaper.start(10);
  EXPECT_FALSE(w->close());
  escaper.stop();
  EXPECT_TRUE(seen);
  EXPECT_EQ(saveText, QStringLiteral("保存(&S)"));
  EXPECT_EQ(discardText, QStringLiteral("不保存(&N)"));
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(Find<QLineEdit>(*w, "edtKeys")->text(), QStringLiteral("typed"));
  // Escape keeps the window, the typed text and the modified state.
  EXPECT_TRUE(w->ProjectModified());
}

TEST_F(ProjectWindowTest, SaveAtTheCloseQuestionWritesTheFileThenCloses) {
  // A project without a file: 保存 asks for a name; cancelling that keeps
  // the window.
  Type(Find<QLineEdit>(*w, "edtKeys"), "first");
  // Save at the question opens a name dialog because the project has no file yet; cancelling that
  // dialog keeps the window open.
  w->dialogs.AnswerNextMessage(QMessageBox::Save);
  w->dialogs.AnswerNextFile(std::nullopt);
  EXPECT_FALSE(w->close());
  EXPECT_TRUE(w->isVisible());
  w->dialogs.AnswerNextMessage(QMessageBox::Save);
  w->dialogs.AnswerNextFile(Path("named"));
  // With a name given, the file is written as named.vxp and the window closes.
  EXPECT_TRUE(w->close());
  EXPECT_TRUE(ReadFile(Path("named.vxp")).contains("first"));

  // A project with its file: 保存 writes it without asking for a name.
  w->show();
  Type(Find<QLineEdit>(*w, "edtKeys"), "second");
  // The batch keyword memo must be saved along with the keyword box.
  Find<QPlainTextEdit>(*w, "mmoBatchKeys")->insertPlainText(QStringLiteral("批量词"));
  const std::size_t dialogsBefore = w->dialogs.fileDialogs.size();
  w->dialogs.AnswerNextMessage(QMessageBox::Save);
  EXPECT_TRUE(w->close());
  // The project now has its file, so no further file dialog is opened.
  EXPECT_EQ(w->dialogs.fileDialogs.size(), dialogsBefore);
  const QByteArray saved = ReadFile(Path("named.vxp"));
  EXPECT_TRUE(saved.contains("second"));
  EXPECT_TRUE(saved.contains("批量词"));
}

TEST_F(ProjectWindowTest, EditsOfTheBatchTheServiceAndTheConnectionsAreAskedAbout) {
  const std::pair<const char*, std::function<void(TFormMain&)>> edits[] = {
      {"batch keywords",
       [](TFormMain& f) { Find<QPlainTextEdit>(f, "mmoBatchKeys")->insertPlainText(QStringLiteral("词")); }},
      {"service tick",
       [](TFormMain& f) { Find<QListWidget>(f, "lstBatchSites")->item(1)->setCheckState(Qt::Checked); }},
      {"connections", [](TFormMain& f) { Find<QSpinBox>(f, "spnConnections")->setValue(4); }},
      {"keep connections", [](TFormMain& f) { Find<QCheckBox>(f, "chkKeepConnections")->setChecked(true); }},
      {"service", [](TFormMain& f) { Find<QComboBox>(f, "cbbUrl")->setCurrentIndex(2); }},
  };
  int n = 0;
  for (const auto& [name, edit] : edits) {
    SCOPED_TRACE(name);
    // Each round first saves to a new name, p1.vxp to p5.vxp, so the close question starts from a
    // saved state.
    Save(Path(("p" + std::to_string(++n)).c_str()));
    EXPECT_FALSE(CloseAsks());
    // The close just before succeeded, so the window is shown again before the edit.
    w->show();
    edit(*w);
    EXPECT_TRUE(CloseAsks());
    // For each of these five edits the question text is expected to name 批量关键字.
    EXPECT_TRUE(w->dialogs.messages.back().text.contains(QStringLiteral("批量关键字")));
  }
}

TEST_F(ProjectWindowTest, TitleShowsTheFileNameAndAChangedMark) {
  auto settled = [&] {
    // Pending events are processed first so that title and modified-mark updates queued by the
    // edits are applied before reading.
    QCoreApplication::processEvents();
    return std::pair(w->windowTitle(), w->isWindowModified());
  };
  // "[*]" is Qt's placeholder for the modified mark. Before a save the title holds only the
  // program name.
  EXPECT_EQ(settled(), std::pair(QStringLiteral("Vantrel信息搜索[*]"), false));
  Type(Find<QLineEdit>(*w, "edtKeys"), "k");
  EXPECT_EQ(settled(), std::pair(QStringLiteral("Vantrel信息搜索[*]"), true));
  Save(Path("titled"));
  EXPECT_EQ(settled(), std::pair(QStringLiteral("titled.vxp[*] - Vantrel信息搜索"), false));
  Find<QListWidget>(*w, "lstBatchSites")->item(0)->setCheckState(Qt::Checked);
  EXPECT_EQ(settled(), std::pair(QStringLiteral("titled.vxp[*] - Vantrel信息搜索"), true));
  // Unticking the service again, after it was ticked, clears the modified mark.
  Find<QListWidget>(*w, "lstBatchSites")->item(0)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(settled().second, false);
  w->dialogs.AnswerNextMessage(QMessageBox::Yes);
  Find<QPushButton>(*w, "btnNew")->click();
  EXPECT_EQ(settled().first, QStringLiteral("Vantrel信息搜索[*]"));
}

// --- failed saves ----------------------------------------------------------------

TEST_F(ProjectWindowTest, SaveIntoAMissingFolderShowsTheReason) {
  Type(Find<QLineEdit>(*w, "edtKeys"), "k");
  Save(dir.filePath(QStringLiteral("missing/p.vxp")));
  ASSERT_EQ(w->dialogs.messages.size(), 1u);
  EXPECT_EQ(w->dialogs.messages[0].icon, QMessageBox::Critical);
  EXPECT_TRUE(w->dialogs.messages[0].text.contains(QStringLiteral("missing/p.vxp")));
  EXPECT_TRUE(w->ProjectModified());
}

TEST_F(ProjectWindowTest, SaveThatFailsWhileWritingKeepsTheEarlierFileWhole) {
  const QString path = dir.filePath(QStringLiteral("kept.vxp"));
  Save(path);
  const QByteArray earlier = ReadFile(path);
  Type(Find<QLineEdit>(*w, "edtKeys"), "k");
  // 64 KiB of content makes the project file larger than the 16 KiB limit set next.
  Find<QPlainTextEdit>(*w, "mmoContent")->setPlainText(QString(64 * 1024, QLatin1Char('x')));
  {
    // The limit lasts only for this block, so only this one Save runs under it.
    TFileSizeLimit limit(16 * 1024);
    Save(path);
  }
  ASSERT_EQ(w->dialogs.messages.size(), 1u);
  EXPECT_EQ(w->dialogs.messages[0].icon, QMessageBox::Critical);
  // The earlier file stays byte for byte, the project stays modified, and no other file is left in
  // the folder.
  EXPECT_EQ(ReadFile(path), earlier);
  EXPECT_TRUE(w->ProjectModified());
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("kept.vxp")});
}

}  // namespace

TEST_F(ProjectWindowTest, HarvestSettingsAreOptionalElementsAndOlderFilesLoadWithTheDefaults) {
  Show(*w, kTricky);
  const QString plain = dir.filePath(QStringLiteral("plain.vxp"));
  Save(plain);
  // With the defaults the file holds none of the optional elements.
  for (const char* name : {"Connections", "KeepConnections", "BatchKeys", "BatchSites", "BatchResume", "BatchRows"})
    EXPECT_EQ(Xpath(plain, QStringLiteral("count(/Project/%1)").arg(QLatin1String(name))), QStringLiteral("0")) << name;

  Find<QSpinBox>(*w, "spnConnections")->setValue(8);
  Find<QCheckBox>(*w, "chkKeepConnections")->setChecked(true);
  const QString tuned = dir.filePath(QStringLiteral("tuned.vxp"));
  Save(tuned);
  EXPECT_EQ(Xpath(tuned, QStringLiteral("string(/Project/Connections/@value)")), QStringLiteral("8"));
  EXPECT_EQ(Xpath(tuned, QStringLiteral("string(/Project/KeepConnections/@value)")), QStringLiteral("1"));

  Open(plain);
  // A file without the elements loads with the defaults: one connection and no keeping.
  EXPECT_EQ(Find<QSpinBox>(*w, "spnConnections")->value(), 1);
  EXPECT_FALSE(Find<QCheckBox>(*w, "chkKeepConnections")->isChecked());
  Open(tuned);
  EXPECT_EQ(Find<QSpinBox>(*w, "spnConnections")->value(), 8);
  EXPECT_TRUE(Find<QCheckBox>(*w, "chkKeepConnections")->isChecked());
  // The sixteen prepared fields load unchanged beside the harvest settings.
  EXPECT_EQ(Shown(*w), kTricky);
  EXPECT_TRUE(w->dialogs.messages.empty());
}

// --- the whole table, the replace questions ----------------------------------------

namespace {

// A batch row as the window adds it: the row and its origin.
void AddBatchRow(TFormMain& w, const std::string& address, const std::string& keyword, int32_t site) {
  // The Result notice records the row's origin, meaning its keyword and site code, in the harvest
  // state. Its row index is RowCount() taken before the append, which is the index the new row
  // will get.
  TSearchNotice notice{TSearchNotice::Kind::Result, w.resultTable->RowCount(), address};
  notice.keyword = keyword;
  notice.siteCode = site;
  w.Harvest().Result(notice);
  w.resultTable->AppendRow();
  w.resultTable->SetCell(kAddressColumn, w.resultTable->RowCount() - 1, address);
}

// Stops the batch in the memo at keyword `keyword`, as a Stop would.
void StopBatchAt(TFormMain& w, size_t keyword) {
  // A stopped Finished notice after NewBatch(1129) leaves a batch that can be resumed at keyword
  // `keyword`, page 2.
  w.Harvest().NewBatch(1129);
  TSearchNotice end{TSearchNotice::Kind::Finished, 0, {}};
  end.stopped = true;
  end.resumeKeyword = keyword;
  end.resumePage = 2;
  w.Harvest().Position(end);
}

}  // namespace

TEST_F(ProjectWindowTest, WholeTableComesBackWithCollectedCellsInImportedAndBatchRows) {
  // Imported rows, then batch rows, then contact cells collected into both.
  const QString list = Path("list.txt");
  // Two '$'-separated lines ending in CR LF. The second has its first three fields empty.
  WriteFile(list, "m1$t1$公司$http://imported.cn/1\r\n$$$http://imported.cn/2\r\n");
  w->dialogs.AnswerNextFile(list);
  Find<QPushButton>(*w, "btnImport")->click();
  // Waits for the import's work on the table before rows are added behind it.
  test::WaitForTableWork(*w);
  // Export is possible once the import is in, before any search.
  EXPECT_TRUE(Find<QPushButton>(*w, "btnResult")->isEnabled());
  AddBatchRow(*w, "http://batch.cn/1", "关键字", 1128);
  AddBatchRow(*w, "http://batch.cn/2", "kw", 1129);
  // Keywords outside code page 936, which it would make the same "??", and
  // no batch list in the memo that could give them back.
  AddBatchRow(*w, "http://batch.cn/3", "한국", 1128);
  AddBatchRow(*w, "http://batch.cn/4", "조선", 1128);
  w->resultTable->SetCell(3, 2, QStringToLocal(QStringLiteral("010-1234 转 5")));
  w->resultTable->SetCell(2, 3, "mail@batch.cn");
  w->resultTable->SetCell(9, 4, "13900000000");
  // After the rows are marked unexported, the save must clear that mark.
  w->resultTable->MarkUnexported(true);
  const TResultRows table = w->resultTable->Rows();
  const QString origin = w->Harvest().OriginText("http://batch.cn/1");
  ASSERT_FALSE(origin.isEmpty());
  Save(Path("whole.vxp"));
  // Saved, the rows are nothing the close question asks about any more.
  EXPECT_FALSE(w->resultTable->HasUnexportedRows());

  // A second window loads the file, so rows and origins come only from what was written.
  TFormMain other;
  other.LoadProject(Path("whole.vxp"));
  EXPECT_EQ(other.resultTable->Rows(), table);
  EXPECT_EQ(other.Harvest().OriginText("http://batch.cn/1"), origin);
  EXPECT_EQ(other.Harvest().OriginText("http://batch.cn/2"), w->Harvest().OriginText("http://batch.cn/2"));
  EXPECT_TRUE(other.Harvest().OriginText("http://batch.cn/3").contains(QStringLiteral("关键字: 한국 ")));
  EXPECT_TRUE(other.Harvest().OriginText("http://batch.cn/4").contains(QStringLiteral("关键字: 조선 ")));
  // Imported rows have no origin and must not get one on load.
  EXPECT_TRUE(other.Harvest().OriginText("http://imported.cn/1").isEmpty());
  EXPECT_TRUE(Find<QPushButton>(other, "btnResult")->isEnabled());
}

TEST_F(ProjectWindowTest, LargeBatchOfKeywordsAndRowsSavedThroughTheWindowOpensAgain) {
  QStringList keys;
  for (int i = 0; i < 5000; ++i) keys << QStringLiteral("关键字%1").arg(i);
  Find<QPlainTextEdit>(*w, "mmoBatchKeys")->setPlainText(keys.join(QLatin1Char('\n')));
  Find<QListWidget>(*w, "lstBatchSites")->item(2)->setCheckState(Qt::Checked);
  StopBatchAt(*w, 4321);
  ASSERT_TRUE(Find<QPushButton>(*w, "btnResume")->isEnabled());
  w->resultTable->SetRowCount(1);
  // keys[i / 5] gives every keyword five rows; the last row, 24999, has keyword 4999.
  for (int i = 0; i < 25000; ++i)
    AddBatchRow(*w, "http://batch.cn/" + std::to_string(i), keys[i / 5].toStdString(), 1129);
  Save(Path("large.vxp"));
  ASSERT_TRUE(w->dialogs.messages.empty()) << w->dialogs.messages.front().text.toStdString();

  TFormMain other;
  other.LoadProject(Path("large.vxp"));
  EXPECT_EQ(Find<QPlainTextEdit>(other, "mmoBatchKeys")->toPlainText(), keys.join(QLatin1Char('\n')));
  EXPECT_EQ(Find<QListWidget>(other, "lstBatchSites")->item(2)->checkState(), Qt::Checked);
  EXPECT_EQ(other.resultTable->Rows(), w->resultTable->Rows());
  EXPECT_EQ(other.Harvest().OriginText("http://batch.cn/24999"), w->Harvest().OriginText("http://batch.cn/24999"));
  // The stopped batch goes on where it stopped, with the rows found so far.
  ASSERT_TRUE(Find<QPushButton>(other, "btnResume")->isEnabled());
  // ResumeBatch is built from the loaded window's table and harvest state. It must keep all 5000
  // keywords and resume at keyword 4321, page 2.
  const TSearchBatch resumed = other.Harvest().ResumeBatch(*other.resultTable);
  EXPECT_EQ(resumed.Keywords.size(), 5000u);
  EXPECT_EQ(resumed.ResumeKeyword, 4321u);
  EXPECT_EQ(resumed.ResumePage, 2);
  EXPECT_EQ(resumed.Found, 25000);
}

TEST_F(ProjectWindowTest, SaveAndExportAskBeforeReplacingAFile) {
  const QString path = Path("kept.vxp");
  Save(path);
  const QByteArray earlier = ReadFile(path);
  Type(Find<QLineEdit>(*w, "edtKeys"), "changed");
  // No: nothing is written, the project stays modified.
  w->dialogs.AnswerNextFile(path);
  // No to the replace question writes nothing and leaves the project modified. Yes then replaces
  // the file and clears the flag.
  w->dialogs.AnswerNextMessage(QMessageBox::No);
  Find<QPushButton>(*w, "btnSave")->click();
  ASSERT_EQ(w->dialogs.messages.size(), 1u);
  EXPECT_EQ(w->dialogs.messages[0].text, QStringLiteral("文件 \"kept.vxp\" 已经存在。\n要替换它吗?"));
  EXPECT_EQ(w->dialogs.messages[0].icon, QMessageBox::Question);
  EXPECT_EQ(ReadFile(path), earlier);
  EXPECT_TRUE(w->ProjectModified());
  // Yes: replaced.
  w->dialogs.AnswerNextFile(path);
  w->dialogs.AnswerNextMessage(QMessageBox::Yes);
  Find<QPushButton>(*w, "btnSave")->click();
  EXPECT_NE(ReadFile(path), earlier);
  EXPECT_FALSE(w->ProjectModified());

  // The export asks for the name it writes, ".txt" added.
  WriteFile(Path("list.txt"), "earlier");
  w->resultTable->SetCell(kAddressColumn, 1, "http://a.cn/");
  w->dialogs.messages.clear();
  // The export is answered with "list". Its replace question names "list.txt", so the check
  // concerns the file it would write, and No keeps "earlier".
  w->dialogs.AnswerNextFile(Path("list"));
  w->dialogs.AnswerNextMessage(QMessageBox::No);
  // The export command is called directly rather than through a click.
  w->btnResultClick();
  ASSERT_EQ(w->dialogs.messages.size(), 1u);
  EXPECT_EQ(w->dialogs.messages[0].text, QStringLiteral("文件 \"list.txt\" 已经存在。\n要替换它吗?"));
  EXPECT_EQ(ReadFile(Path("list.txt")), "earlier");
}

TEST_F(ProjectWindowTest, SavingAProjectAnotherWindowChangedAsksFirst) {
  const QString path = Path("shared.vxp");
  Type(Find<QLineEdit>(*w, "edtKeys"), "first");
  Save(path);
  // Another window opens the project, runs its work and saves.
  TFormMain other;
  // The other window loads and saves the same file, so it is no longer what this window last
  // wrote.
  other.LoadProject(path);
  Find<QLineEdit>(other, "edtPage")->setText(QStringLiteral("9"));
  other.SaveProject(path);
  const QByteArray theirs = ReadFile(path);

  // Cancel: nothing written.
  Type(Find<QLineEdit>(*w, "edtKeys"), "second");
  w->dialogs.AnswerNextFile(path);
  w->dialogs.AnswerNextMessage(QMessageBox::Cancel);
  Find<QPushButton>(*w, "btnSave")->click();
  ASSERT_EQ(w->dialogs.messages.size(), 1u);
  // This question differs from the ordinary replace question: it says the file was changed
  // elsewhere, offers 另存为, and Cancel writes nothing.
  EXPECT_TRUE(w->dialogs.messages[0].text.contains(QStringLiteral("已被修改")))
      << w->dialogs.messages[0].text.toStdString();
  EXPECT_TRUE(w->dialogs.messages[0].text.contains(QStringLiteral("另存为")));
  EXPECT_EQ(ReadFile(path), theirs);
  EXPECT_TRUE(w->ProjectModified());

  // No: another name is asked for; the other window's file stays.
  w->dialogs.AnswerNextFile(path);
  w->dialogs.AnswerNextMessage(QMessageBox::No);
  // No asks for another name through a save dialog; mine.vxp gets this window's keyword, and
  // shared.vxp keeps the other window's bytes.
  w->dialogs.AnswerNextFile(Path("mine.vxp"));
  Find<QPushButton>(*w, "btnSave")->click();
  EXPECT_EQ(ReadFile(path), theirs);
  EXPECT_EQ(w->dialogs.fileDialogs.back().title, QStringLiteral("保存 - Vantrel搜索项目"));
  TFormMain check;
  check.LoadProject(Path("mine.vxp"));
  EXPECT_EQ(Find<QLineEdit>(check, "edtKeys")->text(), QStringLiteral("second"));

  // That file is no longer the one this window saved last: the ordinary
  // question.
  w->dialogs.messages.clear();
  w->dialogs.AnswerNextFile(path);
  w->dialogs.AnswerNextMessage(QMessageBox::Yes);
  Find<QPushButton>(*w, "btnSave")->click();
  ASSERT_EQ(w->dialogs.messages.size(), 1u);
  EXPECT_TRUE(w->dialogs.messages[0].text.contains(QStringLiteral("要替换它吗")));
  check.LoadProject(path);
  EXPECT_EQ(Find<QLineEdit>(check, "edtKeys")->text(), QStringLiteral("second"));

  // Yes to the changed-file question replaces it.
  other.SaveProject(path);
  w->dialogs.messages.clear();
  w->dialogs.AnswerNextFile(path);
  w->dialogs.AnswerNextMessage(QMessageBox::Yes);
  Find<QPushButton>(*w, "btnSave")->click();
  ASSERT_EQ(w->dialogs.messages.size(), 1u);
  EXPECT_TRUE(w->dialogs.messages[0].text.contains(QStringLiteral("已被修改")));
  check.LoadProject(path);
  EXPECT_EQ(Find<QLineEdit>(check, "edtKeys")->text(), QStringLiteral("second"));
}

// The prepared texts as one value: each text shows in the box of its name
// and comes back unchanged (memos with CR LF, every character as typed).
TEST(PreparedTextsBox, ShowsEachTextInItsBoxAndGivesItBack) {
  // The box is built without a parent and without the main window.
  TPreparedTextsBox box(nullptr);
  const TPreparedTexts texts{.Vendor = "vendor",
                             .Username = "user",
                             .Password = "pass",
                             .Subject = "subject",
                             .Content = "content\r\n\u00a0second line",
                             .WebSite = "web",
                             .Mail = "mail",
                             .QQ = "qq",
                             .Desc1 = "desc 1\r\n",
                             .Desc2 = "desc 2"};
  box.SetTexts(texts);
  // Texts() gives back exactly the value set, CR LF included, even though the memos show line
  // breaks as "\n".
  EXPECT_EQ(box.Texts(), texts);
  const std::pair<const char*, QString> lines[] = {{"edtVendor", "vendor"}, {"edtUser", "user"}, {"edtPass", "pass"},
                                                   {"edtTitle", "subject"}, {"edtWeb", "web"},   {"edtMail", "mail"},
                                                   {"edtQQ", "qq"}};
  for (const auto& [name, text] : lines) EXPECT_EQ(Find<QLineEdit>(box, name)->text(), text) << name;
  EXPECT_EQ(Find<QPlainTextEdit>(box, "mmoContent")->toPlainText(), "content\n second line");
  EXPECT_EQ(Find<QPlainTextEdit>(box, "mmoDesc1")->toPlainText(), "desc 1\n");
  EXPECT_EQ(Find<QPlainTextEdit>(box, "mmoDesc2")->toPlainText(), "desc 2");
}

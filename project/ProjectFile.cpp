#include "project/ProjectFile.h"

#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <array>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "base/Text.h"
#include "common/FileAccess.h"
#include "search/CodePage.h"
#include "search/SearchDefaults.h"

namespace vantrel {

namespace {

// One element of a loaded document, as far down as the fields go: the root,
// its children, and their children (the fields under Comment). Deeper
// elements, and the elements of the lists, are not kept.
struct TXmlElement {
  QString name;
  QXmlStreamAttributes attributes;
  std::vector<std::unique_ptr<TXmlElement>> elements;
  QString text;          // the character children, while there is nothing else
  bool onlyText = true;  // no child element, CDATA section, comment or instruction
};

// Levels of the tree that are kept: root (1), top fields (2), Comment fields (3).
constexpr int kKeptLevels = 3;

// The list elements under the root, whose children are read as they come
// instead of being kept.
const QString kBatchKeyList = QStringLiteral("BatchKeyList");
const QString kBatchRun = QStringLiteral("BatchRun");
const QString kResultTable = QStringLiteral("ResultTable");
const QString kOldBatchRows = QStringLiteral("BatchRows");
const QString kKey = QStringLiteral("Key");
const QString kRow = QStringLiteral("Row");
const QString kValue = QStringLiteral("value");

// Attribute names of a table row's origin (its cells are c0..c14 as text,
// b0..b14 in base64).
const QString kOriginKey = QStringLiteral("key");
const QString kOriginSite = QStringLiteral("site");

[[noreturn]] void TooLong(const QString& what, qsizetype limit) {
  throw TFileError(QStringLiteral("项目文件中 %1 超过 %2 个字符; 文件未载入").arg(what).arg(limit));
}

// Code page 936 texts and Unicode; pure ASCII goes straight.
bool IsPlainAscii(std::string_view text) {
  for (const char ch : text)
    if (static_cast<unsigned char>(ch) >= 0x80) return false;
  return true;
}
void ToLocal(QStringView text, std::string& out) {
  bool ascii = true;
  for (const QChar ch : text)
    if (ch.unicode() >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) {
    out.resize(static_cast<size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) out[static_cast<size_t>(i)] = static_cast<char>(text[i].unicode());
    return;
  }
  const QByteArray utf8 = text.toUtf8();
  out = UnicodeUtf8ToLocal(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

// What a parse gives: the kept tree and the lists read on the way.
struct TParsed {
  std::unique_ptr<TXmlElement> root;
  bool hasKeyList = false;
  QStringList keyList;
  QStringList runKeys;
  std::optional<TProjectTable> table;
  QStringList oldRows;  // values of BatchRows' rows
};

// Takes one child element of a list as it is read.
class TListReader {
 public:
  explicit TListReader(TParsed& parsed) : parsed_(parsed) {}

  void Child(const QString& list, const QStringView name, const QXmlStreamAttributes& attributes) {
    if (list == kResultTable) {
      if (name == kRow) Row(attributes);
    } else if (list == kBatchKeyList || list == kBatchRun) {
      if (name != kKey) return;
      QStringList& keys = list == kBatchRun ? parsed_.runKeys : parsed_.keyList;
      if (keys.size() >= kMaxProjectKeywords)
        throw TFileError(QStringLiteral("项目文件中的批量关键字超过 %1 个; 文件未载入").arg(kMaxProjectKeywords));
      const QStringView value = attributes.value(kValue);
      if (value.size() > kMaxProjectFieldChars) TooLong(QStringLiteral("一个批量关键字"), kMaxProjectFieldChars);
      keys << value.toString();
    } else if (list == kOldBatchRows && name == kRow) {
      CountRow();
      const QStringView value = attributes.value(kValue);
      if (value.size() > kMaxProjectCellChars + kMaxProjectFieldChars + 16)
        TooLong(QStringLiteral("批量结果的一行"), kMaxProjectCellChars);
      parsed_.oldRows << value.toString();
    }
  }

 private:
  void CountRow() {
    if (++rows_ > kMaxProjectRows)
      throw TFileError(QStringLiteral("项目文件的结果表超过 %1 行; 文件未载入").arg(kMaxProjectRows));
  }

  void Row(const QXmlStreamAttributes& attributes) {
    CountRow();
    TProjectTable& table = *parsed_.table;
    TRowOrigin origin;
    for (std::string& cell : cells_) cell.clear();
    for (const QXmlStreamAttribute& a : attributes) {
      const QStringView name = a.name();
      const QStringView value = a.value();
      if (name == kOriginKey) {
        if (value.size() > kMaxProjectFieldChars) TooLong(QStringLiteral("结果行的关键字"), kMaxProjectFieldChars);
        // Rows of one keyword follow each other: its conversion is kept.
        if (value != lastKey_) {
          lastKey_ = value.toString();
          lastTypedKey_ = lastKey_.toStdString();
        }
        origin.Keyword = lastTypedKey_;
        continue;
      }
      if (name == kOriginSite) {
        origin.Site = value.toInt();
        continue;
      }
      const int col = CellColumn(name);
      if (col < 0) continue;
      std::string& cell = cells_[static_cast<size_t>(col)];
      if (name[0] == QLatin1Char('c')) {
        if (value.size() > kMaxProjectCellChars) TooLong(QStringLiteral("结果表的一个单元格"), kMaxProjectCellChars);
        ToLocal(value, cell);
      } else {
        const QByteArray bytes = QByteArray::fromBase64(value.toLatin1());
        if (bytes.size() > kMaxProjectCellChars) TooLong(QStringLiteral("结果表的一个单元格"), kMaxProjectCellChars);
        cell.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
      }
    }
    TResultCells views;
    for (int c = 0; c < kResultColumns; ++c) views[c] = cells_[static_cast<size_t>(c)];
    table.Rows.AppendCells(views);
    if (!origin.Keyword.empty() || origin.Site != 0) {
      table.Origins.resize(table.Rows.size() - 1);
      table.Origins.push_back(std::move(origin));
    }
  }

  // The column of a cell attribute ("c0" to "c14", "b0" to "b14"); -1 for
  // any other name.
  static int CellColumn(QStringView name) {
    if (name.size() < 2 || name.size() > 3 || (name[0] != QLatin1Char('c') && name[0] != QLatin1Char('b'))) return -1;
    int col = 0;
    for (qsizetype i = 1; i < name.size(); ++i) {
      const char16_t digit = name[i].unicode();
      if (digit < u'0' || digit > u'9') return -1;
      col = col * 10 + (digit - u'0');
    }
    return col < kResultColumns ? col : -1;
  }

  TParsed& parsed_;
  QString lastKey_;
  std::string lastTypedKey_;
  qsizetype rows_ = 0;
  std::array<std::string, kResultColumns> cells_;
};

// The first child element of `parent` whose name is exactly `name`.
const TXmlElement* Find(const TXmlElement& parent, const QString& name) {
  for (const auto& child : parent.elements)
    if (child->name == name) return child.get();
  return nullptr;
}

const TXmlElement& Require(const TXmlElement& parent, const QString& name) {
  const TXmlElement* element = Find(parent, name);
  if (!element) throw TFileError(QStringLiteral("项目文件中找不到元素 %1").arg(name));
  return *element;
}

QString Value(const TXmlElement& element) {
  if (!element.attributes.hasAttribute(kValue))
    throw TFileError(QStringLiteral("元素 %1 没有 value 属性: 无法转换为文本").arg(element.name));
  return element.attributes.value(kValue).toString();
}

QString RequiredValue(const TXmlElement& parent, const QString& name) { return Value(Require(parent, name)); }

// A whole number: optional sign and decimal digits that fit 32 bits.
int IntegerValue(const TXmlElement& element) {
  const QString text = Value(element);
  const std::optional<int32_t> number = ParseInt32(text.toStdString());
  if (!number) throw TFileError(QStringLiteral("元素 %1 的值 '%2' 无法转换为整数").arg(element.name, text));
  return *number;
}

// The memo text of an element: its text exactly as written, blanks and line
// breaks included, with each LF turned back into CR LF.
QString MemoText(const TXmlElement& element) {
  if (!element.onlyText) throw TFileError(QStringLiteral("元素 %1 不是单一的文本").arg(element.name));
  QString text = element.text;
  text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return text;
}

// "reason, line, first 40 characters of the line" for a parse error; the
// line is decoded with the document's own encoding.
QString ParseErrorText(const QByteArray& data, const QString& reason, qint64 line, const QString& encoding) {
  QString lineText;
  if (line >= 1) {
    qsizetype begin = 0;
    for (qint64 n = 1; n < line && begin >= 0; ++n) {
      begin = data.indexOf('\n', begin);
      if (begin >= 0) ++begin;
    }
    if (begin >= 0) {
      qsizetype end = data.indexOf('\n', begin);
      if (end < 0) end = data.size();
      QByteArray raw = data.mid(begin, std::min<qsizetype>(end - begin, 400));
      if (raw.endsWith('\r')) raw.chop(1);
      QStringDecoder decoder(encoding.isEmpty() ? "UTF-8" : encoding.toLatin1().constData());
      if (!decoder.isValid()) decoder = QStringDecoder(QStringDecoder::Utf8);
      lineText = QString(decoder.decode(raw)).left(40);
    }
  }
  return QStringLiteral("项目文件不是格式正确的XML文档: %1\n行 %2: %3").arg(reason).arg(line).arg(lineText);
}

bool IsList(const QString& name) {
  return name == kBatchKeyList || name == kBatchRun || name == kResultTable || name == kOldBatchRows;
}

// Reads the whole document into the kept levels and the lists. Throws
// TFileError for a malformed document, a document type declaration, and
// anything beyond the stated limits, before any field is read.
TParsed ParseDocument(const QByteArray& data) {
  if (data.size() > kMaxProjectFileBytes) throw TFileError(FileTooLargeText(data.size(), kMaxProjectFileBytes));
  QXmlStreamReader reader(data);
  reader.setNamespaceProcessing(false);
  TParsed parsed;
  TListReader lists(parsed);
  std::vector<TXmlElement*> open;  // kept elements from the root down
  int depth = 0;
  QString encoding;
  // A node that is not plain text inside the innermost kept element: its
  // text is no memo, and whitespace around its children counts for nothing.
  auto otherChild = [&] {
    if (depth >= 1 && depth <= kKeptLevels && open.back()->onlyText) {
      open.back()->onlyText = false;
      open.back()->text.clear();
    }
  };
  while (!reader.atEnd()) {
    switch (reader.readNext()) {
      case QXmlStreamReader::StartDocument: encoding = reader.documentEncoding().toString(); break;
      case QXmlStreamReader::DTD:
        throw TFileError(QStringLiteral("项目文件含有文档类型定义 (DOCTYPE), 项目文件不使用它; 文件未载入"));
      case QXmlStreamReader::StartElement: {
        otherChild();
        if (++depth > kMaxProjectDepth)
          throw TFileError(QStringLiteral("项目文件的元素嵌套超过 %1 层; 文件未载入").arg(kMaxProjectDepth));
        const QXmlStreamAttributes attributes = reader.attributes();
        if (attributes.size() > kMaxProjectAttributes)
          throw TFileError(QStringLiteral("项目文件中有元素带有超过 %1 个属性; 文件未载入").arg(kMaxProjectAttributes));
        if (depth == 3 && IsList(open.back()->name) && open.size() == 2) {
          // A list's element: read now, not kept.
          lists.Child(open.back()->name, reader.name(), attributes);
        } else if (depth <= kKeptLevels) {
          auto element = std::make_unique<TXmlElement>();
          element->name = reader.qualifiedName().toString();
          element->attributes = attributes;
          TXmlElement* raw = element.get();
          if (depth == 1) {
            parsed.root = std::move(element);
          } else {
            // Only the first list of each name counts, as with every element.
            if (depth == 2 && IsList(raw->name) && !Find(*open.back(), raw->name)) {
              if (raw->name == kResultTable) parsed.table.emplace();
              if (raw->name == kBatchKeyList) parsed.hasKeyList = true;
              open.back()->elements.push_back(std::move(element));
            } else {
              if (depth == 2 && IsList(raw->name)) raw->name = QStringLiteral("-");  // a later list of the same name
              open.back()->elements.push_back(std::move(element));
            }
          }
          open.push_back(raw);
        }
        break;
      }
      case QXmlStreamReader::EndElement:
        if (depth <= kKeptLevels && !(depth == 3 && open.size() == 2)) open.pop_back();
        --depth;
        break;
      case QXmlStreamReader::Characters:
        if (reader.isCDATA()) {
          otherChild();
        } else if (depth >= 1 && depth <= kKeptLevels && open.size() == static_cast<size_t>(depth) &&
                   open.back()->onlyText) {
          open.back()->text += reader.text();
        }
        break;
      case QXmlStreamReader::Comment:
      case QXmlStreamReader::ProcessingInstruction:
      case QXmlStreamReader::EntityReference: otherChild(); break;
      default: break;
    }
  }
  if (reader.hasError()) throw TFileError(ParseErrorText(data, reader.errorString(), reader.lineNumber(), encoding));
  if (!parsed.root)
    throw TFileError(ParseErrorText(data, QStringLiteral("no root element"), reader.lineNumber(), encoding));
  return parsed;
}

// The old memo form of the batch keywords: each line within the limits.
void CheckLines(const QString& text, const QString& what) {
  qsizetype lines = 0;
  for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
    if (++lines > kMaxProjectKeywords)
      throw TFileError(QStringLiteral("项目文件中的%1超过 %2 行; 文件未载入").arg(what).arg(kMaxProjectKeywords));
    if (line.size() > kMaxProjectFieldChars) TooLong(what + QStringLiteral("的一行"), kMaxProjectFieldChars);
  }
}

// Every value and memo text that a field takes, checked before any field
// changes: each counted alone.
void CheckBounds(const TXmlElement& root) {
  auto check = [](const TXmlElement& parent) {
    for (const auto& e : parent.elements) {
      if (e->name == QStringLiteral("BatchResume")) {
        // "keyword,service,page;codes;keywords": each keyword counts alone.
        const QString value = e->attributes.value(kValue).toString();
        CheckLines(value.section(QLatin1Char(';'), 2).replace(QLatin1Char('\t'), QLatin1Char('\n')),
                   QStringLiteral("批量关键字"));
        if (value.section(QLatin1Char(';'), 0, 1).size() > kMaxProjectFieldChars)
          TooLong(e->name, kMaxProjectFieldChars);
        continue;
      }
      if (IsList(e->name)) continue;
      if (e->attributes.value(kValue).size() > kMaxProjectFieldChars) TooLong(e->name, kMaxProjectFieldChars);
      if (e->name == QStringLiteral("BatchKeys")) CheckLines(e->text, QStringLiteral("批量关键字"));
      else if (e->text.size() > kMaxProjectFieldChars) TooLong(e->name, kMaxProjectFieldChars);
    }
  };
  check(root);
  if (const TXmlElement* comment = Find(root, QStringLiteral("Comment"))) check(*comment);
}

// A number of the batch's position; nothing when it is none.
std::optional<qint64> Count(QStringView text) {
  bool ok = false;
  const qint64 value = text.toLongLong(&ok);
  if (!ok || value < 0) return std::nullopt;
  return value;
}

std::vector<int32_t> SiteCodes(const QString& text) {
  std::vector<int32_t> codes;
  for (const QString& code : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool ok = false;
    const int value = code.toInt(&ok);
    if (ok) codes.push_back(value);
  }
  return codes;
}

// The started batch, from BatchRun or from an older file's BatchResume; a
// malformed one gives none.
TProjectBatchRun BatchRunOf(const TXmlElement& root, const TParsed& parsed) {
  TProjectBatchRun run;
  if (const TXmlElement* e = Find(root, kBatchRun)) {
    const auto keyword = Count(e->attributes.value(QStringLiteral("keyword")));
    const auto site = Count(e->attributes.value(QStringLiteral("site")));
    const auto page = Count(e->attributes.value(QStringLiteral("page")));
    if (!keyword || !site || !page || *page > std::numeric_limits<int32_t>::max()) return {};
    run.Keys = parsed.runKeys;
    run.Sites = SiteCodes(e->attributes.value(QStringLiteral("sites")).toString());
    run.ResumeKeyword = *keyword;
    run.ResumeSite = *site;
    run.ResumePage = static_cast<qint32>(*page);
    return run;
  }
  if (const TXmlElement* e = Find(root, QStringLiteral("BatchResume"))) {
    const QString value = e->attributes.value(kValue).toString();
    const QStringList parts = value.split(QLatin1Char(';'));
    if (parts.size() != 3) return {};
    const QStringList at = parts[0].split(QLatin1Char(','));
    if (at.size() != 3) return {};
    const auto keyword = Count(at[0]), site = Count(at[1]), page = Count(at[2]);
    if (!keyword || !site || !page || *page > std::numeric_limits<int32_t>::max()) return {};
    run.Keys = parts[2].split(QLatin1Char('\t'), Qt::SkipEmptyParts);
    run.Sites = SiteCodes(parts[1]);
    run.ResumeKeyword = *keyword;
    run.ResumeSite = *site;
    run.ResumePage = static_cast<qint32>(*page);
  }
  return run;
}

// An older file's batch rows as table rows: the address in its column and
// the row's origin.
TProjectTable OldBatchTable(const QStringList& lines) {
  TProjectTable table;
  for (const QString& line : lines) {
    const QStringList cells = line.split(QLatin1Char('\t'));
    if (cells.size() != 3 || cells[2].isEmpty()) continue;
    TResultRow row;
    ToLocal(cells[2], row[kAddressColumn]);
    table.Rows.push_back(row);
    TRowOrigin origin;
    origin.Keyword = cells[0].toStdString();
    origin.Site = cells[1].toInt();
    table.Origins.push_back(std::move(origin));
  }
  return table;
}

// --- writing ------------------------------------------------------------------

// What a field is called on the window, for the messages of a refused save.
QString FieldLabel(const char* element) {
  // clang-format off
  static const std::pair<const char*, const char*> labels[] = {
      {"SearchKeys", "搜索关键字"},   {"StartPage", "起始页"},       {"SearchPageCount", "搜索截止页面数"},
      {"KeysCount", "出现频率"},      {"SearchInterval", "间隔(毫秒)"}, {"Username", "用户名"},
      {"Vendor", "供应商"},           {"Password", "登录口令"},      {"Subject", "标题"},
      {"WebSite", "网站"},            {"Mail", "邮箱"},              {"QQ", "QQ"},
      {"Content", "内容"},            {"Desc1", "描述1"},            {"Desc2", "描述2"},
      {"Connections", "同时连接数"},  {"KeepConnections", "保持连接"}, {"BatchSites", "批量搜索的网站"}};
  // clang-format on
  for (const auto& [name, label] : labels)
    if (std::string_view(name) == element) return QString::fromUtf8(label);
  return QString::fromLatin1(element);
}

[[noreturn]] void Refuse(const QString& what) { throw TFileError(QStringLiteral("项目未保存: ") + what); }

void CheckValue(const char* element, const QString& value) {
  if (value.size() > kMaxProjectFieldChars)
    Refuse(QStringLiteral("%1 有 %2 个字符, 项目文件中每项最多 %3 个字符")
               .arg(FieldLabel(element))
               .arg(value.size())
               .arg(kMaxProjectFieldChars));
}

void CheckKeys(const QStringList& keys, const QString& what) {
  if (keys.size() > kMaxProjectKeywords)
    Refuse(QStringLiteral("%1有 %2 个, 项目文件最多可存 %3 个").arg(what).arg(keys.size()).arg(kMaxProjectKeywords));
  for (qsizetype i = 0; i < keys.size(); ++i)
    if (keys[i].size() > kMaxProjectFieldChars)
      Refuse(QStringLiteral("%1第 %2 个有 %3 个字符, 最多 %4 个字符")
                 .arg(what)
                 .arg(i + 1)
                 .arg(keys[i].size())
                 .arg(kMaxProjectFieldChars));
}

void CheckTable(const TProjectTable& table) {
  if (static_cast<qsizetype>(table.Rows.size()) > kMaxProjectRows)
    Refuse(QStringLiteral("结果表有 %1 行, 项目文件最多可存 %2 行").arg(table.Rows.size()).arg(kMaxProjectRows));
  for (size_t r = 0; r < table.Rows.size(); ++r) {
    const TResultCells cells = table.Rows.Cells(r);
    for (int c = 0; c < kResultColumns; ++c)
      if (static_cast<qsizetype>(cells[c].size()) > kMaxProjectCellChars)
        Refuse(QStringLiteral("结果表第 %1 行第 %2 列有 %3 字节, 每个单元格最多 %4 字节")
                   .arg(r + 1)
                   .arg(c)
                   .arg(cells[c].size())
                   .arg(kMaxProjectCellChars));
  }
  // Characters as reading counts them: UTF-16 units of the UTF-8 keyword.
  const auto units = [](std::string_view utf8) {
    qsizetype n = 0;
    for (const char ch : utf8) {
      const auto byte = static_cast<unsigned char>(ch);
      n += (byte & 0xC0u) != 0x80u;
      n += byte >= 0xF0u;
    }
    return n;
  };
  for (size_t r = 0; r < table.Origins.size(); ++r)
    if (static_cast<qsizetype>(table.Origins[r].Keyword.size()) > kMaxProjectFieldChars &&
        units(table.Origins[r].Keyword) > kMaxProjectFieldChars)
      Refuse(QStringLiteral("结果表第 %1 行的关键字超过 %2 个字符").arg(r + 1).arg(kMaxProjectFieldChars));
}

// A list's elements follow each other without whitespace, so that no
// reader adds anything up between them.
class TCompactList {
 public:
  TCompactList(QXmlStreamWriter& writer, const QString& name) : writer_(writer) {
    writer_.writeStartElement(name);
    writer_.setAutoFormatting(false);
  }
  ~TCompactList() {
    writer_.writeEndElement();
    writer_.setAutoFormatting(true);
  }
  TCompactList(const TCompactList&) = delete;
  TCompactList& operator=(const TCompactList&) = delete;

 private:
  QXmlStreamWriter& writer_;
};

void WriteKeys(QXmlStreamWriter& writer, const QStringList& keys) {
  for (const QString& key : keys) {
    writer.writeEmptyElement(kKey);
    writer.writeAttribute(kValue, key);
  }
}

// Appends UTF-8 `text` as an attribute value in double quotes: the XML
// specials and the line breaks and tabs (which a reader would otherwise turn
// into blanks) as references.
void AppendAttributeValue(QByteArray& out, std::string_view text) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char* reference = nullptr;
    switch (text[i]) {
      case '&': reference = "&amp;"; break;
      case '<': reference = "&lt;"; break;
      case '>': reference = "&gt;"; break;
      case '"': reference = "&quot;"; break;
      case '\t': reference = "&#9;"; break;
      case '\n': reference = "&#10;"; break;
      case '\r': reference = "&#13;"; break;
      default: continue;
    }
    out.append(text.data() + run, static_cast<qsizetype>(i - run));
    out.append(reference);
    run = i + 1;
  }
  out.append(text.data() + run, static_cast<qsizetype>(text.size() - run));
}

// A character below blank other than tab, line feed and carriage return,
// which no XML 1.0 document can carry.
bool HasControlCharacter(std::string_view text) {
  for (const char ch : text)
    if (static_cast<unsigned char>(ch) < 0x20 && ch != '\t' && ch != '\n' && ch != '\r') return true;
  return false;
}

// The cell in UTF-8 when Unicode carries it unchanged and XML can hold it;
// nothing otherwise (bytes that are no code page 936 character, control
// characters), and such a cell is written in base64.
std::optional<std::string> CellUtf8(std::string_view cell) {
  if (HasControlCharacter(cell)) return std::nullopt;
  if (IsPlainAscii(cell)) return std::string(cell);
  std::string utf8 = LocalToUtf8(cell);
  if (UnicodeUtf8ToLocal(utf8) != cell) return std::nullopt;
  return utf8;
}

// Appends the table's element, written straight as UTF-8 (a table of many
// thousand rows is the larger part of a project file). Throws TFileError for
// a keyword that XML cannot carry.
void AppendTableElement(QByteArray& out, const TProjectTable& table) {
  if (table.Rows.size() == 0) {
    out += "<ResultTable/>";
    return;
  }
  out += "<ResultTable>";
  // A row's keyword as XML carries it: bytes that are no UTF-8 become U+FFFD.
  // Rows of one keyword follow each other: its conversion is kept.
  std::string lastKey, lastXmlKey;
  for (size_t r = 0; r < table.Rows.size(); ++r) {
    out += "<Row";
    const TResultCells cells = table.Rows.Cells(r);
    for (int c = 0; c < kResultColumns; ++c) {
      if (cells[c].empty()) continue;
      // A cell is named by its column's place in the table of result columns.
      static const std::array<std::string, kResultColumns> kNames = [] {
        std::array<std::string, kResultColumns> names;
        for (int n = 0; n < kResultColumns; ++n) names[static_cast<size_t>(n)] = std::to_string(n);
        return names;
      }();
      const std::optional<std::string> utf8 = CellUtf8(cells[c]);
      out += utf8 ? " c" : " b";
      out += kNames[static_cast<size_t>(c)];
      out += "=\"";
      if (utf8) AppendAttributeValue(out, *utf8);
      else out += QByteArray::fromRawData(cells[c].data(), static_cast<qsizetype>(cells[c].size())).toBase64();
      out += '"';
    }
    if (r < table.Origins.size()) {
      const TRowOrigin& origin = table.Origins[r];
      if (!origin.Keyword.empty()) {
        if (origin.Keyword != lastKey) {
          lastKey = origin.Keyword;
          lastXmlKey = QString::fromUtf8(lastKey.data(), static_cast<qsizetype>(lastKey.size())).toStdString();
          // U+FFFE and U+FFFF are no XML characters either.
          if (HasControlCharacter(lastXmlKey) || lastXmlKey.find("\xEF\xBF\xBE") != std::string::npos ||
              lastXmlKey.find("\xEF\xBF\xBF") != std::string::npos)
            throw TFileError(QStringLiteral("项目内容含有XML文件无法保存的控制字符, 请删除后再保存"));
        }
        out += " key=\"";
        AppendAttributeValue(out, lastXmlKey);
        out += '"';
      }
      if (origin.Site != 0) {
        out += " site=\"";
        out += QByteArray::number(origin.Site);
        out += '"';
      }
    }
    out += "/>";
  }
  out += "</ResultTable>";
}

}  // namespace

TProjectFields NewProjectFields() {
  TProjectFields f;
  f.StartPage = QString::number(kNewSearch.StartPage);
  f.KeysCount = QString::number(kNewSearch.KeysCount);
  f.Settings.SearchInterval = QString::number(kNewSearch.IntervalMs);
  f.Settings.SearchPageCount = QString::number(kNewSearch.PageCount);
  f.Texts.Subject = QStringLiteral("Vantrel工作室");
  f.Texts.Username = QStringLiteral("Lumako");
  return f;
}

void ReadProjectDocument(const QByteArray& data, TProjectFields& fields, const TPasswordVault& vault,
                         TProjectReadNotes& notes) {
  TParsed parsed = ParseDocument(data);
  const TXmlElement& root = *parsed.root;
  CheckBounds(root);
  RequiredValue(root, QStringLiteral("ActiveLang"));
  fields.SearchUrl = IntegerValue(Require(root, QStringLiteral("SearchUrl")));
  fields.SearchKeys = RequiredValue(root, QStringLiteral("SearchKeys"));
  fields.StartPage = RequiredValue(root, QStringLiteral("StartPage"));
  fields.Settings.SearchPageCount = RequiredValue(root, QStringLiteral("SearchPageCount"));
  fields.KeysCount = RequiredValue(root, QStringLiteral("KeysCount"));
  fields.Settings.SearchInterval = RequiredValue(root, QStringLiteral("SearchInterval"));

  const TXmlElement& comment = Require(root, QStringLiteral("Comment"));
  fields.Texts.Username = RequiredValue(comment, QStringLiteral("Username"));
  if (const TXmlElement* vendor = Find(comment, QStringLiteral("Vendor"))) fields.Texts.Vendor = Value(*vendor);
  if (const TXmlElement* password = Find(comment, QStringLiteral("Password"))) {
    const std::optional<QString> clear = vault.Open(Value(*password), &notes.keyProblem);
    fields.Texts.Password = clear.value_or(QString());
    if (!clear) notes.passwordUnreadable = true;
  }
  fields.Texts.Subject = RequiredValue(comment, QStringLiteral("Subject"));
  fields.Texts.WebSite = RequiredValue(comment, QStringLiteral("WebSite"));
  fields.Texts.Mail = RequiredValue(comment, QStringLiteral("Mail"));
  fields.Texts.QQ = RequiredValue(comment, QStringLiteral("QQ"));
  fields.Texts.Content = MemoText(Require(comment, QStringLiteral("Content")));
  fields.Texts.Desc1 = MemoText(Require(comment, QStringLiteral("Desc1")));
  fields.Texts.Desc2 = MemoText(Require(comment, QStringLiteral("Desc2")));

  // The harvest settings, the batch and the table, each an optional element.
  fields.Settings.Connections.clear();
  fields.Settings.KeepConnections.clear();
  fields.BatchSites.clear();
  fields.SiteCode.clear();
  for (auto [name, field] : {std::pair{"Connections", &fields.Settings.Connections},
                             std::pair{"KeepConnections", &fields.Settings.KeepConnections},
                             std::pair{"BatchSites", &fields.BatchSites}, std::pair{"SiteCode", &fields.SiteCode}})
    if (const TXmlElement* e = Find(root, QString::fromLatin1(name))) *field = Value(*e);
  if (parsed.hasKeyList) fields.BatchKeys = parsed.keyList.join(QStringLiteral("\r\n"));
  else if (const TXmlElement* e = Find(root, QStringLiteral("BatchKeys"))) fields.BatchKeys = MemoText(*e);
  else fields.BatchKeys.clear();
  fields.BatchRun = BatchRunOf(root, parsed);
  if (parsed.table) {
    TProjectTable& table = *parsed.table;
    if (!table.Origins.empty()) table.Origins.resize(table.Rows.size());
    fields.Table = std::move(parsed.table);
  } else if (!fields.BatchRun.Keys.isEmpty() && Find(root, kOldBatchRows)) fields.Table = OldBatchTable(parsed.oldRows);
  else fields.Table.reset();
}

void LoadProjectFile(const QString& fileName, TProjectFields& fields, const TPasswordVault& vault,
                     TProjectReadNotes& notes) {
  // Read straight into a block of its own, which the parser then reads in
  // place.
  const TFileBytes bytes = ReadLargeFile(fileName, kMaxProjectFileBytes);
  ReadProjectDocument(QByteArray::fromRawData(bytes.block.get(), static_cast<qsizetype>(bytes.size)), fields, vault,
                      notes);
}

QByteArray BuildProjectDocument(const TProjectFields& f, const TPasswordVault& vault) {
  const QString sealed = vault.Seal(f.Texts.Password);
  // Every limit the reader has is checked first: a file this writes opens.
  const std::pair<const char*, const QString*> values[] = {{"SearchKeys", &f.SearchKeys},
                                                           {"StartPage", &f.StartPage},
                                                           {"SearchPageCount", &f.Settings.SearchPageCount},
                                                           {"KeysCount", &f.KeysCount},
                                                           {"SearchInterval", &f.Settings.SearchInterval},
                                                           {"Username", &f.Texts.Username},
                                                           {"Vendor", &f.Texts.Vendor},
                                                           {"Password", &sealed},
                                                           {"Subject", &f.Texts.Subject},
                                                           {"WebSite", &f.Texts.WebSite},
                                                           {"Mail", &f.Texts.Mail},
                                                           {"QQ", &f.Texts.QQ},
                                                           {"Content", &f.Texts.Content},
                                                           {"Desc1", &f.Texts.Desc1},
                                                           {"Desc2", &f.Texts.Desc2},
                                                           {"Connections", &f.Settings.Connections},
                                                           {"KeepConnections", &f.Settings.KeepConnections},
                                                           {"BatchSites", &f.BatchSites}};
  for (const auto& [name, value] : values) CheckValue(name, *value);
  const QStringList memoLines = f.BatchKeys.isEmpty() ? QStringList() : f.BatchKeys.split(QStringLiteral("\r\n"));
  CheckKeys(memoLines, QStringLiteral("批量关键字"));
  CheckKeys(f.BatchRun.Keys, QStringLiteral("批量搜索的关键字"));
  if (f.Table) CheckTable(*f.Table);

  QByteArray out;
  QXmlStreamWriter writer(&out);
  writer.setAutoFormatting(true);
  writer.writeStartDocument();
  writer.writeStartElement(QStringLiteral("Project"));
  auto value = [&](const char* name, const QString& text) {
    writer.writeEmptyElement(QString::fromLatin1(name));
    writer.writeAttribute(kValue, text);
  };
  auto memo = [&](const char* name, const QString& text) {
    writer.writeStartElement(QString::fromLatin1(name));
    if (!text.isEmpty()) writer.writeCharacters(text);
    writer.writeEndElement();
  };
  value("ActiveLang", QStringLiteral("chs"));
  value("SearchUrl", QString::number(f.SearchUrl));
  value("SearchKeys", f.SearchKeys);
  value("StartPage", f.StartPage);
  value("SearchPageCount", f.Settings.SearchPageCount);
  value("KeysCount", f.KeysCount);
  value("SearchInterval", f.Settings.SearchInterval);
  writer.writeStartElement(QStringLiteral("Comment"));
  value("Username", f.Texts.Username);
  value("Vendor", f.Texts.Vendor);
  value("Password", sealed);
  value("Subject", f.Texts.Subject);
  value("WebSite", f.Texts.WebSite);
  value("Mail", f.Texts.Mail);
  value("QQ", f.Texts.QQ);
  memo("Content", f.Texts.Content);
  memo("Desc1", f.Texts.Desc1);
  memo("Desc2", f.Texts.Desc2);
  writer.writeEndElement();
  // The optional elements only when they say something, so that a project
  // with the defaults is saved exactly as before.
  for (auto [name, text] :
       {std::pair{"Connections", &f.Settings.Connections}, std::pair{"KeepConnections", &f.Settings.KeepConnections},
        std::pair{"BatchSites", &f.BatchSites}, std::pair{"SiteCode", &f.SiteCode}})
    if (!text->isEmpty()) value(name, *text);
  if (!memoLines.isEmpty()) {
    const TCompactList list(writer, kBatchKeyList);
    WriteKeys(writer, memoLines);
  }
  if (!f.BatchRun.Keys.isEmpty()) {
    QStringList sites;
    for (const int32_t code : f.BatchRun.Sites) sites << QString::number(code);
    writer.writeStartElement(kBatchRun);
    writer.writeAttribute(QStringLiteral("keyword"), QString::number(f.BatchRun.ResumeKeyword));
    writer.writeAttribute(QStringLiteral("site"), QString::number(f.BatchRun.ResumeSite));
    writer.writeAttribute(QStringLiteral("page"), QString::number(f.BatchRun.ResumePage));
    writer.writeAttribute(QStringLiteral("sites"), sites.join(QLatin1Char(',')));
    writer.setAutoFormatting(false);
    WriteKeys(writer, f.BatchRun.Keys);
    writer.writeEndElement();
    writer.setAutoFormatting(true);
  }
  writer.writeEndElement();
  writer.writeEndDocument();
  if (writer.hasError()) throw TFileError(QStringLiteral("项目内容含有XML文件无法保存的控制字符, 请删除后再保存"));
  // The table last under the root, indented as the writer indents.
  if (f.Table) {
    const qsizetype end = out.lastIndexOf("</Project>");
    const QByteArray tail = out.mid(end);
    out.truncate(end);
    out += "    ";
    AppendTableElement(out, *f.Table);
    out += '\n';
    out += tail;
  }
  if (out.size() > kMaxProjectFileBytes)
    Refuse(QStringLiteral("项目文件将有 %1 字节, 最多可有 %2 字节").arg(out.size()).arg(kMaxProjectFileBytes));
  return out;
}

void SaveProjectFile(const QString& fileName, const TProjectFields& fields, const TPasswordVault& vault) {
  WriteWholeFile(fileName, BuildProjectDocument(fields, vault));
}

}  // namespace vantrel

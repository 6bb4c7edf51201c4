#include "project/ProjectFile.h"

#include <QDomDocument>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <memory>
#include <vector>

#include "base/Text.h"
#include "common/FileAccess.h"

namespace vantrel {

namespace {

// The empty project document that every save fills in.
const char* const kSkeletonPieces[] = {
    "<?xml version='1.0' encoding='utf-8' ?>",
    " <Project> ",
    "     <ActiveLang value='chs'/> ",
    "     <SearchUrl value=''/> ",
    "     <SearchKeys value=''/> ",
    "     <StartPage value=''/> ",
    "     <SearchPageCount value=''/> ",
    "     <KeysCount value=''/> ",
    "     <SearchInterval value=''/> ",
    "   <Comment> ",
    "     <Username value=''/> ",
    "     <Vendor value=''/> ",
    "     <Password value=''/> ",
    "     <Subject value=''/> ",
    "     <WebSite value=''/> ",
    "     <Mail value=''/> ",
    "     <QQ value=''/> ",
    "     <Content> ",
    "     </Content> ",
    "     <Desc1> ",
    "     </Desc1> ",
    "     <Desc2> ",
    "     </Desc2> ",
    "   </Comment> ",
    " </Project>",
};

// The first child element of `parent` whose name is exactly `name`.
QDomElement Find(const QDomElement& parent, const QString& name) { return parent.firstChildElement(name); }

QByteArray SkeletonText() {
  QByteArray text;
  for (const char* piece : kSkeletonPieces) text += piece;
  return text;
}

// One element of a loaded document, as far down as the fields go: the root,
// its children, and their children (the fields under Comment). Deeper
// elements are only counted in their parent.
struct TXmlElement {
  QString name;
  QXmlStreamAttributes attributes;
  std::vector<std::unique_ptr<TXmlElement>> elements;
  QString text;           // every character child, in order
  bool onlyText = true;   // no child element, CDATA section, comment or instruction
};

// Levels of the tree that are kept: root (1), top fields (2), Comment fields (3).
constexpr int kKeptLevels = 3;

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
  if (!element.attributes.hasAttribute(QStringLiteral("value")))
    throw TFileError(QStringLiteral("元素 %1 没有 value 属性: 无法转换为文本").arg(element.name));
  return element.attributes.value(QStringLiteral("value")).toString();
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

// Reads the whole document into the kept levels. Throws TFileError for a
// malformed document, a document type declaration, and anything beyond the
// stated limits, before any field is read.
std::unique_ptr<TXmlElement> ParseDocument(const QByteArray& data) {
  if (data.size() > kMaxProjectFileBytes) throw TFileError(FileTooLargeText(data.size(), kMaxProjectFileBytes));
  QXmlStreamReader reader(data);
  reader.setNamespaceProcessing(false);
  std::unique_ptr<TXmlElement> root;
  std::vector<TXmlElement*> open;  // kept elements from the root down
  int depth = 0;
  QString encoding;
  auto tooLarge = [](qsizetype size) {
    if (size > kMaxProjectFieldChars)
      throw TFileError(QStringLiteral("项目文件中有一项内容超过 %1 个字符; 文件未载入").arg(kMaxProjectFieldChars));
  };
  // A node that is not plain text inside the innermost kept element.
  auto otherChild = [&] {
    if (depth >= 1 && depth <= kKeptLevels) open.back()->onlyText = false;
  };
  while (!reader.atEnd()) {
    switch (reader.readNext()) {
      case QXmlStreamReader::StartDocument:
        encoding = reader.documentEncoding().toString();
        break;
      case QXmlStreamReader::DTD:
        throw TFileError(QStringLiteral("项目文件含有文档类型定义 (DOCTYPE), 项目文件不使用它; 文件未载入"));
      case QXmlStreamReader::StartElement: {
        otherChild();
        if (++depth > kMaxProjectDepth)
          throw TFileError(QStringLiteral("项目文件的元素嵌套超过 %1 层; 文件未载入").arg(kMaxProjectDepth));
        const QXmlStreamAttributes attributes = reader.attributes();
        if (attributes.size() > kMaxProjectAttributes)
          throw TFileError(
              QStringLiteral("项目文件中有元素带有超过 %1 个属性; 文件未载入").arg(kMaxProjectAttributes));
        for (const QXmlStreamAttribute& attribute : attributes) tooLarge(attribute.value().size());
        if (depth <= kKeptLevels) {
          auto element = std::make_unique<TXmlElement>();
          element->name = reader.qualifiedName().toString();
          element->attributes = attributes;
          TXmlElement* raw = element.get();
          if (depth == 1) root = std::move(element);
          else open.back()->elements.push_back(std::move(element));
          open.push_back(raw);
        }
        break;
      }
      case QXmlStreamReader::EndElement:
        if (depth <= kKeptLevels) open.pop_back();
        --depth;
        break;
      case QXmlStreamReader::Characters:
        if (reader.isCDATA()) {
          otherChild();
        } else if (depth >= 1 && depth <= kKeptLevels) {
          QString& text = open.back()->text;
          tooLarge(text.size() + reader.text().size());
          text += reader.text();
        }
        break;
      case QXmlStreamReader::Comment:
      case QXmlStreamReader::ProcessingInstruction:
      case QXmlStreamReader::EntityReference:
        otherChild();
        break;
      default:
        break;
    }
  }
  if (reader.hasError()) throw TFileError(ParseErrorText(data, reader.errorString(), reader.lineNumber(), encoding));
  if (!root) throw TFileError(ParseErrorText(data, QStringLiteral("no root element"), reader.lineNumber(), encoding));
  return root;
}

// Writes a node and its subtree; the writer escapes texts and attribute
// values, and keeps line breaks of texts as characters.
void WriteNode(QXmlStreamWriter& writer, const QDomNode& node) {
  switch (node.nodeType()) {
    case QDomNode::ElementNode: {
      const QDomElement element = node.toElement();
      writer.writeStartElement(element.tagName());
      const QDomNamedNodeMap attributes = element.attributes();
      for (int i = 0; i < attributes.size(); ++i) {
        const QDomAttr attribute = attributes.item(i).toAttr();
        writer.writeAttribute(attribute.name(), attribute.value());
      }
      for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) WriteNode(writer, child);
      writer.writeEndElement();
      break;
    }
    case QDomNode::TextNode:
      writer.writeCharacters(node.nodeValue());
      break;
    default:
      break;  // the skeleton holds nothing else
  }
}

void SetMemo(QDomDocument& document, QDomElement element, const QString& text) {
  while (!element.firstChild().isNull()) element.removeChild(element.firstChild());
  if (!text.isEmpty()) element.appendChild(document.createTextNode(text));
}

}  // namespace

void ReadProjectDocument(const QByteArray& data, TProjectFields& fields, const TPasswordVault& vault,
                         TProjectReadNotes& notes) {
  const std::unique_ptr<TXmlElement> document = ParseDocument(data);
  const TXmlElement& root = *document;
  RequiredValue(root, QStringLiteral("ActiveLang"));
  fields.SearchUrl = IntegerValue(Require(root, QStringLiteral("SearchUrl")));
  fields.SearchKeys = RequiredValue(root, QStringLiteral("SearchKeys"));
  fields.StartPage = RequiredValue(root, QStringLiteral("StartPage"));
  fields.SearchPageCount = RequiredValue(root, QStringLiteral("SearchPageCount"));
  fields.KeysCount = RequiredValue(root, QStringLiteral("KeysCount"));
  fields.SearchInterval = RequiredValue(root, QStringLiteral("SearchInterval"));

  const TXmlElement& comment = Require(root, QStringLiteral("Comment"));
  fields.Username = RequiredValue(comment, QStringLiteral("Username"));
  if (const TXmlElement* vendor = Find(comment, QStringLiteral("Vendor"))) fields.Vendor = Value(*vendor);
  if (const TXmlElement* password = Find(comment, QStringLiteral("Password"))) {
    const std::optional<QString> clear = vault.Open(Value(*password), &notes.keyProblem);
    fields.Password = clear.value_or(QString());
    if (!clear) notes.passwordUnreadable = true;
  }
  fields.Subject = RequiredValue(comment, QStringLiteral("Subject"));
  fields.WebSite = RequiredValue(comment, QStringLiteral("WebSite"));
  fields.Mail = RequiredValue(comment, QStringLiteral("Mail"));
  fields.QQ = RequiredValue(comment, QStringLiteral("QQ"));
  fields.Content = MemoText(Require(comment, QStringLiteral("Content")));
  fields.Desc1 = MemoText(Require(comment, QStringLiteral("Desc1")));
  fields.Desc2 = MemoText(Require(comment, QStringLiteral("Desc2")));

  // The harvest settings and the batch, each an optional element.
  for (auto [name, field] : {std::pair{"Connections", &fields.Connections},
                             std::pair{"KeepConnections", &fields.KeepConnections},
                             std::pair{"BatchSites", &fields.BatchSites}, std::pair{"BatchResume", &fields.BatchResume},
                             std::pair{"SiteCode", &fields.SiteCode}})
    if (const TXmlElement* e = Find(root, QString::fromLatin1(name))) *field = Value(*e);
  if (const TXmlElement* e = Find(root, QStringLiteral("BatchKeys"))) fields.BatchKeys = MemoText(*e);
  // One Row element per result row, so that no single text grows with the
  // number of rows.
  if (const TXmlElement* e = Find(root, QStringLiteral("BatchRows"))) {
    QStringList rows;
    for (const auto& row : e->elements)
      if (row->name == QStringLiteral("Row")) rows << Value(*row);
    fields.BatchRows = rows.join(QStringLiteral("\r\n"));
  }
}

void LoadProjectFile(const QString& fileName, TProjectFields& fields, const TPasswordVault& vault,
                     TProjectReadNotes& notes) {
  ReadProjectDocument(ReadWholeFile(fileName, kMaxProjectFileBytes), fields, vault, notes);
}

QByteArray BuildProjectDocument(const TProjectFields& fields, const TPasswordVault& vault) {
  QDomDocument document;
  document.setContent(SkeletonText());
  const QDomElement root = document.documentElement();
  const QDomElement comment = Find(root, QStringLiteral("Comment"));
  auto set = [](const QDomElement& parent, const char* name, const QString& value) {
    Find(parent, QString::fromLatin1(name)).setAttribute(QStringLiteral("value"), value);
  };
  set(root, "SearchUrl", QString::number(fields.SearchUrl));
  set(root, "SearchKeys", fields.SearchKeys);
  set(root, "StartPage", fields.StartPage);
  set(root, "SearchPageCount", fields.SearchPageCount);
  set(root, "KeysCount", fields.KeysCount);
  set(root, "SearchInterval", fields.SearchInterval);
  set(comment, "Username", fields.Username);
  set(comment, "Vendor", fields.Vendor);
  set(comment, "Password", vault.Seal(fields.Password));
  set(comment, "Subject", fields.Subject);
  set(comment, "WebSite", fields.WebSite);
  set(comment, "Mail", fields.Mail);
  set(comment, "QQ", fields.QQ);
  SetMemo(document, Find(comment, QStringLiteral("Content")), fields.Content);
  SetMemo(document, Find(comment, QStringLiteral("Desc1")), fields.Desc1);
  SetMemo(document, Find(comment, QStringLiteral("Desc2")), fields.Desc2);
  // The optional elements only when they say something, so that a project
  // with the defaults is saved exactly as before.
  QDomElement root2 = root;
  for (auto [name, value] : {std::pair{"Connections", &fields.Connections},
                             std::pair{"KeepConnections", &fields.KeepConnections},
                             std::pair{"BatchSites", &fields.BatchSites}, std::pair{"BatchResume", &fields.BatchResume},
                             std::pair{"SiteCode", &fields.SiteCode}}) {
    if (value->isEmpty()) continue;
    QDomElement e = document.createElement(QString::fromLatin1(name));
    e.setAttribute(QStringLiteral("value"), *value);
    root2.appendChild(e);
  }
  if (!fields.BatchKeys.isEmpty()) {
    QDomElement e = document.createElement(QStringLiteral("BatchKeys"));
    root2.appendChild(e);
    SetMemo(document, e, fields.BatchKeys);
  }
  if (!fields.BatchRows.isEmpty()) {
    QDomElement rows = document.createElement(QStringLiteral("BatchRows"));
    root2.appendChild(rows);
    for (const QString& line : fields.BatchRows.split(QStringLiteral("\r\n"))) {
      QDomElement row = document.createElement(QStringLiteral("Row"));
      row.setAttribute(QStringLiteral("value"), line);
      rows.appendChild(row);
    }
  }

  QByteArray out;
  QXmlStreamWriter writer(&out);
  writer.setAutoFormatting(true);
  writer.writeStartDocument();
  WriteNode(writer, root);
  writer.writeEndDocument();
  if (writer.hasError())
    throw TFileError(QStringLiteral("项目内容含有XML文件无法保存的控制字符, 请删除后再保存"));
  return out;
}

void SaveProjectFile(const QString& fileName, const TProjectFields& fields, const TPasswordVault& vault) {
  WriteWholeFile(fileName, BuildProjectDocument(fields, vault));
}

}  // namespace vantrel

#include "project/ProjectFile.h"

#include <QDomDocument>
#include <QList>
#include <QXmlStreamWriter>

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

QByteArray SkeletonText() {
  QByteArray text;
  for (const char* piece : kSkeletonPieces) text += piece;
  return text;
}

// The first child element of `parent` whose name is exactly `name`.
QDomElement Find(const QDomElement& parent, const QString& name) { return parent.firstChildElement(name); }

QDomElement Require(const QDomElement& parent, const QString& name) {
  QDomElement element = Find(parent, name);
  if (element.isNull()) throw TFileError(QStringLiteral("项目文件中找不到元素 %1").arg(name));
  return element;
}

QString Value(const QDomElement& element) {
  if (!element.hasAttribute(QStringLiteral("value")))
    throw TFileError(QStringLiteral("元素 %1 没有 value 属性: 无法转换为文本").arg(element.tagName()));
  return element.attribute(QStringLiteral("value"));
}

QString RequiredValue(const QDomElement& parent, const QString& name) { return Value(Require(parent, name)); }

// A whole number: optional sign and decimal digits that fit 32 bits.
int IntegerValue(const QDomElement& element) {
  const QString text = Value(element);
  const std::optional<int32_t> number = ParseInt32(text.toStdString());
  if (!number) throw TFileError(QStringLiteral("元素 %1 的值 '%2' 无法转换为整数").arg(element.tagName(), text));
  return *number;
}

// The memo text of an element: its single text node (none gives an empty
// text), with each LF turned back into CR LF.
QString MemoText(const QDomElement& element) {
  const QDomNodeList children = element.childNodes();
  QString text;
  if (children.size() == 1 && children.at(0).nodeType() == QDomNode::TextNode) {
    text = children.at(0).nodeValue();
  } else if (children.size() != 0) {
    throw TFileError(QStringLiteral("元素 %1 不是单一的文本").arg(element.tagName()));
  }
  text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return text;
}

// "reason, line, first 40 characters of the line" for a parse error.
QString ParseErrorText(const QByteArray& data, const QString& reason, int line) {
  const QList<QByteArray> lines = data.split('\n');
  QString lineText;
  if (line >= 1 && line <= lines.size()) {
    QByteArray raw = lines[line - 1];
    if (raw.endsWith('\r')) raw.chop(1);
    lineText = QString::fromUtf8(raw).left(40);
  }
  return QStringLiteral("项目文件不是格式正确的XML文档: %1\n行 %2: %3").arg(reason).arg(line).arg(lineText);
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
  QDomDocument document;
  QString reason;
  int line = 0;
  if (!document.setContent(data, &reason, &line)) throw TFileError(ParseErrorText(data, reason, line));

  const QDomElement root = document.documentElement();
  RequiredValue(root, QStringLiteral("ActiveLang"));
  fields.SearchUrl = IntegerValue(Require(root, QStringLiteral("SearchUrl")));
  fields.SearchKeys = RequiredValue(root, QStringLiteral("SearchKeys"));
  fields.StartPage = RequiredValue(root, QStringLiteral("StartPage"));
  fields.SearchPageCount = RequiredValue(root, QStringLiteral("SearchPageCount"));
  fields.KeysCount = RequiredValue(root, QStringLiteral("KeysCount"));
  fields.SearchInterval = RequiredValue(root, QStringLiteral("SearchInterval"));

  const QDomElement comment = Require(root, QStringLiteral("Comment"));
  fields.Username = RequiredValue(comment, QStringLiteral("Username"));
  if (const QDomElement vendor = Find(comment, QStringLiteral("Vendor")); !vendor.isNull()) fields.Vendor = Value(vendor);
  if (const QDomElement password = Find(comment, QStringLiteral("Password")); !password.isNull()) {
    const std::optional<QString> clear = vault.Open(Value(password));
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
                             std::pair{"BatchSites", &fields.BatchSites}, std::pair{"BatchResume", &fields.BatchResume}})
    if (const QDomElement e = Find(root, QString::fromLatin1(name)); !e.isNull()) *field = Value(e);
  for (auto [name, field] : {std::pair{"BatchKeys", &fields.BatchKeys}, std::pair{"BatchRows", &fields.BatchRows}})
    if (const QDomElement e = Find(root, QString::fromLatin1(name)); !e.isNull()) *field = MemoText(e);
}

void LoadProjectFile(const QString& fileName, TProjectFields& fields, const TPasswordVault& vault,
                     TProjectReadNotes& notes) {
  ReadProjectDocument(ReadWholeFile(fileName), fields, vault, notes);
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
                             std::pair{"BatchSites", &fields.BatchSites}, std::pair{"BatchResume", &fields.BatchResume}}) {
    if (value->isEmpty()) continue;
    QDomElement e = document.createElement(QString::fromLatin1(name));
    e.setAttribute(QStringLiteral("value"), *value);
    root2.appendChild(e);
  }
  for (auto [name, value] : {std::pair{"BatchKeys", &fields.BatchKeys}, std::pair{"BatchRows", &fields.BatchRows}}) {
    if (value->isEmpty()) continue;
    QDomElement e = document.createElement(QString::fromLatin1(name));
    root2.appendChild(e);
    SetMemo(document, e, *value);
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

#include "browse/contacts/ContactPage.h"

#include <cctype>
#include <cstdint>

#include "search/CodePage.h"

namespace vantrel {

namespace {

char LowerChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerCopy(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = LowerChar(c);
  return out;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool WellFormedUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || (len == 2 && b < 0xC2) || i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// `text` with its character references decoded (named ones for the
// characters contact blocks use; others stay as written).
std::string DecodeReferences(std::string_view text) {
  static const std::pair<std::string_view, uint32_t> kNamed[] = {
      {"nbsp", 0xA0}, {"amp", '&'},     {"lt", '<'},      {"gt", '>'},       {"quot", '"'},    {"apos", '\''},
      {"copy", 0xA9}, {"reg", 0xAE},    {"middot", 0xB7}, {"mdash", 0x2014}, {"ndash", 0x2013}, {"yen", 0xA5},
      {"times", 0xD7}, {"hellip", 0x2026}, {"ensp", 0x2002}, {"emsp", 0x2003}, {"thinsp", 0x2009}};
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    const size_t semi = text.find(';', i + 1);
    if (semi == std::string_view::npos || semi - i > 12) {
      out += '&';
      continue;
    }
    const std::string_view name = text.substr(i + 1, semi - i - 1);
    bool done = false;
    if (name.size() >= 2 && name[0] == '#') {
      uint32_t cp = 0;
      const bool hex = name[1] == 'x' || name[1] == 'X';
      bool ok = name.size() > (hex ? 2u : 1u);
      for (size_t k = hex ? 2 : 1; ok && k < name.size(); ++k) {
        const char c = LowerChar(name[k]);
        const int digit = c >= '0' && c <= '9' ? c - '0' : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) ok = false;
        else cp = cp > 0x10FFFF ? cp : cp * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
      }
      if (ok) {
        AppendUtf8(out, cp);
        done = true;
      }
    } else {
      for (const auto& [n, cp] : kNamed) {
        if (name == n) {
          AppendUtf8(out, cp);
          done = true;
          break;
        }
      }
    }
    if (done)
      i = semi;
    else
      out += '&';
  }
  return out;
}

// The value of attribute `name` in the inside of a tag, or nullopt-like
// empty with `found` false.
std::string Attribute(std::string_view tag, std::string_view name, bool* found) {
  *found = false;
  const std::string lower = LowerCopy(tag);
  for (size_t at = lower.find(name); at != std::string::npos; at = lower.find(name, at + 1)) {
    if (at == 0 || !IsBlank(lower[at - 1])) continue;
    size_t i = at + name.size();
    while (i < tag.size() && IsBlank(tag[i])) ++i;
    if (i >= tag.size() || tag[i] != '=') continue;
    ++i;
    while (i < tag.size() && IsBlank(tag[i])) ++i;
    if (i >= tag.size()) return {};
    size_t end;
    if (tag[i] == '"' || tag[i] == '\'') {
      const char quote = tag[i++];
      end = tag.find(quote, i);
      if (end == std::string_view::npos) end = tag.size();
    } else {
      end = i;
      while (end < tag.size() && !IsBlank(tag[end]) && tag[end] != '>') ++end;
    }
    *found = true;
    return DecodeReferences(tag.substr(i, end - i));
  }
  return {};
}

// Text that collapses blanks as a page shows them, and ends lines and cells.
class TTextBuilder {
 public:
  void Text(std::string_view raw) {
    const std::string decoded = DecodeReferences(raw);
    for (char c : decoded) {
      if (IsBlank(c)) {
        pendingBlank_ = true;
        continue;
      }
      if (pendingBlank_ && !out_.empty() && out_.back() != '\n' && out_.back() != '\t') out_ += ' ';
      pendingBlank_ = false;
      out_ += c;
    }
  }
  void Break(char c) {
    pendingBlank_ = false;
    while (!out_.empty() && out_.back() == ' ') out_.pop_back();
    if (out_.empty()) return;
    if (out_.back() == '\n' || (c == '\t' && out_.back() == '\t')) return;
    if (c == '\n' && out_.back() == '\t') out_.back() = '\n';
    else out_ += c;
  }
  std::string Take() {
    Break('\n');
    return std::move(out_);
  }

 private:
  std::string out_;
  bool pendingBlank_ = false;
};

bool IsBlockTag(std::string_view name) {
  static const std::string_view kBlocks[] = {
      "p",   "div",  "br",  "li",      "tr",     "h1",      "h2",     "h3",    "h4",  "h5",
      "h6",  "table", "ul", "ol",      "dl",     "dt",      "dd",     "section", "article", "header",
      "footer", "nav", "form", "hr",   "address", "blockquote", "pre", "tbody", "thead", "center",
      "aside", "main", "option", "select", "fieldset", "legend", "caption", "body", "html", "iframe"};
  for (std::string_view b : kBlocks)
    if (name == b) return true;
  return false;
}

}  // namespace

std::string HtmlToUtf8(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return std::string(bytes.substr(3));
  const std::string head = LowerCopy(bytes.substr(0, 4096));
  std::string charset;
  const size_t at = head.find("charset");
  if (at != std::string::npos) {
    size_t i = at + 7;
    while (i < head.size() && (IsBlank(head[i]) || head[i] == '=' || head[i] == '"' || head[i] == '\'')) ++i;
    while (i < head.size() && (std::isalnum(static_cast<unsigned char>(head[i])) || head[i] == '-' || head[i] == '_'))
      charset += head[i++];
  }
  const bool gbk = charset == "gbk" || charset == "gb2312" || charset == "gb18030" || charset == "cp936" ||
                   charset == "x-gbk" || charset == "euc-cn" ||
                   (charset.empty() && !WellFormedUtf8(bytes));
  return gbk ? LocalToUtf8(bytes) : std::string(bytes);
}

TPageContent PageFromHtml(std::string_view html) {
  TPageContent page;
  TTextBuilder text;
  size_t i = 0;
  while (i < html.size()) {
    const size_t lt = html.find('<', i);
    text.Text(html.substr(i, (lt == std::string_view::npos ? html.size() : lt) - i));
    if (lt == std::string_view::npos) break;
    i = lt;
    if (html.compare(i, 4, "<!--") == 0) {
      const size_t end = html.find("-->", i + 4);
      i = end == std::string_view::npos ? html.size() : end + 3;
      continue;
    }
    size_t k = i + 1;
    const bool closing = k < html.size() && html[k] == '/';
    if (closing) ++k;
    size_t nameEnd = k;
    while (nameEnd < html.size() && std::isalnum(static_cast<unsigned char>(html[nameEnd]))) ++nameEnd;
    if (nameEnd == k) {
      // Not a tag ("a < b", "<!DOCTYPE", "<?xml"): skip declarations, keep a
      // lone "<" as text.
      if (k < html.size() && (html[k] == '!' || html[k] == '?')) {
        const size_t end = html.find('>', k);
        i = end == std::string_view::npos ? html.size() : end + 1;
      } else {
        text.Text("<");
        i = lt + 1;
      }
      continue;
    }
    const std::string name = LowerCopy(html.substr(k, nameEnd - k));
    // The tag ends at the first ">" outside quotes.
    size_t end = nameEnd;
    char quote = 0;
    for (; end < html.size(); ++end) {
      const char c = html[end];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        break;
      }
    }
    const std::string_view inside = html.substr(nameEnd, end - nameEnd);
    i = end < html.size() ? end + 1 : html.size();
    if (closing) {
      if (name == "td" || name == "th") text.Break('\t');
      else if (IsBlockTag(name)) text.Break('\n');
      continue;
    }
    if (name == "script" || name == "style" || name == "title" || name == "textarea" || name == "noscript" ||
        name == "template") {
      // Raw text up to the closing tag.
      size_t close = html.find("</", i);
      while (close != std::string_view::npos && LowerCopy(html.substr(close + 2, name.size())) != name)
        close = html.find("</", close + 2);
      const std::string_view raw = html.substr(i, close == std::string_view::npos ? html.size() - i : close - i);
      if (name == "title" && page.title.empty()) {
        TTextBuilder title;
        title.Text(raw);
        page.title = title.Take();
        if (!page.title.empty() && page.title.back() == '\n') page.title.pop_back();
      } else if (name == "textarea") {
        text.Text(raw);
      }
      i += raw.size();
      const size_t gt = html.find('>', i);
      i = gt == std::string_view::npos ? html.size() : gt + 1;
      continue;
    }
    if (name == "a" || name == "area") {
      bool found = false;
      std::string href = Attribute(inside, "href", &found);
      if (found) page.links.push_back(std::move(href));
    }
    if (name == "td" || name == "th") text.Break('\t');
    else if (IsBlockTag(name)) text.Break('\n');
  }
  page.text = text.Take();
  return page;
}

}  // namespace vantrel

#include "browse/contacts/ContactPage.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <deque>
#include <future>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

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

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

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

// Text that collapses blanks as a page shows them, and ends lines and cells.
class TTextBuilder {
 public:
  explicit TTextBuilder(std::string& out) : out_(out) {}
  void Text(std::string_view decoded) {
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

 private:
  std::string& out_;
  bool pendingBlank_ = false;
};

bool IsBlockTag(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_P:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_TBODY:
    case GUMBO_TAG_THEAD:
    case GUMBO_TAG_TFOOT:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_OPTION:
    case GUMBO_TAG_SELECT:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_LEGEND:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_BODY:
    case GUMBO_TAG_HTML:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_SUMMARY: return true;
    default: return false;
  }
}

// Elements whose content a page does not show as text.
bool IsUnshown(const GumboElement& e) {
  switch (e.tag) {
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_TITLE: return true;
    default: break;
  }
  if (gumbo_get_attribute(&e.attributes, "hidden")) return true;
  if (const GumboAttribute* style = gumbo_get_attribute(&e.attributes, "style")) {
    std::string css;
    for (const char* p = style->value; *p; ++p)
      if (!IsBlank(*p)) css += LowerChar(*p);
    if (css.find("display:none") != std::string::npos || css.find("visibility:hidden") != std::string::npos)
      return true;
  }
  return false;
}

// The text of an element's children (for the title).
std::string ChildText(const GumboElement& e) {
  std::string out;
  for (unsigned i = 0; i < e.children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(e.children.data[i]);
    if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE || child->type == GUMBO_NODE_CDATA)
      out += child->v.text.text;
  }
  return out;
}

// Elements that keep their content as raw text up to their own end tag; a
// piece is never cut inside one (nor inside a comment).
constexpr std::string_view kRawTextTags[] = {"script", "style",   "textarea", "title",   "xmp",
                                             "iframe", "noembed", "noframes", "noscript"};

// Whether `html[at]` (just after "<" or "</") starts the tag `name`.
bool TagNameAt(std::string_view html, size_t at, std::string_view name) {
  if (at + name.size() > html.size()) return false;
  for (size_t k = 0; k < name.size(); ++k)
    if (LowerChar(html[at + k]) != name[k]) return false;
  const size_t after = at + name.size();
  return after == html.size() || IsBlank(html[after]) || html[after] == '>' || html[after] == '/';
}

// Where the tag whose name starts at `at` ends (just after its ">"), read
// by the HTML5 tokenizer's rules: a quote opens a value only after "=" (an
// apostrophe as a name, as in '="", is part of the name), and ">" or "<"
// inside a quoted value ends nothing. npos when the page ends inside the
// tag, which the parser then leaves out.
size_t TagEnd(std::string_view html, size_t at) {
  enum class TState { Name, BeforeName, AttrName, AfterName, BeforeValue, Unquoted, AfterQuoted, SelfClosing };
  TState state = TState::Name;
  for (size_t i = at; i < html.size(); ++i) {
    const char c = html[i];
    const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    switch (state) {
      case TState::Name:
      case TState::AttrName:
      case TState::Unquoted:
        if (c == '>') return i + 1;
        if (blank) state = state == TState::AttrName ? TState::AfterName : TState::BeforeName;
        else if (c == '/' && state != TState::Unquoted) state = TState::SelfClosing;
        else if (c == '=' && state == TState::AttrName) state = TState::BeforeValue;
        break;
      case TState::BeforeName:
      case TState::AfterName:
      case TState::AfterQuoted:
      case TState::SelfClosing:
        if (c == '>') return i + 1;
        if (blank) state = state == TState::AfterName ? TState::AfterName : TState::BeforeName;
        else if (c == '/') state = TState::SelfClosing;
        else if (c == '=' && state == TState::AfterName) state = TState::BeforeValue;
        else state = TState::AttrName;  // "=" here starts a name
        break;
      case TState::BeforeValue:
        if (c == '>') return i + 1;
        if (c == '"' || c == '\'') {
          const void* close = std::memchr(html.data() + i + 1, c, html.size() - i - 1);
          if (!close) return std::string_view::npos;
          i = static_cast<size_t>(static_cast<const char*>(close) - html.data());
          state = TState::AfterQuoted;
        } else if (!blank) {
          state = TState::Unquoted;
        }
        break;
    }
  }
  return std::string_view::npos;
}

// Where the raw text of element `name`, starting at `from`, ends (at its
// "</name"), or the end of `html`.
size_t RawTextEnd(std::string_view html, size_t from, std::string_view name) {
  for (size_t at = html.find("</", from); at != std::string_view::npos; at = html.find("</", at + 2))
    if (TagNameAt(html, at + 2, name)) return at;
  return html.size();
}

// A page is read in pieces, each cut before a tag: the parser builds a whole
// tree of a piece, and its work and memory grow faster than the piece where
// elements nest deeply, so each piece holds at most so many tags.
constexpr size_t kPieceTags = 1000;
constexpr size_t kPieceBytes = 256 << 10;
constexpr size_t kPieceSlackTags = 250;
constexpr size_t kPieceSlackBytes = 64 << 10;
constexpr std::string_view kLineTags[] = {"tr", "p",  "div", "li", "br", "dt", "dd",      "table",   "ul",   "ol",
                                          "h1", "h2", "h3",  "h4", "h5", "h6", "section", "article", "form", "hr"};

// Elements of raw text whose content a page never shows: one that is longer
// than a piece, or never closed, is left out of the pieces altogether.
constexpr std::string_view kUnshownRawTags[] = {"script",  "style",    "textarea", "iframe",
                                                "noembed", "noframes", "noscript"};

// Where a piece may end inside the text [lo, hi) (no tag in it): after a
// blank if there is one near `hi`, else before a character (never inside a
// UTF-8 sequence, a character reference or a CR LF pair); the place is in
// (lo, hi]. Returns `lo` when there is no such place.
size_t TextCut(std::string_view html, size_t lo, size_t hi) {
  constexpr size_t kLookBack = 4096;
  for (size_t c = hi; c > lo && hi - c < kLookBack; --c)
    if (html[c - 1] == ' ' || html[c - 1] == '\n' || html[c - 1] == '\t') return c;
  // A character reference is at most 32 bytes long: cut before an "&" or
  // where none is that close before.
  constexpr size_t kLongestReference = 32;
  for (size_t c = hi; c > lo; --c) {
    if (html[c] == '&') return c;
    if ((static_cast<unsigned char>(html[c]) & 0xC0) == 0x80 || html[c - 1] == '\r') continue;
    const size_t back = c > kLongestReference ? c - kLongestReference : 0;
    if (html.substr(back, c - back).find('&') == std::string_view::npos) return c;
  }
  return lo;
}

// The first `c` in html[from, to), or npos.
size_t FindIn(std::string_view html, char c, size_t from, size_t to) {
  if (from >= to) return std::string_view::npos;
  const void* at = std::memchr(html.data() + from, c, to - from);
  return at ? static_cast<size_t>(static_cast<const char*>(at) - html.data()) : std::string_view::npos;
}

// What the "<" at `lt` starts: a comment (`commentEnd`: just after its
// "-->", or the page's end), a start or end tag (`name`: where its name
// starts), or neither (text).
struct TMarkupAt {
  enum class TKind { Comment, Tag, Text } kind;
  size_t commentEnd = 0;
  bool closing = false;
  size_t name = 0;
};

TMarkupAt MarkupAt(std::string_view html, size_t lt) {
  if (html.compare(lt, 4, "<!--") == 0) {
    const size_t end = html.find("-->", lt + 4);
    return {TMarkupAt::TKind::Comment, end == std::string_view::npos ? html.size() : end + 3};
  }
  const bool closing = lt + 1 < html.size() && html[lt + 1] == '/';
  const size_t name = lt + (closing ? 2 : 1);
  if (name >= html.size() || !IsAsciiLetter(html[name])) return {TMarkupAt::TKind::Text};
  return {TMarkupAt::TKind::Tag, 0, closing, name};
}

// Where a piece ends and the next one starts.
struct TPieceEnd {
  size_t end;
  size_t next;
  // The piece ends inside a run of text, which the next one continues.
  bool inText = false;
};

// The piece that starts at `from`: it ends before the first tag past the
// piece's limits, never inside a tag, a comment or an element of raw text;
// a tag that the page ends inside ends the last piece before it; a run
// of text longer than the limits is cut in the text. A comment or an
// element of unshown raw text longer than a piece (or never closed) ends
// the piece, and the next one starts after it. `tables` counts the tables
// open at the end (opened less closed).
TPieceEnd PieceEnd(std::string_view html, size_t from, int* tables) {
  constexpr size_t kHardBytes = kPieceBytes + kPieceSlackBytes;
  size_t tags = 0;
  size_t pos = from;
  // Where the text after the last tag starts (npos: inside a tag).
  size_t textFrom = from;
  while (pos < html.size()) {
    // The next tag is looked for up to the hard limit only: a page of long
    // runs of text without a tag is not searched to its end for each piece.
    const size_t bound = std::min(html.size(), from + kHardBytes + 1);
    size_t lt = FindIn(html, '<', pos, bound);
    // A run of text past the limits is cut inside itself.
    if (lt == std::string_view::npos && bound - from > kHardBytes) {
      if (textFrom == std::string_view::npos) {
        const size_t gt = FindIn(html, '>', pos, bound);
        textFrom = gt == std::string_view::npos ? std::string_view::npos : gt + 1;
      }
      if (textFrom != std::string_view::npos) {
        const size_t lo = std::max(textFrom, from + kPieceBytes);
        if (lo < from + kHardBytes) {
          const size_t cut = TextCut(html, lo, from + kHardBytes);
          if (cut > lo) return {cut, cut, true};
        }
      }
    }
    if (lt == std::string_view::npos) lt = html.find('<', std::max(pos, bound));
    if (lt == std::string_view::npos) break;
    const TMarkupAt markup = MarkupAt(html, lt);
    if (markup.kind == TMarkupAt::TKind::Comment) {
      if (markup.commentEnd - lt > kPieceBytes) return {lt, markup.commentEnd};
      pos = markup.commentEnd;
      textFrom = pos;
      continue;
    }
    if (markup.kind == TMarkupAt::TKind::Text) {
      pos = lt + 1;
      continue;
    }
    const bool closing = markup.closing;
    const size_t name = markup.name;
    // Past the limits, the piece ends before the next tag that starts a
    // line (a row, a paragraph …), so that no cell or line is split; or
    // before any tag a little further on.
    if (lt > from && (tags >= kPieceTags || lt - from >= kPieceBytes)) {
      if (tags >= kPieceTags + kPieceSlackTags || lt - from >= kHardBytes) return {lt, lt};
      if (!closing)
        for (std::string_view line : kLineTags)
          if (TagNameAt(html, name, line)) return {lt, lt};
    }
    // The tag is passed over whole: no piece ends inside it (at a "<" in a
    // quoted value). When the page ends inside it, the parser leaves it out,
    // and so does the reading, without handing the parser the rest of the
    // page (a value never closed).
    const size_t tagEnd = TagEnd(html, name);
    if (tagEnd == std::string_view::npos) return {lt, html.size()};
    ++tags;
    pos = tagEnd;
    textFrom = tagEnd;
    if (TagNameAt(html, name, "table")) *tables = std::max(0, *tables + (closing ? -1 : 1));
    if (closing) continue;
    if (TagNameAt(html, name, "plaintext")) return {html.size(), html.size()};
    for (std::string_view raw : kRawTextTags) {
      if (TagNameAt(html, name, raw)) {
        pos = RawTextEnd(html, tagEnd, raw);
        textFrom = std::string_view::npos;
        if (pos - lt > kPieceBytes &&
            std::find(std::begin(kUnshownRawTags), std::end(kUnshownRawTags), raw) != std::end(kUnshownRawTags)) {
          // Left out whole: the next piece starts after its end tag.
          const size_t gt = html.find('>', pos);
          return {lt, gt == std::string_view::npos ? html.size() : gt + 1};
        }
        break;
      }
    }
  }
  return {html.size(), html.size()};
}

// A hidden element that a piece's end leaves open: the pieces after it lie
// inside it up to its end tag, or up to an end tag of an element it lies in
// (which closes it too).
struct THiddenOpen {
  std::string name;
  std::vector<std::string> outer;
  // Elements of its own name open inside it, itself included.
  int depth = 1;
};

// Where the hidden element `open` ends in html[from, to) (at the "<" of the
// end tag that closes it), or npos when it goes on past `to`; `open.depth`
// follows the elements of its name that open and close on the way. The
// range starts and ends between tags (as pieces do).
size_t HiddenEnd(std::string_view html, size_t from, size_t to, THiddenOpen& open) {
  size_t pos = from;
  while (pos < to) {
    const size_t lt = FindIn(html, '<', pos, to);
    if (lt == std::string_view::npos) return lt;
    const TMarkupAt markup = MarkupAt(html, lt);
    if (markup.kind != TMarkupAt::TKind::Tag) {
      pos = markup.kind == TMarkupAt::TKind::Comment ? markup.commentEnd : lt + 1;
      continue;
    }
    const bool closing = markup.closing;
    const size_t name = markup.name;
    const size_t tagEnd = TagEnd(html, name);
    if (tagEnd == std::string_view::npos) return tagEnd;
    pos = tagEnd;
    if (closing) {
      if (TagNameAt(html, name, open.name) && --open.depth == 0) return lt;
      for (const std::string& outer : open.outer)
        if (TagNameAt(html, name, outer)) return lt;
      continue;
    }
    if (TagNameAt(html, name, open.name)) ++open.depth;
    for (std::string_view raw : kRawTextTags) {
      if (TagNameAt(html, name, raw)) {
        pos = RawTextEnd(html, tagEnd, raw);
        break;
      }
    }
  }
  return std::string_view::npos;
}

// Elements whose end tag may be left out (the parser closes them by what
// follows): where one ends cannot be told from its end tag alone.
bool EndTagOptional(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_P:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_OPTION:
    case GUMBO_TAG_OPTGROUP:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
    case GUMBO_TAG_TBODY:
    case GUMBO_TAG_THEAD:
    case GUMBO_TAG_TFOOT:
    case GUMBO_TAG_COLGROUP:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_RB:
    case GUMBO_TAG_RT:
    case GUMBO_TAG_RTC:
    case GUMBO_TAG_RP:
    case GUMBO_TAG_HTML:
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_BODY:
    case GUMBO_TAG_UNKNOWN: return true;
    default: return false;
  }
}

// Reads the tree of one piece into `page` and `text`.
class TTreeReader {
 public:
  // `continuesText`: the piece starts inside a run of text that the piece
  // before began (the root element of its tree is the parser's, not the
  // page's, and ends no line). `cutInText`: the piece ends inside a run of
  // text, after `length` bytes: the elements that its end closes end no
  // line (the text goes on in the next piece). `continuedShown`: whether
  // the run of text that the piece continues is shown (it may lie inside a
  // hidden element that the piece before opened).
  // `hiddenBefore`: the piece's first so many bytes lie inside a hidden
  // element that a piece before opened.
  TTreeReader(TPageContent& page, TTextBuilder& text, bool continuesText, bool cutInText, size_t length,
              bool continuedShown, size_t hiddenBefore)
      : page_(page),
        text_(text),
        continuesText_(continuesText),
        cutInText_(cutInText),
        length_(length),
        continuedShown_(continuedShown),
        hiddenBefore_(hiddenBefore) {}

  // An element that the piece's end leaves open (the next piece goes on
  // inside it), the innermost first.
  struct TOpenElement {
    GumboTag tag;
    bool shown;
  };
  const std::vector<TOpenElement>& OpenAtEnd() const { return openAtEnd_; }

  // Whether the last text of the piece is shown: for a piece that ends
  // inside a run of text, whether the rest of the run is.
  bool LastTextShown() const { return lastTextShown_; }

  void Read(const GumboNode* root) {
    // Depth first without recursion: an entry is a node, or the end of an
    // element (`closing`) whose line or cell break follows its content.
    struct TEntry {
      const GumboNode* node;
      bool closing;
      bool shown;
      // For a closing entry: the text, the link text and the links before
      // the element.
      size_t textBefore = 0;
      size_t linkTextBefore = 0;
      size_t linksBefore = 0;
    };
    std::vector<TEntry> stack{{root, false, true}};
    while (!stack.empty()) {
      const TEntry entry = stack.back();
      stack.pop_back();
      const GumboNode* node = entry.node;
      if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
        // The text before the piece's first element continues the run of
        // the piece before, and is shown as that run is.
        const bool shown = entry.shown && (!continuesText_ || elementSeen_ || continuedShown_) &&
                           node->v.text.start_pos.offset >= hiddenBefore_;
        lastTextShown_ = shown;
        if (!shown) continue;
        const size_t before = page_.text.size();
        text_.Text(node->v.text.text);
        if (inLink_ > 0) linkText_ += page_.text.size() - before;
        continue;
      }
      if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT) continue;
      const GumboVector& children =
          node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
      if (node->type == GUMBO_NODE_ELEMENT) {
        const GumboElement& e = node->v.element;
        const bool root = continuesText_ && node->parent && node->parent->type == GUMBO_NODE_DOCUMENT;
        if (entry.closing) {
          if (e.tag == GUMBO_TAG_A) --inLink_;
          const bool openAtEnd = e.original_end_tag.length == 0 && e.end_pos.offset >= length_;
          // Elements opened in the hidden part are left to that part.
          if (openAtEnd && !root && (e.original_tag.length == 0 || e.start_pos.offset >= hiddenBefore_))
            openAtEnd_.push_back({e.tag, entry.shown});
          if (!entry.shown) continue;
          const bool closedByCut = cutInText_ && openAtEnd;
          if (!root && !closedByCut) Close(e.tag);
          if (IsBlockTag(e.tag) || e.tag == GUMBO_TAG_TD || e.tag == GUMBO_TAG_TH)
            NoteLinkList(entry.textBefore, entry.linkTextBefore, entry.linksBefore);
          continue;
        }
        if (!root) elementSeen_ = true;
        if (e.tag == GUMBO_TAG_TEMPLATE) continue;  // not part of the page until a script uses it
        if (e.tag == GUMBO_TAG_TITLE && page_.title.empty() && !titleSeen_) {
          titleSeen_ = true;
          std::string title;
          TTextBuilder builder(title);
          builder.Text(ChildText(e));
          page_.title = std::move(title);
        }
        if (e.tag == GUMBO_TAG_NOSCRIPT) continue;  // raw text where scripts run, as in the browse window
        if ((e.tag == GUMBO_TAG_A || e.tag == GUMBO_TAG_AREA))
          if (const GumboAttribute* href = gumbo_get_attribute(&e.attributes, "href"))
            page_.links.emplace_back(href->value);
        if (e.tag == GUMBO_TAG_A) {
          ++inLink_;
          ++linkCount_;
        }
        // An element the parser made up (no tag of its own) is hidden only
        // as its parent is.
        const bool shown =
            entry.shown && !IsUnshown(e) && (e.original_tag.length == 0 || e.start_pos.offset >= hiddenBefore_);
        if (shown && !root) Open(e.tag);
        stack.push_back({node, true, shown, page_.text.size(), linkText_, linkCount_});
        for (unsigned i = children.length; i-- > 0;)
          stack.push_back({static_cast<const GumboNode*>(children.data[i]), false, shown});
        continue;
      }
      for (unsigned i = children.length; i-- > 0;)
        stack.push_back({static_cast<const GumboNode*>(children.data[i]), false, entry.shown});
    }
  }

 private:
  void Open(GumboTag tag) {
    if (tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH) text_.Break('\t');
    else if (IsBlockTag(tag)) text_.Break('\n');
  }
  void Close(GumboTag tag) { Open(tag); }

  // An element whose text is mostly that of several links is a list of
  // links; its text range is noted (joined with one before it that it
  // touches or holds).
  void NoteLinkList(size_t textBefore, size_t linkTextBefore, size_t linksBefore) {
    constexpr size_t kMinLinks = 4;
    const size_t end = page_.text.size();
    const size_t text = end - textBefore;
    const size_t linkText = linkText_ - linkTextBefore;
    if (linkCount_ - linksBefore < kMinLinks || text == 0 || linkText * 5 < text * 4) return;
    auto& lists = page_.linkLists;
    size_t begin = textBefore;
    while (!lists.empty() && lists.back().second >= begin) {
      begin = std::min(begin, lists.back().first);
      lists.pop_back();
    }
    lists.emplace_back(begin, end);
  }

  TPageContent& page_;
  TTextBuilder& text_;
  const bool continuesText_;
  const bool cutInText_;
  const size_t length_;
  const bool continuedShown_;
  const size_t hiddenBefore_;
  std::vector<TOpenElement> openAtEnd_;
  bool elementSeen_ = false;
  bool lastTextShown_ = true;
  bool titleSeen_ = false;
  int inLink_ = 0;
  size_t linkCount_ = 0;
  size_t linkText_ = 0;
};

}  // namespace

std::string_view HtmlAsUtf8(std::string_view bytes, std::string& converted) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return bytes.substr(3);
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
                   charset == "x-gbk" || charset == "euc-cn" || (charset.empty() && !WellFormedUtf8(bytes));
  if (!gbk) return bytes;
  converted = LocalToUtf8(bytes);
  return converted;
}

std::string HtmlToUtf8(std::string_view bytes) {
  std::string converted;
  const std::string_view utf8 = HtmlAsUtf8(bytes, converted);
  return utf8.data() == converted.data() ? std::move(converted) : std::string(utf8);
}

namespace {

// A piece given to the parser, its tree to come.
struct TParsedPiece {
  size_t from;
  TPieceEnd piece;
  bool continuesText;
  std::future<GumboOutput*> output;
};

// The parser is most of the reading's time: the pieces after the first are
// parsed ahead on threads of their own, side by side, and read in order; at
// most so many trees wait at a time, so that the memory held stays bounded
// however long the page.
constexpr size_t kPiecesAhead = 3;

}  // namespace

TPageContent PageFromHtml(std::string_view html, std::stop_token stop) {
  TPageContent page;
  // The text is about as long as the page at most (with the line break at
  // its end): room for it once, not grown (and copied) step by step.
  page.text.reserve(html.size() + 16);
  TTextBuilder text(page.text);
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;  // the parse errors are not needed; keeping them costs memory
  bool first = true;
  bool inText = false;         // the piece before ended inside a run of text
  bool continuedShown = true;  // and that run is shown
  std::optional<THiddenOpen> hidden;
  int tables = 0;
  size_t from = 0;
  std::deque<TParsedPiece> ahead;
  auto parseAhead = [&] {
    while (ahead.size() < kPiecesAhead && from < html.size() && !stop.stop_requested()) {
      // The first piece is a whole document; the ones after it continue the
      // body (or the table the piece before left open).
      GumboOptions pieceOptions = options;
      pieceOptions.fragment_context = first ? GUMBO_TAG_LAST : tables > 0 ? GUMBO_TAG_TABLE : GUMBO_TAG_BODY;
      const TPieceEnd piece = PieceEnd(html, from, &tables);
      if (piece.end > from) {
        const std::string_view bytes = html.substr(from, piece.end - from);
        auto parse = [pieceOptions, bytes] {
          return gumbo_parse_with_options(&pieceOptions, bytes.data(), bytes.size());
        };
        // The first piece is parsed where it is read (a page of one piece
        // needs no other thread), and so is a short piece (one of many tags,
        // which a thread would cost more than it saves) or any when no
        // thread can be had.
        const bool aside = !first && bytes.size() >= kPieceBytes / 2;
        std::future<GumboOutput*> output;
        try {
          output = std::async(aside ? std::launch::async : std::launch::deferred, parse);
        } catch (const std::system_error&) {
          output = std::async(std::launch::deferred, parse);
        }
        ahead.push_back({from, piece, inText, std::move(output)});
        first = false;
      }
      inText = piece.inText;
      from = piece.next;
    }
  };
  parseAhead();
  while (!ahead.empty()) {
    TParsedPiece next = std::move(ahead.front());
    ahead.pop_front();
    parseAhead();
    GumboOutput* output = next.output.get();
    if (!output) continue;
    if (!stop.stop_requested()) {
      // The part of the piece inside a hidden element left open before.
      size_t hiddenBefore = 0;
      bool hiddenGoesOn = false;
      if (hidden) {
        const size_t end = HiddenEnd(html, next.from, next.piece.end, *hidden);
        hiddenGoesOn = end == std::string_view::npos;
        hiddenBefore = (hiddenGoesOn ? next.piece.end : end) - next.from;
      }
      TTreeReader reader(page, text, next.continuesText, next.piece.inText, next.piece.end - next.from, continuedShown,
                         hiddenBefore);
      reader.Read(output->document);
      continuedShown = reader.LastTextShown();
      if (!hiddenGoesOn) {
        // The outermost hidden element that the piece leaves open, and the
        // shown ones it lies in.
        hidden.reset();
        std::vector<std::string> outer;
        const auto& open = reader.OpenAtEnd();
        for (auto it = open.rbegin(); it != open.rend(); ++it) {
          if (it->shown) {
            outer.emplace_back(gumbo_normalized_tagname(it->tag));
            continue;
          }
          if (!EndTagOptional(it->tag)) hidden = THiddenOpen{gumbo_normalized_tagname(it->tag), std::move(outer)};
          break;
        }
      }
    }
    gumbo_destroy_output(&options, output);
  }
  text.Break('\n');
  if (page.text.capacity() > page.text.size() + page.text.size() / 2 + 4096) page.text.shrink_to_fit();
  return page;
}

}  // namespace vantrel

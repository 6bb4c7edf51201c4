// A saved HTML page read the way the browse window reads a page on display:
// its title, its visible text and its link targets, as UTF-8. Plain C++.
#pragma once

#include <stop_token>
#include <string>
#include <string_view>

#include "browse/contacts/ContactFinder.h"

namespace vantrel {

// The page's bytes as UTF-8: GBK (gbk, gb2312, gb18030, cp936) when the page
// says so in its first 4 KB ("charset=…"), or when it says nothing and is not
// well-formed UTF-8; UTF-8 otherwise. A UTF-8 byte order mark is dropped.
std::string HtmlToUtf8(std::string_view bytes);
// The same without a copy of a page that is UTF-8 already: a view of
// `bytes` (without the byte order mark), or of `converted`, which then
// receives the page converted from GBK.
std::string_view HtmlAsUtf8(std::string_view bytes, std::string& converted);

// Title, text and links of UTF-8 HTML, read by the HTML5 parsing rules (as
// a browser reads the page): scripts, styles, comments, form controls and
// hidden elements are left out; block elements and line breaks end a line,
// table cells are separated by tabs, runs of blanks collapse to one;
// character references are decoded. The links are the href values of every
// <a> and <area> in page order, as written. Time and memory grow linearly
// with the page, however its elements nest. A page longer than one piece
// (about 256 KB) is parsed in pieces, up to three long ones side by side on
// threads of their own. Stops early, with what it has, when `stop` is
// requested.
TPageContent PageFromHtml(std::string_view html, std::stop_token stop = {});

}  // namespace vantrel

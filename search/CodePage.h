// Conversions between UTF-8 and the local code page 936 (GBK with the euro
// sign at 0x80). Every text inside the program is a byte string in code page
// 936; these are the only places where other encodings meet it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// Decodes `text` as the web services' UTF-8 (one, two or three byte
// sequences, chosen by bit 5 of the lead byte) and converts the characters to
// code page 936. A character the code page lacks becomes "?". A continuation
// byte that is missing or malformed anywhere makes the whole result empty.
std::string Utf8ToLocal(std::string_view text);

// Converts a code page 936 text to UTF-8. A byte sequence that is not a
// character of the code page becomes U+FFFD.
std::string LocalToUtf8(std::string_view text);

// Converts well-formed UTF-8 (as Qt produces it) to code page 936; characters
// the code page lacks, and malformed input, become "?". Used at the edges
// where Unicode text of the widgets or the clipboard enters the program.
std::string UnicodeUtf8ToLocal(std::string_view utf8);

}  // namespace vantrel

/*
 * Builds lookup tables for code page 936 once from the iconv converters, then converts between
 * UTF-8 and that code page by walking them. Tables() hands out the one shared set, built at its
 * first call. Utf8ToLocal and UnicodeUtf8ToLocal decode UTF-8 into code points and hand each to
 * AppendLocal. LocalToUtf8 tries single bytes, then byte pairs, and writes the results with
 * AppendUtf8. When a converter cannot be opened, the tables keep only what was filled before the
 * constructor returns.
 */
#include "search/CodePage.h"

#include <iconv.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace vantrel {
namespace {

// Lookup tables built once from glibc's CP936 converter, so that conversions
// are plain table walks and behave the same for every input.
struct Cp936Tables {
  // Unicode (BMP) of each single byte; 0xFFFF where the byte is a lead byte
  // or undefined.
  std::array<uint16_t, 256> single{};
  // Unicode of each two-byte code (lead - 0x81) * 256 + trail; 0xFFFF if none.
  std::vector<uint16_t> dbcs;
  // Code page 936 bytes of each BMP character: 0 = none, otherwise the value
  // is the single byte (< 0x100) or lead << 8 | trail.
  std::vector<uint16_t> encode;

  // dbcs covers 126 lead bytes (0x81 to 0xFE) times 256 trail values; encode has one slot per BMP
  // code point, where 0 means no mapping.
  Cp936Tables() : dbcs(126 * 256, 0xFFFF), encode(65536, 0) {
    // ASCII is the same in both, even where the converter is missing.
    for (uint16_t b = 0; b < 0x80; ++b) single[b] = encode[b] = b;
    iconv_t dec = iconv_open("UCS-2LE", "CP936");
    iconv_t enc = iconv_open("CP936", "UCS-2LE");
    // If either direction fails to open, the one that did open is closed and the tables stay as
    // filled so far.
    if (dec == reinterpret_cast<iconv_t>(-1) || enc == reinterpret_cast<iconv_t>(-1)) {
      if (dec != reinterpret_cast<iconv_t>(-1)) iconv_close(dec);
      if (enc != reinterpret_cast<iconv_t>(-1)) iconv_close(enc);
      return;
    }
    auto decode = [&](const char* in, size_t len, uint16_t& out) {
      // Resets the converter state, so each code is decoded on its own and not after the previous
      // call's input.
      iconv(dec, nullptr, nullptr, nullptr, nullptr);
      char buf[8];
      char* ip = const_cast<char*>(in);
      char* op = buf;
      size_t il = len, ol = sizeof buf;
      // A code counts only when all its input is consumed and exactly one UCS-2LE unit comes out;
      // its two bytes are then joined little-endian.
      if (iconv(dec, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0 || op - buf != 2) return false;
      out = static_cast<uint16_t>(static_cast<unsigned char>(buf[0]) | (static_cast<unsigned char>(buf[1]) << 8));
      return true;
    };
    for (int b = 0x80; b < 256; ++b) {
      char c = static_cast<char>(b);
      uint16_t u;
      single[b] = decode(&c, 1, u) ? u : 0xFFFF;
    }
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
      for (int trail = 0x40; trail <= 0xFE; ++trail) {
        // Trail bytes run 0x40 to 0xFE without 0x7F.
        if (trail == 0x7F) continue;
        char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        uint16_t u;
        if (decode(in, 2, u)) dbcs[(lead - 0x81) * 256 + trail] = u;
      }
    }
    for (uint32_t u = 0x80; u < 65536; ++u) {
      // Surrogate values are not characters on their own, so they get no encoding.
      if (u >= 0xD800 && u <= 0xDFFF) continue;
      iconv(enc, nullptr, nullptr, nullptr, nullptr);
      // The code point is fed as UCS-2LE: U+4E2D becomes the bytes 0x2D, 0x4E.
      char in[2] = {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
      char buf[8];
      char* ip = in;
      char* op = buf;
      size_t il = 2, ol = sizeof buf;
      if (iconv(enc, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) continue;
      const size_t n = static_cast<size_t>(op - buf);
      // A one-byte result is stored as is; a two-byte result is packed lead << 8 | trail.
      if (n == 1) encode[u] = static_cast<unsigned char>(buf[0]);
      else if (n == 2)
        encode[u] =
            static_cast<uint16_t>((static_cast<unsigned char>(buf[0]) << 8) | static_cast<unsigned char>(buf[1]));
    }
    iconv_close(dec);
    iconv_close(enc);
  }
};

const Cp936Tables& Tables() {
  static const Cp936Tables tables;
  return tables;
}

void AppendLocal(std::string& out, uint32_t ch, const Cp936Tables& t) {
  // NUL is written directly because encode[0] is 0, which would otherwise read as "no mapping".
  if (ch == 0) {
    out.push_back('\0');
    return;
  }
  // Code points beyond the BMP have no table slot and become "?".
  const uint16_t code = ch < 65536 ? t.encode[ch] : 0;
  if (code == 0) {
    out.push_back('?');
  } else if (code < 0x100) {
    out.push_back(static_cast<char>(code));
  } else {
    out.push_back(static_cast<char>(code >> 8));
    out.push_back(static_cast<char>(code & 0xFF));
  }
}

// Only one to three byte forms are written; every caller passes a 16-bit value.
void AppendUtf8(std::string& out, uint32_t ch) {
  if (ch < 0x80) {
    out.push_back(static_cast<char>(ch));
  } else if (ch < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  }
}

inline bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

std::string Utf8ToLocal(std::string_view text) {
  const Cp936Tables& t = Tables();
  std::string out;
  out.reserve(text.size());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
    } else if ((b & 0x20) == 0) {
      // A truncated or broken sequence discards everything converted so far and returns empty.
      if (i + 1 >= n) return {};
      const unsigned char c1 = static_cast<unsigned char>(text[i + 1]);
      if (!IsContinuation(c1)) return {};
      AppendLocal(out, ((b & 0x1Fu) << 6) | (c1 & 0x3Fu), t);
      i += 2;
    } else {
      if (i + 2 >= n) return {};
      const unsigned char c1 = static_cast<unsigned char>(text[i + 1]);
      const unsigned char c2 = static_cast<unsigned char>(text[i + 2]);
      if (!IsContinuation(c1) || !IsContinuation(c2)) return {};
      AppendLocal(out, ((b & 0x0Fu) << 12) | ((c1 & 0x3Fu) << 6) | (c2 & 0x3Fu), t);
      i += 3;
    }
  }
  return out;
}

std::string LocalToUtf8(std::string_view text) {
  const Cp936Tables& t = Tables();
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    // A mapped single byte wins over reading it as a lead byte.
    if (t.single[b] != 0xFFFF) {
      AppendUtf8(out, t.single[b]);
      ++i;
      continue;
    }
    // A lead byte that is last in the text, or whose pair is undefined, falls through to U+FFFD.
    if (b >= 0x81 && b <= 0xFE && i + 1 < n) {
      const uint16_t u = t.dbcs[(b - 0x81) * 256 + static_cast<unsigned char>(text[i + 1])];
      if (u != 0xFFFF) {
        AppendUtf8(out, u);
        i += 2;
        continue;
      }
    }
    AppendUtf8(out, 0xFFFD);
    // Only one byte is consumed, so the following byte is tried again as a new start.
    ++i;
  }
  return out;
}

std::string UnicodeUtf8ToLocal(std::string_view utf8) {
  const Cp936Tables& t = Tables();
  std::string out;
  out.reserve(utf8.size());
  const size_t n = utf8.size();
  for (size_t i = 0; i < n;) {
    const unsigned char b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    // Well-formed UTF-8 only: no overlong forms, surrogates or values beyond
    // U+10FFFF. Each malformed part (a lead byte with the continuation bytes
    // that fit it) becomes one "?".
    uint32_t ch;
    size_t len;
    // E0 needs A0 to BF (no overlong forms). ED needs 80 to 9F (no surrogates). F0 needs 90 or
    // above, and F4 caps at 8F (nothing beyond U+10FFFF).
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      ch = b & 0x1Fu;
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      ch = b & 0x0Fu;
      len = 3;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      ch = b & 0x07u;
      len = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      // The bytes C0, C1, F5 to FF and lone continuation bytes each become one "?".
      out.push_back('?');
      ++i;
      continue;
    }
    size_t k = 1;
    for (; k < len && i + k < n; ++k) {
      const unsigned char c = static_cast<unsigned char>(utf8[i + k]);
      if (k == 1 ? (c < lo || c > hi) : !IsContinuation(c)) break;
      ch = (ch << 6) | (c & 0x3Fu);
    }
    // k counts the lead byte and the accepted continuation bytes. A short sequence skips only
    // those, so the byte that stopped it is read again as a new lead: E4 41 gives "?" then "A".
    if (k < len) out.push_back('?');
    else AppendLocal(out, ch, t);
    i += k;
  }
  return out;
}

}  // namespace vantrel

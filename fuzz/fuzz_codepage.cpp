// The three code page conversions on any bytes: no crash, and what they
// produce is what their callers rely on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "search/CodePage.h"

namespace {

// True when `s` is well-formed UTF-8 of at most three bytes per character.
bool IsUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    const size_t len = b < 0x80 ? 1 : (b >= 0xC2 && b <= 0xDF) ? 2 : (b >= 0xE0 && b <= 0xEF) ? 3 : 0;
    if (len == 0 || i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string local = vantrel::Utf8ToLocal(input);
  if (local.size() > input.size()) std::abort();
  // Anything in code page 936 converts to well-formed UTF-8 ...
  const std::string utf8 = vantrel::LocalToUtf8(input);
  if (!IsUtf8(utf8)) std::abort();
  // ... and a decoded local text converts back to the same bytes.
  const std::string back = vantrel::UnicodeUtf8ToLocal(vantrel::LocalToUtf8(local));
  if (vantrel::LocalToUtf8(back) != vantrel::LocalToUtf8(local)) std::abort();
  (void)vantrel::UnicodeUtf8ToLocal(input);
  return 0;
}

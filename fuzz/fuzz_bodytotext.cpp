// Body to text on any bytes: the text has only CR LF line ends, ends with one
// when it is not empty, and holds no zero byte; made within the body's own
// memory, with room or without, it is the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "search/HttpClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const std::string text = vantrel::BodyToText(body);
  std::string roomy(body);
  roomy.reserve(2 * size + 2);
  if (vantrel::BodyToText(std::move(roomy), 0) != text || vantrel::BodyToText(std::string(body), 0) != text)
    std::abort();
  if (!text.empty() && (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0)) std::abort();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\0') std::abort();
    if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) std::abort();
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) std::abort();
  }
  return 0;
}

// The keyword splitter and the linear keyword count, with the literal
// delete-and-search count as the oracle. Input: keyword, a zero byte, page.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "search/THttpSearchThread.h"
#include "tests/search/LiteralCount.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  const std::string_view keys = split == std::string_view::npos ? input.substr(0, 8) : input.substr(0, split);
  const std::string_view page = split == std::string_view::npos ? input : input.substr(split + 1);
  // The literal count is quadratic; keep its pages small.
  if (page.size() > 4096) return 0;
  const int fast = vantrel::THttpSearchThread::CountKeys(page, keys);
  const int literal = vantrel::test::LiteralCountKeys(std::string(page), keys);
  if (fast != literal) std::abort();
  return 0;
}

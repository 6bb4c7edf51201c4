// Time per byte of reading and finding contacts, on pages made of the
// input repeated: a page 16 times larger may take at most 6 times as long
// per byte (linear work gives about 1; work that grows with the square of
// the page gives 16). Each size is timed three times and the fastest run
// counts, so that a busy machine does not stop the fuzzer.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "browse/contacts/ContactFinder.h"
#include "browse/contacts/ContactPage.h"

namespace {

double SecondsPerByte(std::string_view unit, size_t size) {
  std::string page;
  page.reserve(size + unit.size());
  while (page.size() < size) page += unit;
  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const size_t found = vantrel::FindContacts(vantrel::PageFromHtml(page)).size();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (found > 16 * vantrel::kMaxFindingsPerColumn) std::abort();
    best = std::min(best, took.count());
  }
  return best / static_cast<double>(page.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 64) return 0;
  const std::string_view unit(reinterpret_cast<const char*>(data), size);
  const double small = SecondsPerByte(unit, 8 << 10);
  const double large = SecondsPerByte(unit, 128 << 10);
  // Below a microsecond for the whole small page, the clock says little.
  if (small * (8 << 10) > 1e-6 && large > 6 * small) {
    std::fprintf(stderr, "time per byte grows %.1f times from 8 KB to 128 KB\n", large / small);
    std::abort();
  }
  return 0;
}

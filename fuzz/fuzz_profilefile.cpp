// A profile file of any bytes: it loads whole or is refused with a message
// naming the file and a line, and a refused file changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "search/ProfileFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vantrel::TProfileSet set;
  std::string error;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!set.AddFile(text, "fuzz.json", error)) {
    if (set.Profiles().size() != 5 || error.rfind("fuzz.json:", 0) != 0) std::abort();
  } else if (set.Profiles().size() < 5) {
    std::abort();
  }
  return 0;
}

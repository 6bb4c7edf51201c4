/*
 * Applies the allocator limits once per process through std::call_once, and hands free heap memory
 * back through malloc_trim.
 */
#include "search/LargePages.h"

#include <malloc.h>

#include <mutex>

namespace vantrel {

void PrepareAllocatorForLargePages() {
  static std::once_flag once;
  std::call_once(once, [] {
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 4 * 1024 * 1024);
  });
}

void ReturnFreedMemory() { malloc_trim(0); }

}  // namespace vantrel

// Large blocks of memory that the system is asked to back with huge pages,
// so that filling one costs a few page faults instead of one per 4 KiB.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

namespace vantrel {

constexpr std::size_t kHugePageBytes = 2 * 1024 * 1024;

struct TFreeBlock {
  void operator()(char* block) const { std::free(block); }
};
using THugeBlock = std::unique_ptr<char, TFreeBlock>;

// A block of at least `size` bytes. From 2 MiB up it is a whole number of
// huge pages, aligned to one, and advised to be backed by them. Throws
// std::bad_alloc.
inline THugeBlock AllocateHugeBlock(std::size_t size) {
  if (size < kHugePageBytes) {
    void* block = std::malloc(size ? size : 1);
    if (!block) throw std::bad_alloc();
    return THugeBlock(static_cast<char*>(block));
  }
  const std::size_t rounded = (size + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
  void* block = std::aligned_alloc(kHugePageBytes, rounded);
  if (!block) throw std::bad_alloc();
  madvise(block, rounded, MADV_HUGEPAGE);
  return THugeBlock(static_cast<char*>(block));
}

}  // namespace vantrel

// Big read buffers on Linux: anonymous memory placed so that the reads'
// start (the allocation plus 4096) is 2 MiB aligned, with transparent huge
// pages asked for. Where THP is off, or madvise is refused, the same
// memory comes on normal pages and nothing else changes.
#include "platform/big_buffers.h"

#include <sys/mman.h>

#include <cstdint>

namespace {

const uintptr_t kPageBytes = 4096;
const uintptr_t kHugePageBytes = 2u << 20;
// The reads start this far into the allocation (4096 rounded down to 2048,
// which changes nothing for a page-aligned allocation).
const uintptr_t kReadOffset = 4096;

uintptr_t RoundUp(uintptr_t value, uintptr_t multiple) { return (value + multiple - 1) & ~(multiple - 1); }

}  // namespace

char* AllocateBigReadBuffer(size_t bytes) {
  // Map 2 MiB more than needed, keep the stretch whose read start is on a
  // 2 MiB boundary and give back the rest at both ends.
  uintptr_t length = RoundUp(bytes, kPageBytes);
  uintptr_t span = length + kHugePageBytes;
  void* region = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (region == MAP_FAILED) return nullptr;
  uintptr_t base = reinterpret_cast<uintptr_t>(region);
  uintptr_t start = RoundUp(base + kReadOffset, kHugePageBytes) - kReadOffset;
  uintptr_t end = start + length;
  if (start > base) munmap(region, start - base);
  if (base + span > end) munmap(reinterpret_cast<void*>(end), base + span - end);
  // Before the first touch, so that the faults already take huge pages.
  // Its outcome does not matter: normal pages serve as well, only slower.
  madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);
  return reinterpret_cast<char*>(start);
}

void ReleaseBigReadBuffer(char* allocation, size_t bytes) {
  if (allocation) munmap(allocation, RoundUp(bytes, kPageBytes));
}

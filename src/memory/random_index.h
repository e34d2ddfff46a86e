// The pseudo-random element index r(k) of the General family's fourth pass.
#pragma once

#include <cstdint>

// k * 16807 wraps modulo 2^32 and is read as signed; both remainders keep
// the sign of the dividend, and an index that is negative or too big gives
// way to k itself (about half of all k once the product wraps).
inline int32_t MemRandomIndex(int32_t k, int32_t elementCount) {
  int32_t product = int32_t(uint32_t(k) * 16807u);
  int32_t r = (product % 0x7FFFFFFF) % elementCount;
  if (r < 0 || r >= elementCount) r = k;
  return r;
}

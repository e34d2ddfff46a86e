// Durations from the tick clock.
#pragma once

#include <cstdint>

// Milliseconds from `earlier` to `later`, two readings of the 32-bit tick
// clock. The subtraction is modulo 2^32, so a wrap of the clock between the
// readings still gives the true duration; the result is the signed 32-bit
// value that the result lines print with "%d".
inline int32_t TickDiff(uint32_t later, uint32_t earlier) {
  return int32_t(uint32_t(later - earlier));
}

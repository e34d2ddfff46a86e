// The time-stamp counter test behind the command "timetest1".
#pragma once

#include <cstdint>

// Ten passes of back-to-back time-stamp counter readings, written to
// "Marnoscope.txt" in the current directory, one pass line each. When the
// file cannot be opened, one line goes to standard error and nothing else
// happens.
void TimeTest1();

// The low 32 bits of `later` minus `earlier`, two counter readings, as the
// signed value that the pass lines print.
inline int32_t TscElapsed(uint64_t later, uint64_t earlier) {
  return int32_t(uint32_t(later - earlier));
}

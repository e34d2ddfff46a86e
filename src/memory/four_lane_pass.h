// The timed pass of the parallel runs, made by the calling thread and by
// the worker alike: four 64-bit lanes, one scalar read per word, ascending.
#pragma once

#include <cstdint>

#include "common/ticks.h"
#include "memory/buffer_views.h"
#include "memory/keep_observable.h"
#include "platform/win32.h"

// Reads `words` 64-bit words from `start` and returns the pass time in ms.
inline int32_t FourLanePass(const MemWord* start, int32_t words) {
  DWORD t0 = GetTickCount();
  uint64_t a0 = 0, a1 = 0, a2 = 0, a3 = 0;
  for (int32_t w = 0; w < words; w += 4) {
    a0 |= start[w];
    a1 |= start[w + 1];
    a2 |= start[w + 2];
    a3 |= start[w + 3];
  }
  KeepObservable(a0);
  KeepObservable(a1);
  KeepObservable(a2);
  KeepObservable(a3);
  return TickDiff(GetTickCount(), t0);
}

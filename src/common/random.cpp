// Per-thread linear congruential generator (multiplier 214013, increment
// 2531011, value = bits 16-30 of the state).
#include "common/random.h"

namespace {
thread_local uint32_t randomState = 1;
}

void SeedRandom(uint32_t seed) { randomState = seed; }

int NextRandom() {
  randomState = randomState * 214013u + 2531011u;
  return int((randomState >> 16) & 0x7FFF);
}

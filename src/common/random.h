// The pseudo-random generator: 15-bit values from a linear congruential
// generator whose state belongs to the calling thread.
#pragma once

#include <cstdint>

void SeedRandom(uint32_t seed);

// Next value, 0 to 32767.
int NextRandom();

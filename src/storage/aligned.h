// Aligning buffers inside a larger allocation: unbuffered transfers need
// buffers aligned to the device's sector size or more.
#pragma once

#include <cstdint>

// `address` rounded down to a multiple of `alignment` (a power of two).
inline char* AlignDown(char* address, uintptr_t alignment) {
  return reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(address) & ~(alignment - 1));
}

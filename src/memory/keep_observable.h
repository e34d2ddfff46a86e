// Keeping a pass's accumulator alive: an empty asm that takes the value as
// an input, so the compiler must compute it, and with it every read that
// went into it (the DoNotOptimize idiom of google/benchmark). The memory
// clobber keeps a pass's stores before the clock reading that ends it.
// Costs nothing at run time: it emits no instruction.
#pragma once

#include <cstdint>

inline void KeepObservable(uint32_t value) { asm volatile("" : : "r,m"(value) : "memory"); }
inline void KeepObservable(uint64_t value) { asm volatile("" : : "r,m"(value) : "memory"); }

// After a store pass: the asm may read the buffer, so every store of the
// pass is made before it.
inline void KeepStored(const void* buffer) { asm volatile("" : : "r"(buffer) : "memory"); }

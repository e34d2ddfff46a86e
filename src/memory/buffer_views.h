// The buffer's two views: 32-bit elements and 64-bit words over the same
// bytes. The word type may alias the elements, so reading words after
// storing elements is well defined.
#pragma once

#include <cstdint>

typedef uint64_t __attribute__((may_alias)) MemWord;

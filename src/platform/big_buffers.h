// Memory for the big unbuffered reads of the volume benchmark (4 MiB and
// 8 MiB at a time). The reads go to the allocation's address plus 4096,
// rounded down to 2048; on Linux that address falls on a 2 MiB boundary
// and the memory asks for transparent huge pages, so that a read reaches
// the block layer as a few large segments instead of thousands of 4 KiB
// ones. Implemented in posix/big_buffers.cpp and windows/big_buffers.cpp.
#pragma once

#include <cstddef>

// `bytes` of memory, not yet cleared; null when there is none to be had.
char* AllocateBigReadBuffer(size_t bytes);

// Gives back what AllocateBigReadBuffer returned for the same `bytes`;
// null is ignored.
void ReleaseBigReadBuffer(char* allocation, size_t bytes);

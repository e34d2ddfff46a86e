// Big read buffers on Windows: the general heap. Large pages would need
// the "Lock pages in memory" privilege (SeLockMemoryPrivilege), which a
// user running the DLL through rundll32 does not hold; without it
// VirtualAlloc(MEM_LARGE_PAGES) fails, and normal pages are what the heap
// gives anyway.
#include "platform/big_buffers.h"

#include <cstdlib>

char* AllocateBigReadBuffer(size_t bytes) { return static_cast<char*>(malloc(bytes)); }

void ReleaseBigReadBuffer(char* allocation, size_t) { free(allocation); }

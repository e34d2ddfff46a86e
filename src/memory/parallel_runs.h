// The two parallel runs that close the memory benchmark: the calling thread
// and a worker read the buffer at the same time.
#pragma once

#include <cstdio>

// Runs A and B over `buffer` (the sizes are in MemTestShared) and writes
// their lines. Returns once no worker is running.
void MemParallelRuns(FILE* stream, void* buffer);

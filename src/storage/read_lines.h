// The result lines of the volume benchmark, composed from a duration by the
// shared rate rule.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/win32.h"

// 500 random reads of 4096 bytes, `errors` of them failed or short:
// "<key> %d (%.2fmS) (%d kB/sec) (Error %d)\n".
void WriteSmallReadsLine(FILE* stream, const char* key, int32_t elapsedMs, int32_t errors);

// 100 reads of 4 MiB: "<key> %d (%.2fmS) (%d MB/sec)\n".
void WriteBigReadsLine(FILE* stream, const char* key, int32_t elapsedMs);

// 40 queued reads of 8 MiB in far region `region`:
// "IO.SeqBigQueue %d (%.2fmS) (%d MB/sec) [%d]\n".
void WriteQueuedReadsLine(FILE* stream, int32_t elapsedMs, int32_t region);

// A test that could not run: "<key> failed gle=%ld\n".
void WriteFailedLine(FILE* stream, const char* key, DWORD error);

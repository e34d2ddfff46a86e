// The five read tests of the volume benchmark and what they share. IoSpeed
// opens the volume and runs them in this order; RandomLongSmallWait and
// SeqBigQueue are the far random and queued reads.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/win32.h"

// Counts and sizes of the reads, shared by the tests and their lines.
const int32_t kSmallReads = 500;          // each random test
const DWORD kSmallReadBytes = 4096;
const int32_t kBigReads = 100;            // each sequential test
const DWORD kBigReadBytes = 4194304;      // 4 MiB
const int32_t kQueuedReads = 40;
const DWORD kQueuedReadBytes = 8388608;   // 8 MiB

struct VolumeRun {
  FILE* report;
  HANDLE volume;           // synchronous, unbuffered, read access
  char volumePath[4 + 260];
  int32_t farRegions;      // whole 4 GiB units of the volume minus 2, at least 0
  bool sizeKnown;          // the size query succeeded
  DWORD sizeQueryError;    // its error code when it failed
  // The 4096-byte random-read buffer, aligned to 4096 inside randomArea.
  char randomArea[2 * 4096];
  char* randomBuffer;
  // The big-read buffer of the sequential tests (4 MiB + 4096 bytes, from
  // AllocateBigReadBuffer), from SeqBigWait to the end of SeqBigWaitGap;
  // null when it could not be had.
  char* bigAllocation;
  char* bigStart;
};

// The far-region count of a volume of `totalBytes`.
int32_t FarRegionCount(uint64_t totalBytes);

void RandomShortSmallWait(VolumeRun& run);
void SeqBigWait(VolumeRun& run);
void SeqBigWaitGap(VolumeRun& run);
// False when the volume has no far region: the benchmark ends there.
bool RandomLongSmallWait(VolumeRun& run);
void SeqBigQueue(VolumeRun& run);

// The raw volume benchmark: opens the volume that holds the current
// directory for unbuffered reading, learns its size, and runs the five read
// tests; here the routine and the first three tests (random 4 KiB reads in
// the first 128 MiB, and 4 MiB sequential reads without and with pauses).
#include "storage/io_speed.h"

#include <cstring>

#include "common/random.h"
#include "common/report.h"
#include "common/ticks.h"
#include "platform/big_buffers.h"
#include "storage/aligned.h"
#include "storage/read_lines.h"
#include "storage/volume_reads.h"

namespace {

const size_t kBigAllocationBytes = kBigReadBytes + 4096;
const DWORD kGapMs = 40;

}  // namespace

int32_t FarRegionCount(uint64_t totalBytes) {
  int64_t count = int64_t(totalBytes >> 32) - 2;
  return count < 0 ? 0 : int32_t(count);
}

void IoSpeed(FILE* stream) {
  VolumeRun run;
  memset(&run, 0, sizeof run);
  run.report = stream;

  // The drive prefix is the current directory up to its first backslash:
  // "C:" on Windows, the whole path on Linux.
  char directory[260] = {};
  DWORD length = GetCurrentDirectoryA(sizeof directory, directory);
  if (length == 0 || length >= sizeof directory) {
    // No text, or a deeper path than the buffer holds: there is no drive
    // prefix to open.
    DWORD error = length == 0 ? GetLastError() : DWORD(ERROR_FILENAME_EXCED_RANGE);
    WriteReport(stream, "IO.t1 FAIL gle=%d\n", int(error));
    return;
  }
  int prefix = int(strcspn(directory, "\\"));
  snprintf(run.volumePath, sizeof run.volumePath, "\\\\.\\%.*s", prefix, directory);
  char rootPath[260 + 1];
  snprintf(rootPath, sizeof rootPath, "%.*s\\", prefix, directory);

  run.volume = CreateFileA(run.volumePath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_NO_BUFFERING, nullptr);
  if (run.volume == INVALID_HANDLE_VALUE) {
    WriteReport(stream, "IO.t1 FAIL gle=%d\n", int(GetLastError()));
    return;
  }

  ULARGE_INTEGER freeToCaller, totalBytes, totalFree;
  freeToCaller.QuadPart = totalBytes.QuadPart = totalFree.QuadPart = 0;
  run.sizeKnown = GetDiskFreeSpaceExA(rootPath, &freeToCaller, &totalBytes, &totalFree) != FALSE;
  if (!run.sizeKnown) {
    // Unknown size: no far region is assumed, and the far test says why.
    run.sizeQueryError = GetLastError();
    totalBytes.QuadPart = 0;
  }
  run.farRegions = FarRegionCount(totalBytes.QuadPart);
  run.randomBuffer = AlignDown(run.randomArea + kSmallReadBytes, kSmallReadBytes);

  RandomShortSmallWait(run);
  SeqBigWait(run);
  SeqBigWaitGap(run);
  if (RandomLongSmallWait(run)) SeqBigQueue(run);

  CloseHandle(run.volume);
}

void RandomShortSmallWait(VolumeRun& run) {
  OVERLAPPED record;
  DWORD bytesRead;
  DWORD start = GetTickCount();
  int32_t errors = 0;
  for (int i = 0; i < kSmallReads; ++i) {
    memset(&record, 0, sizeof record);
    record.Offset = DWORD(NextRandom()) << 12;
    bytesRead = 0;
    ReadFile(run.volume, run.randomBuffer, kSmallReadBytes, &bytesRead, &record);
    if (bytesRead != kSmallReadBytes) ++errors;
  }
  DWORD end = GetTickCount();
  WriteSmallReadsLine(run.report, "IO.RandomShortSmallWait", TickDiff(end, start), errors);
}

void SeqBigWait(VolumeRun& run) {
  run.bigAllocation = AllocateBigReadBuffer(kBigAllocationBytes);
  if (!run.bigAllocation) {
    WriteFailedLine(run.report, "IO.SeqBigWait", ERROR_NOT_ENOUGH_MEMORY);
    return;
  }
  memset(run.bigAllocation, 0, kBigAllocationBytes);
  run.bigStart = AlignDown(run.bigAllocation + 4096, 2048);

  DWORD bytesRead;
  DWORD start = GetTickCount();
  // Each read continues where the one before left the handle's position.
  for (int i = 0; i < kBigReads; ++i) {
    bytesRead = 0;
    ReadFile(run.volume, run.bigStart, kBigReadBytes, &bytesRead, nullptr);
  }
  DWORD end = GetTickCount();
  WriteBigReadsLine(run.report, "IO.SeqBigWait", TickDiff(end, start));
}

void SeqBigWaitGap(VolumeRun& run) {
  if (!run.bigAllocation) {
    WriteFailedLine(run.report, "IO.SeqBigWaitGap", ERROR_NOT_ENOUGH_MEMORY);
    return;
  }
  DWORD bytesRead;
  DWORD start = GetTickCount();
  int32_t slept = 0;
  for (int i = 0; i < kBigReads; ++i) {
    bytesRead = 0;
    ReadFile(run.volume, run.bigStart, kBigReadBytes, &bytesRead, nullptr);
    // The measured pause, not the nominal one, is taken out.
    DWORD beforePause = GetTickCount();
    Sleep(kGapMs);
    slept += TickDiff(GetTickCount(), beforePause);
  }
  DWORD end = GetTickCount() - DWORD(slept);
  WriteBigReadsLine(run.report, "IO.SeqBigWaitGap", TickDiff(end, start));

  ReleaseBigReadBuffer(run.bigAllocation, kBigAllocationBytes);
  run.bigAllocation = nullptr;
  run.bigStart = nullptr;
}

// The far random and queued reads of the volume benchmark: 4 KiB reads that
// alternate between the first 128 MiB and a far 4 GiB region, and 40 reads
// of 8 MiB issued together through a second, overlapped handle and only
// then collected.
#include <cstring>

#include "common/random.h"
#include "common/ticks.h"
#include "platform/big_buffers.h"
#include "storage/aligned.h"
#include "storage/read_lines.h"
#include "storage/volume_reads.h"

namespace {

const int kTableRecords = 100;
const int kQueueBuffers = 4;
const size_t kQueueAllocationBytes = kQueuedReadBytes + 4096;

}  // namespace

bool RandomLongSmallWait(VolumeRun& run) {
  OVERLAPPED record;
  DWORD bytesRead;
  DWORD start = GetTickCount();
  int32_t errors = 0;
  for (int i = 0; i < kSmallReads; ++i) {
    memset(&record, 0, sizeof record);
    record.Offset = DWORD(NextRandom()) << 12;
    if (i % 2 == 1) {
      if (run.farRegions == 0) {
        // A volume under 12 GiB has no far region: the benchmark ends
        // here, after read 0. Where the size was never learnt, say so.
        if (!run.sizeKnown) WriteFailedLine(run.report, "IO.RandomLongSmallWait", run.sizeQueryError);
        return false;
      }
      record.OffsetHigh = DWORD(NextRandom() % run.farRegions + 1);
    }
    bytesRead = 0;
    ReadFile(run.volume, run.randomBuffer, kSmallReadBytes, &bytesRead, &record);
    if (bytesRead != kSmallReadBytes) ++errors;
  }
  DWORD end = GetTickCount();
  WriteSmallReadsLine(run.report, "IO.RandomLongSmallWait", TickDiff(end, start), errors);
  return true;
}

void SeqBigQueue(VolumeRun& run) {
  HANDLE queued = CreateFileA(run.volumePath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED | FILE_FLAG_NO_BUFFERING | FILE_FLAG_SEQUENTIAL_SCAN,
                              nullptr);
  if (queued == INVALID_HANDLE_VALUE) {
    WriteFailedLine(run.report, "IO.SeqBigQueue", GetLastError());
    return;
  }

  // Everything the timed stretch needs is ready before the clock is read.
  // A buffer or an event that cannot be had ends the test with one line.
  DWORD failure = ERROR_SUCCESS;
  char* buffers[kQueueBuffers] = {};
  char* starts[kQueueBuffers] = {};
  for (int b = 0; b < kQueueBuffers; ++b) {
    buffers[b] = AllocateBigReadBuffer(kQueueAllocationBytes);
    if (!buffers[b]) {
      failure = ERROR_NOT_ENOUGH_MEMORY;
      break;
    }
    memset(buffers[b], 0, kQueueAllocationBytes);
    starts[b] = AlignDown(buffers[b] + 4096, 2048);
  }

  OVERLAPPED table[kTableRecords];
  memset(table, 0, sizeof table);
  int32_t region = NextRandom() % run.farRegions;
  for (int i = 0; i < kTableRecords && failure == ERROR_SUCCESS; ++i) {
    table[i].hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!table[i].hEvent) failure = GetLastError();
    table[i].OffsetHigh = DWORD(region);
    table[i].Offset = DWORD(i) * kQueuedReadBytes;
  }

  if (failure == ERROR_SUCCESS) {
    DWORD bytesRead;
    DWORD transferred;
    // A request the system refused at once was never issued, and nothing
    // would ever signal its event: it is not waited for (on Windows that
    // wait would never end). It still counts as 8 MiB read.
    bool issued[kQueuedReads];
    DWORD start = GetTickCount();
    for (int i = 0; i < kQueuedReads; ++i) {
      bytesRead = 0;
      issued[i] = ReadFile(queued, starts[i % kQueueBuffers], kQueuedReadBytes, &bytesRead, &table[i]) ||
                  GetLastError() == ERROR_IO_PENDING;
    }
    for (int i = 0; i < kQueuedReads; ++i) {
      transferred = 0;
      if (issued[i]) GetOverlappedResult(queued, &table[i], &transferred, TRUE);
    }
    DWORD end = GetTickCount();
    WriteQueuedReadsLine(run.report, TickDiff(end, start), region);
  } else {
    WriteFailedLine(run.report, "IO.SeqBigQueue", failure);
  }

  for (char* buffer : buffers) ReleaseBigReadBuffer(buffer, kQueueAllocationBytes);
  for (OVERLAPPED& record : table)
    if (record.hEvent) CloseHandle(record.hEvent);
  CloseHandle(queued);
}

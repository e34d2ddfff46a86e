// The volume benchmark's result lines.
#include "storage/read_lines.h"

#include "common/rate.h"
#include "common/report.h"
#include "storage/volume_reads.h"

namespace {

// The queued test's amount is counted in MiB: 320.
const int32_t kQueuedMiB = int32_t(uint64_t(kQueuedReadBytes) * kQueuedReads / 1048576);

}  // namespace

void WriteSmallReadsLine(FILE* stream, const char* key, int32_t elapsedMs, int32_t errors) {
  int32_t kiloBytes = KiloBytesPerSecond(double(kSmallReads - errors) * double(kSmallReadBytes), elapsedMs);
  // All reads failed: the per-read time divides by one, and says 499.
  if (errors == kSmallReads) errors = kSmallReads - 1;
  double perRead = PerReadMs(elapsedMs, kSmallReads - errors);
  WriteReport(stream, "%s %d (%.2fmS) (%d kB/sec) (Error %d)\n", key, elapsedMs, perRead, kiloBytes,
              errors);
}

void WriteBigReadsLine(FILE* stream, const char* key, int32_t elapsedMs) {
  int32_t megaBytes = MegaBytesPerSecond(double(kBigReads) * double(kBigReadBytes), elapsedMs);
  WriteReport(stream, "%s %d (%.2fmS) (%d MB/sec)\n", key, elapsedMs,
              PerReadMs(elapsedMs, kBigReads), megaBytes);
}

void WriteQueuedReadsLine(FILE* stream, int32_t elapsedMs, int32_t region) {
  int32_t megaBytes = int32_t(RatePerSecond(kQueuedMiB, elapsedMs));
  WriteReport(stream, "IO.SeqBigQueue %d (%.2fmS) (%d MB/sec) [%d]\n", elapsedMs,
              PerReadMs(elapsedMs, kQueuedReads), megaBytes, region);
}

void WriteFailedLine(FILE* stream, const char* key, DWORD error) {
  // "%ld" takes a long: the signed 32-bit code widened (long is 64-bit on
  // Linux x86-64).
  WriteReport(stream, "%s failed gle=%ld\n", key, long(int32_t(error)));
}

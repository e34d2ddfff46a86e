// The volume benchmark's result lines.
#include "storage/read_lines.h"

#include "common/rate.h"
#include "common/report.h"

namespace {

const int32_t kSmallReads = 500;
const double kSmallReadBytes = 4096;
const int32_t kBigReads = 100;
const double kBigReadBytes = 4194304;
const int32_t kQueuedReads = 40;
const double kQueuedMiB = 8388608.0 * 40 / 1048576;  // 320

}  // namespace

void WriteSmallReadsLine(FILE* stream, const char* key, int32_t elapsedMs, int32_t errors) {
  int32_t kiloBytes = KiloBytesPerSecond(double(kSmallReads - errors) * kSmallReadBytes, elapsedMs);
  // All reads failed: the per-read time divides by one, and says 499.
  if (errors == kSmallReads) errors = kSmallReads - 1;
  double perRead = PerReadMs(elapsedMs, kSmallReads - errors);
  WriteReport(stream, "%s %d (%.2fmS) (%d kB/sec) (Error %d)\n", key, elapsedMs, perRead, kiloBytes,
              errors);
}

void WriteBigReadsLine(FILE* stream, const char* key, int32_t elapsedMs) {
  int32_t megaBytes = MegaBytesPerSecond(kBigReads * kBigReadBytes, elapsedMs);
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

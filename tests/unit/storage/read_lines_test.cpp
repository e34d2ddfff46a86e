// The volume benchmark's lines: rates and per-read times of the shared rule
// at the durations that matter, the far-region count, the failure line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "storage/read_lines.h"
#include "storage/volume_reads.h"

namespace {

// What `write` puts on a stream.
template <typename F>
std::string Written(F write) {
  char* text = nullptr;
  size_t size = 0;
  FILE* stream = open_memstream(&text, &size);
  write(stream);
  fclose(stream);
  std::string out(text, size);
  free(text);
  return out;
}

}  // namespace

TEST(ReadLines, RandomReads) {
  struct Case {
    int32_t ms, errors;
    const char* line;
  } cases[] = {
      {2000, 0, "IO.RandomShortSmallWait 2000 (4.00mS) (1000 kB/sec) (Error 0)\n"},
      // 0.016 s in single precision is a little more than 0.016.
      {16, 0, "IO.RandomShortSmallWait 16 (0.03mS) (124999 kB/sec) (Error 0)\n"},
      {0, 0, "IO.RandomShortSmallWait 0 (0.00mS) (0 kB/sec) (Error 0)\n"},
      // All reads failed: no bytes, the error count shows 499 and the
      // per-read time is the whole elapsed time.
      {0, 500, "IO.RandomShortSmallWait 0 (0.00mS) (0 kB/sec) (Error 499)\n"},
      {600, 500, "IO.RandomShortSmallWait 600 (600.00mS) (0 kB/sec) (Error 499)\n"},
      {1000, 250, "IO.RandomShortSmallWait 1000 (4.00mS) (1000 kB/sec) (Error 250)\n"},
      {1000, 499, "IO.RandomShortSmallWait 1000 (1000.00mS) (4 kB/sec) (Error 499)\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Written([&](FILE* s) { WriteSmallReadsLine(s, "IO.RandomShortSmallWait", c.ms, c.errors); }),
              c.line);
  EXPECT_EQ(Written([](FILE* s) { WriteSmallReadsLine(s, "IO.RandomLongSmallWait", 2000, 0); }),
            "IO.RandomLongSmallWait 2000 (4.00mS) (1000 kB/sec) (Error 0)\n");
}

TEST(ReadLines, SequentialReads) {
  struct Case {
    int32_t ms;
    const char* line;
  } cases[] = {
      {1000, "IO.SeqBigWait 1000 (10.00mS) (400 MB/sec)\n"},
      {125, "IO.SeqBigWait 125 (1.25mS) (3200 MB/sec)\n"},
      {100, "IO.SeqBigWait 100 (1.00mS) (3999 MB/sec)\n"},  // single-precision seconds
      {0, "IO.SeqBigWait 0 (0.00mS) (0 MB/sec)\n"},
      {1, "IO.SeqBigWait 1 (0.01mS) (399999 MB/sec)\n"},  // 400 MiB in 1 ms still fits "%d"
  };
  for (const Case& c : cases)
    EXPECT_EQ(Written([&](FILE* s) { WriteBigReadsLine(s, "IO.SeqBigWait", c.ms); }), c.line);
  EXPECT_EQ(Written([](FILE* s) { WriteBigReadsLine(s, "IO.SeqBigWaitGap", 1000); }),
            "IO.SeqBigWaitGap 1000 (10.00mS) (400 MB/sec)\n");
}

TEST(ReadLines, QueuedReads) {
  struct Case {
    int32_t ms, region;
    const char* line;
  } cases[] = {
      {1000, 0, "IO.SeqBigQueue 1000 (25.00mS) (320 MB/sec) [0]\n"},
      {700, 3, "IO.SeqBigQueue 700 (17.50mS) (457 MB/sec) [3]\n"},
      {16, 0, "IO.SeqBigQueue 16 (0.40mS) (19999 MB/sec) [0]\n"},
      {0, 32766, "IO.SeqBigQueue 0 (0.00mS) (0 MB/sec) [32766]\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Written([&](FILE* s) { WriteQueuedReadsLine(s, c.ms, c.region); }), c.line);
}

TEST(ReadLines, FailureLineCarriesTheSignedCode) {
  EXPECT_EQ(Written([](FILE* s) { WriteFailedLine(s, "IO.SeqBigQueue", 5); }),
            "IO.SeqBigQueue failed gle=5\n");
  // A code with the top bit set prints as the signed 32-bit value.
  EXPECT_EQ(Written([](FILE* s) { WriteFailedLine(s, "IO.SeqBigQueue", 0xC0000005u); }),
            "IO.SeqBigQueue failed gle=-1073741819\n");
}

TEST(FarRegions, CountFromTheTotalSize) {
  const uint64_t GiB = 1ull << 30;
  struct Case {
    uint64_t bytes;
    int32_t count;
  } cases[] = {
      {0, 0},
      {1 * GiB, 0},
      {12 * GiB - 1, 0},
      {12 * GiB, 1},
      {16 * GiB - 1, 1},
      {16 * GiB, 2},
      {4096 * GiB, 1022},
      {uint64_t(32770) << 32, 32768},
  };
  for (const Case& c : cases) EXPECT_EQ(FarRegionCount(c.bytes), c.count) << c.bytes;
}

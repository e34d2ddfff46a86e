// The CPU loop benchmark on this machine: its eight lines, the stop rule of
// the fixed-time phase, and a real allocation failure.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "support/prerequisite.h"
#include "support/test_support.h"
#include "timing/cpu_speed.h"

class CpuSpeedTest : public TempDirTest {};

TEST_F(CpuSpeedTest, WritesFourPairsOfFixedWorkAndFixedTimeLines) {
  FILE* out = fopen("cpu.txt", "w");
  ASSERT_NE(out, nullptr);
  CpuSpeed(out);
  fclose(out);
  std::string text = ReadWholeFile("cpu.txt");
  std::vector<std::string> lines = SplitLines(text);
  ASSERT_EQ(lines.size(), 8u) << text;
  ASSERT_EQ(text.back(), '\n');
  for (size_t i = 0; i < lines.size(); i += 2) {
    int t1 = -1, ms = -1, blocks = -1;
    char rest = 0;
    ASSERT_EQ(sscanf(lines[i].c_str(), "CPU.t1 %d%c", &t1, &rest), 1) << lines[i];
    EXPECT_EQ(lines[i], "CPU.t1 " + std::to_string(t1));
    EXPECT_GE(t1, 0);
    ASSERT_EQ(sscanf(lines[i + 1].c_str(), "CPU.t2 %d %d%c", &ms, &blocks, &rest), 2) << lines[i + 1];
    EXPECT_EQ(lines[i + 1], "CPU.t2 " + std::to_string(ms) + " " + std::to_string(blocks));
    // At least one block always runs; a phase shorter than a second only
    // when the cap of 50,000,000 sweeps ended it.
    EXPECT_GE(blocks, 1);
    EXPECT_LE(blocks, 50000);
    if (blocks < 50000) {
      EXPECT_GE(ms, 1000) << lines[i + 1];
    }
  }
}

TEST(CpuSpeedStopRule, ElapsedTimeModuloTwoToThe32AndTheSweepCap) {
  struct Case {
    uint32_t start, latest;
    int32_t sweeps;
    bool over;
  } cases[] = {
      {5000, 5000, 0, false},               // the first block always runs
      {5000, 5999, 1000, false},
      {5000, 6000, 1000, true},
      {0xFFFFFE00u, 0x000001E7u, 7000, false},  // 999 ms across a wrap of the clock
      {0xFFFFFE00u, 0x000001E8u, 7000, true},   // 1000 ms across a wrap
      {0, 0x80000000u, 1000, true},             // 2^31 ms and more still count as elapsed
      {100, 200, 49999000, false},
      {100, 200, 50000000, true},               // the cap
  };
  for (const Case& c : cases)
    EXPECT_EQ(FixedTimePhaseOver(c.latest, c.start, c.sweeps), c.over)
        << c.start << " " << c.latest << " " << c.sweeps;
}

// The sanitizers' allocators end the process instead of failing an
// allocation: their builds leave this test out.
#if !MARNOSCOPE_SANITIZED
namespace {

// Caps the address space just above what the process uses, fills the heap
// until a 4096-byte allocation fails, then runs CpuSpeed, which gets no
// buffer either. Exits 0 when CpuSpeed returned.
[[noreturn]] void CpuSpeedWithTheHeapFull(FILE* out) {
  long pages = 0;
  FILE* statm = fopen("/proc/self/statm", "r");
  if (!statm || fscanf(statm, "%ld", &pages) != 1) _exit(2);
  fclose(statm);
  rlim_t cap = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (4u << 20);
  rlimit limit{cap, cap};
  if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
  // The blocks are chained so that the compiler cannot drop the calls.
  void* held = nullptr;
  while (void* block = malloc(4096)) {
    *static_cast<void**>(block) = held;
    held = block;
  }
  void* spare = malloc(4096);
  if (spare || !held) _exit(4);
  CpuSpeed(out);
  fflush(out);
  _exit(0);
}

}  // namespace

TEST_F(CpuSpeedTest, WritesNothingWhenTheBufferCannotBeAllocated) {
  FILE* out = fopen("cpu.txt", "w");
  ASSERT_NE(out, nullptr);
  static char streamBuffer[BUFSIZ];
  setvbuf(out, streamBuffer, _IOFBF, sizeof streamBuffer);
  EXPECT_EXIT(CpuSpeedWithTheHeapFull(out), ::testing::ExitedWithCode(0), "");
  fclose(out);
  EXPECT_EQ(ReadWholeFile("cpu.txt"), "");
}
#endif

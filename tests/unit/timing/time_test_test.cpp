// The time-stamp counter test in-process: the ten pass lines and the
// elapsed value's low 32 bits.
#include <gtest/gtest.h>

#include <fstream>

#include "support/test_support.h"
#include "support/timing_checks.h"
#include "timing/time_test.h"

TEST(TscElapsed, LowThirtyTwoBitsAsASignedValue) {
  struct Case {
    uint64_t earlier, later;
    int32_t expected;
  } cases[] = {
      {900, 1000, 100},
      {0xFFFFFFF0ull, 0x100000010ull, 0x20},  // the high halves differ
      {0, 0x80000000ull, INT32_MIN},          // 2^31 ticks and more print negative
      {0, 0xFFFFFFFFull, -1},
      {7, 0x100000000ull + 12, 5},            // 2^32 and more: only the low 32 bits
      {0x123456789ull, 0x123456789ull, 0},
      {10, 9, -1},                            // a later reading below the earlier one
  };
  for (const Case& c : cases) EXPECT_EQ(TscElapsed(c.later, c.earlier), c.expected) << c.earlier;
}

class TimeTest1Test : public TempDirTest {};

TEST_F(TimeTest1Test, ReplacesMarnoscopeTxtWithTenPassLines) {
  std::ofstream("Marnoscope.txt") << "what an earlier report left\nand more\n";
  std::string out = CaptureStdout([] { TimeTest1(); });
  EXPECT_EQ(out, "");
  ExpectTenPasses(ReadWholeFile("Marnoscope.txt"));
}

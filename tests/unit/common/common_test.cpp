// The shared helpers: tick differences, the rate rule, the generator.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "common/rate.h"
#include "common/random.h"
#include "common/ticks.h"

// Subtraction wraps in 32 bits and is then read as signed, so 0x64 - 0xFFFFFF00 gives 0x164, 356
// ms.
TEST(TickDiff, IsModuloTwoToThe32) {
  struct Case {
    uint32_t earlier, later;
    int32_t expected;
  } cases[] = {
      {1000, 1500, 500},
      {0xFFFFFF00u, 0x00000064u, 0x164},  // the clock wrapped between the readings
      {0xFFFFFFFFu, 0u, 1},
      {5, 5, 0},
      {0, 0x80000000u, INT32_MIN},  // 2^31 ms or more prints negative
  };
  for (const Case& c : cases) EXPECT_EQ(TickDiff(c.later, c.earlier), c.expected) << c.earlier;
}

// Zero time gives rate 0 instead of a division by zero. Fractions are cut off: 100 ms is slightly
// more than 0.1 s in single precision, so 200 MiB gives 1999, not 2000.
TEST(RateRule, ClearPassOver200MiB) {
  const double bytes = 209715200.0;
  struct Case {
    int32_t ms;
    int32_t mbPerSec;
  } cases[] = {{0, 0}, {1000, 200}, {500, 400}, {100, 1999}, {1, 199999}};
  for (const Case& c : cases) EXPECT_EQ(MegaBytesPerSecond(bytes, c.ms), c.mbPerSec) << c.ms << " ms";
}

TEST(RateRule, SecondsAreSinglePrecision) {
  EXPECT_EQ(RateSeconds(100), 0.1f);
  EXPECT_GT(double(RateSeconds(100)), 0.1);
  EXPECT_EQ(RatePerSecond(320, 0), 0);
  EXPECT_EQ(RatePerSecond(320, 1000), 320);
  // 500 reads of 4096 bytes in 2 s are 1024000 bytes per second, which is 1000 in units of 1024.
  EXPECT_EQ(KiloBytesPerSecond(500.0 * 4096, 2000), 1000);
  EXPECT_DOUBLE_EQ(PerReadMs(2000, 500), 4.0);
}

TEST(Random, SeededWithOneGivesTheKnownSequence) {
  SeedRandom(1);
  std::vector<int> values;
  for (int i = 0; i < 5; ++i) values.push_back(NextRandom());
  EXPECT_EQ(values, (std::vector<int>{41, 18467, 6334, 26500, 19169}));
}

TEST(Random, StateBelongsToEachThread) {
  SeedRandom(1);
  EXPECT_EQ(NextRandom(), 41);
  int otherFirst = -1;
  std::thread other([&] {
    SeedRandom(1);
    otherFirst = NextRandom();
    // With shared state, the reseeding and these extra draws would change the main thread's second
    // value.
    for (int i = 0; i < 100; ++i) NextRandom();
  });
  // Joining first makes otherFirst safe to read.
  other.join();
  EXPECT_EQ(otherFirst, 41);
  // The other thread's draws did not move this thread's state.
  EXPECT_EQ(NextRandom(), 18467);
}

TEST(Random, ValuesStayWithin15Bits) {
  SeedRandom(0xDEADBEEFu);
  for (int i = 0; i < 100000; ++i) {
    int v = NextRandom();
    // ASSERT stops at the first bad value instead of reporting up to 100000.
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 32767);
  }
}

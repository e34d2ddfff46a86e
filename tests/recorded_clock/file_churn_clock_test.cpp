// The file churn's loops seen through the recording clock: each goes on
// while less than 400 ms have passed and stops at the first reading past
// them, and prints the time between its first and last reading.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fakes/recording_clock.h"
#include "storage/file_speed.h"
#include "support/test_support.h"

class FileChurnClockTest : public TempDirTest {};

TEST_F(FileChurnClockTest, EachLoopStopsAtTheFirstReadingPast400Ms) {
  // The first loop's first attempt "takes" 399 ms, one less than the limit,
  // so it makes a second, or exactly 400 ms, so it stops; every later step
  // of the clock is over a second, so every other loop makes one attempt.
  for (uint32_t firstStep : {399u, 400u}) {
    SCOPED_TRACE(firstStep);
    const int firstAttempts = firstStep < 400 ? 2 : 1;
    FILE* stream = tmpfile();
    ASSERT_NE(stream, nullptr);
    RecordingClockReset(firstStep);
    FileSpeed(stream);
    std::vector<ClockReading> log = RecordingClockLog();
    rewind(stream);
    std::string text;
    char chunk[4096];
    for (size_t got; (got = fread(chunk, 1, sizeof chunk, stream)) > 0;) text.append(chunk, got);
    fclose(stream);

    std::vector<std::string> lines = SplitLines(text);
    ASSERT_EQ(lines.size(), 12u) << text;
    // A reading before each loop and one after each attempt.
    ASSERT_EQ(log.size(), size_t(12 + 11 + firstAttempts));
    EXPECT_EQ(log[1].value - log[0].value, firstStep);
    size_t first = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      int attempts = i == 0 ? firstAttempts : 1;
      size_t last = first + size_t(attempts);
      EXPECT_GT(log[last].value - log[last - 1].value, i == 0 && attempts == 1 ? 399u : 1000u);
      char expected[64];
      snprintf(expected, sizeof expected, "FILE.t%zu %d %d", i / 4 + 1, int(log[last].value - log[first].value),
               attempts);
      EXPECT_EQ(lines[i], expected);
      first = last + 1;
    }
    EXPECT_EQ(RunShell("ls -A").out, "");
  }
}

// The file benchmark in a temporary directory of the machine's own disk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "storage/file_speed.h"
#include "support/test_support.h"

class FileSpeedTest : public TempDirTest {};

TEST_F(FileSpeedTest, TwelveLinesAndAStaleScratchFileIsRemoved) {
  std::string scratch = "Marnoscope_" + std::to_string(getpid()) + ".delete";
  RunShell("echo stale > " + scratch);
  ASSERT_TRUE(FileExists(scratch));

  std::string out = CaptureStdout([] { FileSpeed(stdout); });
  std::vector<std::string> lines = SplitLines(out);
  ASSERT_EQ(lines.size(), 12u) << out;
  for (int i = 0; i < 12; ++i) {
    char key[16];
    int elapsed = -1, count = -1;
    ASSERT_EQ(sscanf(lines[i].c_str(), "%15s %d %d", key, &elapsed, &count), 3) << lines[i];
    EXPECT_EQ(std::string(key), "FILE.t" + std::to_string(i / 4 + 1)) << lines[i];
    EXPECT_EQ(lines[i], std::string(key) + " " + std::to_string(elapsed) + " " + std::to_string(count));
    // The loop stops at 5000 files or once 400 ms have passed.
    EXPECT_TRUE(count == 5000 || elapsed >= 400) << lines[i];
    EXPECT_LE(count, 5000);
    if (i < 8) {
      EXPECT_GT(count, 0) << lines[i];
    }
  }
  // Nothing is left behind, the stale file included.
  EXPECT_EQ(RunShell("ls -A").out, "");
}

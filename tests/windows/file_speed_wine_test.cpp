// The file benchmark of the Windows build, under Wine, through the
// test-only file_speed_runner.exe built beside Marnoscope.dll.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/test_support.h"

// Runs the benchmark once and parses its output as three groups of four lines, each a key, an
// elapsed time and a file count. The directory must be empty afterwards, so the churned files have
// to be gone.
class FileSpeedWineTest : public WineTest {};

TEST_F(FileSpeedWineTest, TwelveLinesWithFilesChurned) {
  std::string dll = MARNOSCOPE_DLL;
  std::string runner = dll.substr(0, dll.rfind('/')) + "/file_speed_runner.exe";
  CommandResult run = RunShell("WINEPREFIX=" + ShellQuote(MARNOSCOPE_WINEPREFIX) +
                               " WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' wine " + ShellQuote(runner));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> lines = SplitLines(WithoutCarriageReturns(run.out));
  ASSERT_EQ(lines.size(), 12u) << run.out;
  for (size_t i = 0; i < lines.size(); ++i) {
    char key[16];
    int elapsed = -1, count = -1;
    ASSERT_EQ(sscanf(lines[i].c_str(), "%15s %d %d", key, &elapsed, &count), 3) << lines[i];
    EXPECT_EQ(std::string(key), "FILE.t" + std::to_string(i / 4 + 1)) << lines[i];
    EXPECT_GT(count, 0) << lines[i];
    // A short count needs a long run: 1200 files pass at 410 but not at 390.
    EXPECT_TRUE(count == 5000 || elapsed >= 400) << lines[i];
  }
  EXPECT_EQ(RunShell("ls -A").out, "");
}

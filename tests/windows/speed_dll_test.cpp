// The speed suite in the DLL under Wine: the whole suite runs; its volume
// lines are whatever Wine's raw volume access allows.
#include <gtest/gtest.h>

#include "support/speed_lines.h"
#include "support/test_support.h"

class SpeedDllTest : public WineTest {};

TEST_F(SpeedDllTest, RunsTheWholeSuite) {
  CommandResult run = RunDll("speed -o r.txt");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "");
  std::string text = WithoutCarriageReturns(ReadWholeFile("r.txt"));
  std::vector<std::string> lines = SplitLines(text);
  std::vector<std::string> before =
      Concatenated({CpuSpeedPatterns(), FileSpeedPatterns(), MemSpeedPatterns(true)});
  ASSERT_GT(lines.size(), before.size()) << text;
  std::string head;
  for (size_t i = 0; i < before.size(); ++i) head += lines[i] + "\n";
  EXPECT_EQ(LinesMismatch(head, before), "") << text;
  // Then the volume benchmark: its failure line, or its own lines.
  for (size_t i = before.size(); i < lines.size(); ++i)
    EXPECT_EQ(lines[i].rfind("IO.", 0), 0u) << lines[i];
  EXPECT_LE(lines.size() - before.size(), 5u);
  EXPECT_EQ(RunShell("ls -A").out, "r.txt\n");  // no scratch file left behind
}

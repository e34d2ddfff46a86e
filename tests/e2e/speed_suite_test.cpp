// The speed suite through the host: standard output unbuffered, and the
// volume benchmark refused to an unprivileged user, with the host's hint.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/prerequisite.h"
#include "support/speed_lines.h"
#include "support/test_support.h"

class SpeedSuiteTest : public TempDirTest {};

TEST_F(SpeedSuiteTest, OnAPipeTheFirstLineArrivesWhileTheSuiteRuns) {
  int out = -1;
  pid_t pid = StartHostOnPipe("speed", &out);
  ASSERT_GT(pid, 0);
  std::string first;
  char c;
  pollfd wait{out, POLLIN, 0};
  while (first.find('\n') == std::string::npos && poll(&wait, 1, 30000) == 1 && read(out, &c, 1) == 1)
    first += c;
  // Still running: the line was not held in a buffer until the end.
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the first line came only when the suite ended";
  EXPECT_TRUE(LineMatches(first.substr(0, first.size() - 1), "CPU.t1 N")) << first;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(out);
}

TEST_F(SpeedSuiteTest, AsAnUnprivilegedUserItEndsWithAccessDenied) {
  MARNOSCOPE_SKIP_WITHOUT(geteuid() == 0, "needs root to run the suite as another user");
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  CommandResult run = RunShell("setpriv --reuid=nobody --regid=nogroup --clear-groups " +
                               ShellQuote(MARNOSCOPE_HOST) + " speed");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> expected =
      Concatenated({CpuSpeedPatterns(), FileSpeedPatterns(), MemSpeedPatterns(true), {"IO.t1 FAIL gle=5"}});
  EXPECT_EQ(LinesMismatch(run.out, expected), "") << run.out;
  EXPECT_EQ(RunShell("ls -A").out, "");  // no scratch file left behind
  // The host's one hint names the device and what reading it needs (the
  // volume tests check the name against a device of their own).
  ASSERT_EQ(SplitLines(run.err).size(), 1u) << run.err;
  EXPECT_EQ(run.err.rfind("marnoscope: IO.t1 FAIL gle=5: access to /dev/", 0), 0u) << run.err;
  EXPECT_NE(run.err.find(", the block device that holds the current directory, was denied: raw reads need root or "
                         "read access to /dev/"),
            std::string::npos)
      << run.err;
}

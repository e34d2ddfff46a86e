// An interrupted speed run: SIGINT, SIGTERM and SIGHUP during the file
// churn leave no scratch file, keep the lines written so far, and end the
// host by that signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/speed_lines.h"
#include "support/test_support.h"

class InterruptTest : public TempDirTest {};

TEST_F(InterruptTest, EachSignalDuringTheFileChurnLeavesNoScratchFile) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    unlink("r.txt");
    pid_t pid = fork();
    if (pid == 0) {
      if (!freopen("/dev/null", "w", stderr)) _exit(127);
      execl(MARNOSCOPE_HOST, MARNOSCOPE_HOST, "speed", "-o", "r.txt", static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    // Into the file churn (the eight CPU lines are in); then stop the
    // host at a moment when its scratch file is there, and let the signal
    // in as it goes on.
    const std::string scratch = "Marnoscope_" + std::to_string(pid) + ".delete";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool seen = false;
    int status = 0;
    while (!seen && std::chrono::steady_clock::now() < deadline) {
      if (SplitLines(ReadWholeFile("r.txt")).size() < 8) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      kill(pid, SIGSTOP);
      waitpid(pid, &status, WUNTRACED);
      seen = FileExists(scratch);
      if (seen) kill(pid, signal);
      kill(pid, SIGCONT);
    }
    waitpid(pid, &status, 0);
    ASSERT_TRUE(seen) << "never saw the scratch file";
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_FALSE(FileExists(scratch));

    std::string text = ReadWholeFile("r.txt");
    std::vector<std::string> patterns = Concatenated({CpuSpeedPatterns(), FileSpeedPatterns()});
    patterns.resize(std::min(patterns.size(), SplitLines(text).size()));
    EXPECT_GE(patterns.size(), 8u);
    EXPECT_EQ(LinesMismatch(text, patterns), "") << text;
  }
  EXPECT_EQ(RunShell("ls -A | grep -v '^r.txt$'").out, "");
}

TEST_F(InterruptTest, AShellSeesTheUsualStatus) {
  // sh reports 128 + the signal for a command that a signal ended. The
  // signal comes once the run's first line is in (the host is under way,
  // however long it took to start), or after two minutes without one.
  CommandResult r = RunShell(
      "(i=0; while [ ! -s r.txt ] && [ $i -lt 1200 ]; do sleep 0.1; i=$((i+1)); done; kill -INT $(cat pid)) & "
      "exec sh -c 'echo $$ > pid; exec " +
      std::string(MARNOSCOPE_HOST) + " speed -o r.txt'");
  EXPECT_EQ(r.exitCode, 130) << r.err;
  EXPECT_EQ(RunShell("ls -A | grep -v '^r.txt$' | grep -v '^pid$'").out, "");
}

TEST_F(InterruptTest, LinesOnAPipeAreAllThereWhenTheHostIsEnded) {
  // Standard output passes through the host's copy for the hints: what the
  // suite wrote before the signal is on the pipe, in whole lines.
  int out = -1;
  pid_t pid = StartHostOnPipe("speed", &out);
  ASSERT_GT(pid, 0);
  std::string text;
  char buffer[256];
  bool signalled = false;
  for (ssize_t n; (n = read(out, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, size_t(n));
    // Into the file churn: the eight CPU lines and the first FILE line.
    if (!signalled && SplitLines(text).size() >= 9 && text.back() == '\n') {
      kill(pid, SIGTERM);
      signalled = true;
    }
  }
  close(out);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(signalled) << text;
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  std::vector<std::string> patterns = Concatenated({CpuSpeedPatterns(), FileSpeedPatterns()});
  patterns.resize(std::min(patterns.size(), SplitLines(text).size()));
  EXPECT_GE(patterns.size(), 9u);
  EXPECT_EQ(LinesMismatch(text, patterns), "") << text;
  EXPECT_EQ(RunShell("ls -A").out, "");
}

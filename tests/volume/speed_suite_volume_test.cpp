// The speed suite end to end, on a 13 GiB loop-device volume: every line of
// the four benchmarks in order, each in the file while the suite runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/loop_volume.h"
#include "support/prerequisite.h"
#include "volume/storage_runner.h"
#include "support/speed_lines.h"
#include "support/test_support.h"

// One suite run is enough: the sanitizer builds run its parts in their own
// tests, and reserve far more address space than the memory limit here
// allows; they leave these tests out.
#if !MARNOSCOPE_SANITIZED
namespace {

std::vector<std::string> WholeSuite() {
  return Concatenated({CpuSpeedPatterns(), FileSpeedPatterns(), MemSpeedPatterns(true),
                       IoSpeedPatterns("0")});
}

// Starts `marnoscope speed -o r.txt` in `dir` and returns its pid.
pid_t StartSuite(const std::string& dir) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (!freopen("/dev/null", "w", stdout)) _exit(127);
    execl(MARNOSCOPE_HOST, MARNOSCOPE_HOST, "speed", "-o", "r.txt", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

}  // namespace

TEST(SpeedSuiteVolume, EveryLineInOrderAndInTheFileAsItIsWritten) {
  LoopVolume volume;
  MAKE_LOOP_VOLUME_OR_SKIP(volume, (LoopVolumeOptions{13 * kGiB, {}}));
  const std::string report = volume.mountPoint + "/r.txt";

  pid_t pid = StartSuite(volume.mountPoint);
  ASSERT_GT(pid, 0);
  // Watch the file while the suite runs: each look must see whole lines
  // only, and the file must grow during the run, not only at its end.
  std::vector<std::string> seen;
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      FAIL() << "the suite did not end within five minutes";
    }
    std::string now = ReadWholeFile(report);
    if (seen.empty() || now != seen.back()) seen.push_back(now);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  std::string final = ReadWholeFile(report);
  EXPECT_EQ(LinesMismatch(final, WholeSuite()), "") << final;

  size_t growing = 0;
  for (const std::string& look : seen) {
    EXPECT_EQ(final.compare(0, look.size(), look), 0) << "not a prefix of the final file: " << look;
    if (!look.empty()) {
      EXPECT_EQ(look.back(), '\n') << "a look saw part of a line: " << look;
      if (look.size() < final.size()) ++growing;
    }
  }
  // CPU lines come about every 0.4 to 1 s and the run takes many seconds:
  // the file must have been seen at many sizes before the end.
  EXPECT_GE(growing, 20u) << "the lines did not reach the file as they were written";
  // No FILE count is 0 on a writable volume.
  for (const std::string& line : SplitLines(final)) {
    if (line.rfind("FILE.", 0) == 0) {
      EXPECT_NE(line.substr(line.rfind(' ')), " 0") << line;
    }
  }
}

TEST(SpeedSuiteVolume, WithoutMemoryTheOtherBenchmarksStillRun) {
  LoopVolume volume;
  MAKE_LOOP_VOLUME_OR_SKIP(volume, (LoopVolumeOptions{13 * kGiB, {}}));
  // Both back ends of the queued reads: the host as it is, and with
  // io_uring refused (native AIO).
  const std::string nativeAio =
      ShellQuote(MARNOSCOPE_STORAGE_RUNNER) + " run --refuse io_uring_setup -- ";
  for (const std::string& wrapper : {std::string(), nativeAio}) {
    SCOPED_TRACE(wrapper.empty() ? "io_uring" : "native AIO");
    // 160 MiB of address space: enough for the volume reads' 36 MiB of
    // buffers, not for the 200 MiB memory buffer.
    CommandResult run = RunShell("cd " + ShellQuote(volume.mountPoint) + " && ulimit -v 163840 && " + wrapper +
                                 ShellQuote(MARNOSCOPE_HOST) + " speed -o r.txt");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find("native AIO") != std::string::npos, !wrapper.empty()) << run.err;
    std::vector<std::string> io = IoSpeedPatterns("0");
    std::vector<std::string> expected = Concatenated({CpuSpeedPatterns(), FileSpeedPatterns()});
    expected.push_back("ERROR. Unable to allocate memory" + io[0]);
    expected.insert(expected.end(), io.begin() + 1, io.end());
    std::string text = ReadWholeFile(volume.mountPoint + "/r.txt");
    EXPECT_EQ(LinesMismatch(text, expected), "") << text;
  }
}
#endif

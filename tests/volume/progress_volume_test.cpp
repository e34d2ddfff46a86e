// The progress line under a real terminal (tmux) through a whole speed
// suite on a 13 GiB loop-device volume, volume reads included.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/loop_volume.h"
#include "support/prerequisite.h"
#include "support/speed_lines.h"
#include "support/test_support.h"
#include "support/tmux_session.h"
#include "volume/storage_runner.h"

// One suite run is enough: the sanitizer builds run its parts in their own
// tests and leave this one out.
#if !MARNOSCOPE_SANITIZED
TEST(ProgressVolume, EveryBenchmarkShowsAndTheFileIsAsWithoutATerminal) {
  MARNOSCOPE_SKIP_WITHOUT(HaveTmux(), "needs tmux");
  LoopVolume volume;
  MAKE_LOOP_VOLUME_OR_SKIP(volume, (LoopVolumeOptions{13 * kGiB, {}}));
  const std::string dir = volume.mountPoint;
  std::vector<std::string> expected =
      Concatenated({CpuSpeedPatterns(), FileSpeedPatterns(), MemSpeedPatterns(true), IoSpeedPatterns("0")});

  std::vector<std::string> seen;  // the benchmarks the progress line named
  {
    TmuxSession session("cd " + ShellQuote(dir) + " && " + ShellQuote(MARNOSCOPE_HOST) + " speed -o r.txt");
    ASSERT_TRUE(session.started());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    std::string screen;
    while (std::chrono::steady_clock::now() < deadline) {
      screen = session.Screen();
      if (screen.find("status=") != std::string::npos) break;
      for (const char* name : {"CPU loop", "file churn", "memory passes", "raw volume reads"}) {
        if (screen.find(std::string("speed: ") + name + ", ") == 0 &&
            (seen.empty() || seen.back() != name))
          seen.push_back(name);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(session.WaitForStatus(5), 0) << screen;
    EXPECT_EQ(screen.find("speed: "), std::string::npos) << screen;  // cleared
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"CPU loop", "file churn", "memory passes", "raw volume reads"}));
  std::string withTerminal = ReadWholeFile(dir + "/r.txt");
  EXPECT_EQ(LinesMismatch(withTerminal, expected), "") << withTerminal;

  CommandResult plain = RunShell("cd " + ShellQuote(dir) + " && " + ShellQuote(MARNOSCOPE_HOST) + " speed -o q.txt");
  EXPECT_EQ(plain.exitCode, 0);
  EXPECT_EQ(plain.err, "");
  std::string without = ReadWholeFile(dir + "/q.txt");
  EXPECT_EQ(LinesMismatch(without, expected), "") << without;
  EXPECT_EQ(SplitLines(without).size(), SplitLines(withTerminal).size());
}
#endif

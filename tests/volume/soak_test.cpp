// A long soak in one process: a host loads the library once and calls
// WinStart thousands of times, the speed suite included, on a loop-device
// volume. Afterwards its descriptors and threads are back at their starting
// counts, its resident memory within a few huge pages of where it settled
// after the first round and not rising round after round;
// in the sanitizer build, the leak check at its exit reports nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/loop_volume.h"
#include "support/prerequisite.h"
#include "support/speed_lines.h"
#include "support/test_support.h"

// The thread sanitizer starts a thread of its own with the first worker
// and its shadow memory grows with every run: its build leaves the soak out
// (the default and asan builds run it).
#if !MARNOSCOPE_THREAD_SANITIZED
namespace {

// The value after "KEY=" in the soak line that starts with `prefix`.
long Figure(const std::string& err, const std::string& prefix, const std::string& key) {
  for (const std::string& line : SplitLines(err)) {
    if (line.rfind(prefix, 0) != 0) continue;
    size_t at = line.find(" " + key + "=");
    if (at != std::string::npos) return atol(line.c_str() + at + key.size() + 2);
  }
  return -1;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(Soak, OneProcessCallingWinStartOverAndOverHoldsItsCounts) {
  LoopVolume volume;
  // 13 GiB, so that every speed run makes its queued reads too: their
  // ring or AIO context, events and buffers come and go with each run.
  MAKE_LOOP_VOLUME_OR_SKIP(volume, (LoopVolumeOptions{13 * kGiB, {}}));
  const int kRounds = 1000, kMemspeeds = 5, kSpeeds = 3;
  // The address sanitizer keeps freed blocks in a quarantine, which would
  // hold the 200 MiB buffers: it hands them back at once here.
  CommandResult r = RunShell("cd " + ShellQuote(volume.mountPoint) +
                             " && ASAN_OPTIONS=quarantine_size_mb=0:detect_leaks=1 " +
                             ShellQuote(MARNOSCOPE_SOAK_HOST) + " " + ShellQuote(MARNOSCOPE_LIB) + " " +
                             std::to_string(kRounds) + " " + std::to_string(kMemspeeds) + " " +
                             std::to_string(kSpeeds));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  printf("%s", r.err.c_str());

  // Nothing on standard error but the soak's own lines: no ERROR line, no
  // report of the leak check.
  for (const std::string& line : SplitLines(r.err)) EXPECT_EQ(line.rfind("soak ", 0), 0u) << line;
  long fds = Figure(r.err, "soak start", "fds"), threads = Figure(r.err, "soak start", "threads");
  long settled = Figure(r.err, "soak settled", "rss");
  ASSERT_GT(fds, 0);
  ASSERT_GT(threads, 0);
  ASSERT_GT(settled, 0);
  EXPECT_EQ(Figure(r.err, "soak end", "fds"), fds);
  EXPECT_EQ(Figure(r.err, "soak end", "threads"), threads);
  // Resident memory: the library backs its big buffers with 2 MiB huge
  // pages, so a few of them may stay resident or come and go (and the
  // kernel may collapse small pages into one); a leak rises with the calls
  // instead. So: no more than four huge pages above the settled size at
  // the end, and no rise at every one of the nine checkpoints of the quick
  // rounds, which a leak of even a few bytes a call shows.
  const long kHugePageKiB = 2048;
  long end = Figure(r.err, "soak end", "rss");
  EXPECT_LE(end - settled, 4 * kHugePageKiB) << "resident KiB after the first round " << settled << ", at the end "
                                             << end;
  std::vector<long> checkpoints;
  for (int round = 100; round <= kRounds; round += 100)
    checkpoints.push_back(Figure(r.err, "soak round=" + std::to_string(round) + " ", "rss"));
  ASSERT_EQ(checkpoints.size(), 10u);
  for (long rss : checkpoints) ASSERT_GT(rss, 0);
  int rises = 0;
  for (size_t i = 1; i < checkpoints.size(); ++i) rises += checkpoints[i] > checkpoints[i - 1];
  EXPECT_LT(rises, 9) << "resident memory rose at every hundredth round:\n" << r.err;
  EXPECT_EQ(Figure(r.err, "soak end", "calls"), 6L * kRounds + kMemspeeds + kSpeeds);
  for (const char* figure : {"fds", "threads", "rss"}) {
    RecordProperty(std::string("start_") + figure, std::to_string(Figure(r.err, "soak start", figure)));
    RecordProperty(std::string("end_") + figure, std::to_string(Figure(r.err, "soak end", figure)));
  }

  // Every call did its work: the mask and the banners on standard output,
  // the last report files whole, the last runs' lines in their files.
  EXPECT_EQ(Count(r.out, "cpuflags="), size_t(kRounds));
  EXPECT_EQ(Count(r.out, "Marnoscope: cpuid\n"), size_t(kRounds));
  EXPECT_EQ(Count(r.out, "Marnoscope: Speedy -o U.txt\n"), size_t(kRounds));
  const std::string dir = volume.mountPoint + "/";
  EXPECT_EQ(ReadWholeFile(dir + "Marnoscope.txt").rfind("Pass #1, ", 0), 0u);
  EXPECT_EQ(ReadWholeFile(dir + "v.txt"), "");
  EXPECT_TRUE(FileExists(dir + "U.txt"));
  EXPECT_FALSE(FileExists(dir + "x.txt"));
  EXPECT_EQ(MemSpeedMismatch(ReadWholeFile(dir + "m.txt"), false), "");
  std::vector<std::string> suite = Concatenated({CpuSpeedPatterns(), FileSpeedPatterns(), MemSpeedPatterns(true)});
  std::vector<std::string> io = IoSpeedPatterns("0");
  suite.insert(suite.end(), io.begin(), io.end());
  EXPECT_EQ(LinesMismatch(ReadWholeFile(dir + "s.txt"), suite), "") << ReadWholeFile(dir + "s.txt");
}
#endif

// The DLL's speed suite under Wine on a real volume, to the end: the loop
// volume is drive X: of the tests' Wine prefix (dosdevices "x:" links to
// its mount point, "x::" to its device), and the DLL runs with the mount
// point as its current directory, X:\. Wine does not bypass its cache for
// these reads, so the lines are checked, not the rates.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "support/loop_volume.h"
#include "support/speed_lines.h"
#include "support/test_support.h"

namespace {

// Links drive X: of the tests' Wine prefix to a volume for as long as it
// lives, and then puts back whatever links were there before, so that
// the prefix is as the other Wine tests know it.
class DriveX {
 public:
  DriveX(const LoopVolume& volume) {
    const std::string dir = std::string(MARNOSCOPE_WINEPREFIX) + "/dosdevices/";
    Link(dir + "x:", volume.mountPoint);
    Link(dir + "x::", volume.device);
  }
  ~DriveX() {
    for (const Saved& saved : saved_) {
      unlink(saved.name.c_str());
      if (!saved.target.empty()) {
        EXPECT_EQ(symlink(saved.target.c_str(), saved.name.c_str()), 0) << saved.name;
      }
    }
  }
  bool ok() const { return ok_; }
  const std::string& why() const { return why_; }

 private:
  struct Saved {
    std::string name;
    std::string target;  // empty: there was no link
  };
  void Link(const std::string& name, const std::string& target) {
    char before[PATH_MAX] = {};
    ssize_t length = readlink(name.c_str(), before, sizeof before - 1);
    saved_.push_back({name, length > 0 ? std::string(before, size_t(length)) : ""});
    if (unlink(name.c_str()) != 0 && errno != ENOENT) {
      ok_ = false;
      why_ = name + ": " + strerror(errno);
    } else if (symlink(target.c_str(), name.c_str()) != 0) {
      ok_ = false;
      why_ = name + ": " + strerror(errno);
    }
  }
  std::vector<Saved> saved_;
  bool ok_ = true;
  std::string why_;
};

// Runs "speed -o r.txt" in the DLL from the volume's root, as X:\, and
// returns r.txt with its line ends made Linux's.
std::string SuiteOnDriveX(const LoopVolume& volume) {
  DriveX drive(volume);
  EXPECT_TRUE(drive.ok()) << drive.why();
  char previous[PATH_MAX];
  if (!getcwd(previous, sizeof previous) || chdir(volume.mountPoint.c_str()) != 0) return "cannot enter the volume";
  CommandResult run = RunDll("speed -o r.txt");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "");
  std::string text = WithoutCarriageReturns(ReadWholeFile("r.txt"));
  // The file benchmark's scratch file is gone; only the report is left.
  EXPECT_EQ(RunShell("ls -A").out, "lost+found\nr.txt\n");
  EXPECT_EQ(chdir(previous), 0);
  return text;
}

std::vector<std::string> SuiteBeforeTheVolume() {
  return Concatenated({CpuSpeedPatterns(), FileSpeedPatterns(), MemSpeedPatterns(true)});
}

}  // namespace

// Every line of the suite, then the volume lines that the volume's size
// leaves, with no failed read.
struct VolumeSize {
  const char* name;
  uint64_t bytes;
  size_t ioLines;
};

class SpeedDllVolumeSize : public testing::TestWithParam<VolumeSize> {};

TEST_P(SpeedDllVolumeSize, TheWholeSuite) {
  SKIP_WITHOUT_WINE();
  LoopVolume volume;
  MAKE_LOOP_VOLUME_OR_SKIP(volume, (LoopVolumeOptions{GetParam().bytes, {}}));
  std::string text = SuiteOnDriveX(volume);
  std::vector<std::string> io = IoSpeedPatterns("0");
  io.resize(GetParam().ioLines);
  EXPECT_EQ(LinesMismatch(text, Concatenated({SuiteBeforeTheVolume(), io})), "") << text;
}

INSTANTIATE_TEST_SUITE_P(
    , SpeedDllVolumeSize,
    testing::Values(
        // 13 GiB: one far region; the five volume lines, region 0 last.
        VolumeSize{"OnAThirteenGibVolume", 13 * kGiB, 5},
        // 1 GiB: no far region, so the volume lines end after the gap test.
        VolumeSize{"OnASmallVolumeEndingAfterTheGapTest", 1 * kGiB, 3}),
    [](const testing::TestParamInfo<VolumeSize>& info) { return std::string(info.param.name); });

// marnoscope.exe on the same small volume: the hint for the missing far
// region tests, with the volume's size as the system gives it.
TEST(SpeedDllVolume, TheConsoleHostHintsAtTheSmallVolume) {
  SKIP_WITHOUT_WINE();
  LoopVolume volume;
  MAKE_LOOP_VOLUME_OR_SKIP(volume, (LoopVolumeOptions{1 * kGiB, {}}));
  DriveX drive(volume);
  ASSERT_TRUE(drive.ok()) << drive.why();
  char previous[PATH_MAX];
  ASSERT_TRUE(getcwd(previous, sizeof previous) && chdir(volume.mountPoint.c_str()) == 0);
  CommandResult run = RunWindowsProgram("marnoscope.exe", "speed -o r.txt");
  std::string text = WithoutCarriageReturns(ReadWholeFile("r.txt"));
  std::string left = RunShell("ls -A").out;
  EXPECT_EQ(chdir(previous), 0);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(left, "lost+found\nr.txt\n");
  std::vector<std::string> io = IoSpeedPatterns("0");
  io.resize(3);
  EXPECT_EQ(LinesMismatch(text, Concatenated({SuiteBeforeTheVolume(), io})), "") << text;
  const std::string head =
      "marnoscope: IO.RandomLongSmallWait, IO.SeqBigQueue: missing: the volume that holds the current directory is "
      "smaller than 12 GiB (it holds ";
  const std::string tail = " GiB); these tests read far regions of a larger volume\n";
  std::string err = WithoutCarriageReturns(run.err);
  ASSERT_EQ(err.rfind(head, 0), 0u) << err;
  ASSERT_GT(err.size(), head.size() + tail.size()) << err;
  EXPECT_EQ(err.substr(err.size() - tail.size()), tail) << err;
  double gib = std::stod(err.substr(head.size()));
  EXPECT_GT(gib, 0.8) << err;  // the file system's own blocks are not counted
  EXPECT_LE(gib, 1.0) << err;
}

// The loop volumes' prerequisites, for real: a volume test run again by a
// user who is not root skips with the reason, and fails with it under CI;
// and the fuzzer's volume script, as root, makes its three volumes, gives
// the command's status and leaves nothing behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/loop_volume.h"
#include "support/prerequisite.h"
#include "support/test_support.h"

namespace {

std::string ThisProgram() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, size_t(n)) : "";
}

// ctest counts a test whose output holds GoogleTest's skip marker as
// skipped, whatever its status: a child's marker must not reach ours.
std::string Shown(std::string out) {
  for (size_t at = out.find("SKIPPED"); at != std::string::npos; at = out.find("SKIPPED", at))
    out.replace(at, 7, "skipped");
  return out;
}

class WithVolumesScript : public TempDirTest {};

}  // namespace

TEST(LoopVolumePrerequisite, WithoutRootTheTestSkipsAndUnderCiItFails) {
  const std::string self = ThisProgram();
  ASSERT_NE(self, "");
  const std::string test = "LoopVolume.SizesGiveTheFarRegionCounts";
  const std::string notRoot = geteuid() == 0 ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "";
  for (bool ci : {false, true}) {
    SCOPED_TRACE(ci ? "under CI" : "without CI");
    CommandResult r = RunShell(std::string(ci ? "env CI=true " : "env -u CI ") + notRoot + ShellQuote(self) +
                               " --gtest_filter=" + test + " 2>&1");
    EXPECT_NE(r.out.find("\nloop-device volumes need root\n"), std::string::npos) << Shown(r.out);
    EXPECT_EQ(r.exitCode, ci ? 1 : 0) << Shown(r.out);
    EXPECT_NE(r.out.find((ci ? "[  FAILED  ] " : "[  SKIPPED ] ") + test), std::string::npos) << Shown(r.out);
  }
}

TEST_F(WithVolumesScript, MakesItsThreeVolumesAndGivesTheCommandsStatus) {
  MARNOSCOPE_SKIP_WITHOUT(geteuid() == 0, "loop-device volumes need root");
  const std::string base = dir_ + "/volumes";
  const std::string script = ShellQuote(std::string(MARNOSCOPE_SOURCE_DIR) + "/tests/fuzz/with_volumes.sh");
  // What the command sees: each volume's file system type, its mount
  // source and its entries.
  const std::string look =
      "sh -c 'for v in $(echo \"$MARNOSCOPE_FUZZ_VOLUMES\" | tr : \" \"); do "
      "echo \"$(stat -f -c %T \"$v\") $(findmnt -n -o SOURCE --mountpoint \"$v\") $(ls -A \"$v\" | tr \"\\n\" \" \")\"; "
      "done'";
  for (const char* ci : {"env -u CI ", "env CI=true "}) {
    SCOPED_TRACE(ci);
    CommandResult r = RunShell(ci + std::string("bash ") + script + " " + ShellQuote(base) + " " + look);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> lines = SplitLines(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    // ext4 with a directory and a file; btrfs with a subvolume; a tmpfs
    // that names the ext4 one's loop device as its source.
    size_t source = lines[0].find(' ') + 1;
    std::string ext4Device = lines[0].substr(source, lines[0].find(' ', source) - source);
    EXPECT_EQ(ext4Device.rfind("/dev/loop", 0), 0u) << lines[0];
    EXPECT_EQ(lines[0], "ext2/ext3 " + ext4Device + " dir file lost+found ");
    EXPECT_EQ(lines[1].rfind("btrfs /dev/loop", 0), 0u) << lines[1];
    EXPECT_EQ(lines[1].substr(lines[1].size() - 5), " sub ") << lines[1];
    EXPECT_EQ(lines[2], "tmpfs " + ext4Device + " ");

    r = RunShell(ci + std::string("bash ") + script + " " + ShellQuote(base) + " sh -c 'exit 3'");
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
  }
  // Unmounted, detached and deleted.
  EXPECT_EQ(RunShell("ls -A " + ShellQuote(base)).out, "");
  EXPECT_EQ(RunShell("grep -c " + ShellQuote(base) + " /proc/mounts").out, "0\n");
  EXPECT_EQ(RunShell("losetup -l -n -O BACK-FILE | grep -c " + ShellQuote(base)).out, "0\n");
}

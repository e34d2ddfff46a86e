// The host's hints after speed runs on a 1 GiB loop-device volume: a user
// without access to the device in a directory it may not write, and root
// on the volume mounted read-only. Each run shows several causes at once.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/loop_volume.h"
#include "support/prerequisite.h"
#include "support/speed_lines.h"
#include "support/test_support.h"
#include "volume/storage_runner.h"

// The sanitizer builds run the hints' parts in the e2e tests and leave
// this one out.
#if !MARNOSCOPE_SANITIZED
TEST(HintsVolume, TheDeviceTheDirectoryAndTheVolumeSizeAreNamed) {
  LoopVolume volume;
  MAKE_LOOP_VOLUME_OR_SKIP(volume, (LoopVolumeOptions{1 * kGiB, {}}));
  const std::string ro = volume.mountPoint + "/ro";
  ASSERT_EQ(chmod(volume.mountPoint.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(ro.c_str(), 0555), 0);

  // Not root, in a directory of root's that it may only read.
  CommandResult user = RunShell("cd " + ShellQuote(ro) + " && " + AsNobody() + " " + ShellQuote(MARNOSCOPE_HOST) +
                                " speed");
  EXPECT_EQ(user.exitCode, 0) << user.err;
  EXPECT_EQ(LinesMismatch(user.out, Concatenated({CpuSpeedPatterns(), FileSpeedPatterns("0"),
                                                  MemSpeedPatterns(true), {"IO.t1 FAIL gle=5"}})),
            "")
      << user.out;
  struct stat device {};
  ASSERT_EQ(stat(volume.device.c_str(), &device), 0);
  const struct group* owner = getgrgid(device.st_gid);
  std::string group = owner && std::string(owner->gr_name) != "root"
                          ? std::string(" (members of the group ") + owner->gr_name + " have it)"
                          : "";
  EXPECT_EQ(user.err,
            "marnoscope: FILE.t1, FILE.t2, FILE.t3: 0 files: no file could be created, as the current directory is "
            "not writable by this user (uid 65534: Permission denied); run from a writable directory\n"
            "marnoscope: IO.t1 FAIL gle=5: access to " +
                volume.device + ", the block device that holds the current directory, was denied: raw reads need " +
                "root or read access to " + volume.device + group + "; run it as root, for example with sudo\n");

  // Root on the volume mounted read-only: no file, and the reads run, but
  // a 1 GiB volume has no far regions.
  ASSERT_EQ(RunShell("mount -o remount,ro " + ShellQuote(volume.mountPoint)).exitCode, 0);
  CommandResult root = RunShell("cd " + ShellQuote(volume.mountPoint) + " && " + ShellQuote(MARNOSCOPE_HOST) +
                                " speed");
  EXPECT_EQ(root.exitCode, 0) << root.err;
  std::vector<std::string> io = IoSpeedPatterns("0");
  io.resize(3);
  EXPECT_EQ(LinesMismatch(root.out, Concatenated({CpuSpeedPatterns(), FileSpeedPatterns("0"),
                                                  MemSpeedPatterns(true), io})),
            "")
      << root.out;
  std::vector<std::string> hints = SplitLines(root.err);
  ASSERT_EQ(hints.size(), 2u) << root.err;
  EXPECT_EQ(hints[0],
            "marnoscope: FILE.t1, FILE.t2, FILE.t3: 0 files: no file could be created, as the current directory is "
            "on a file system mounted read-only; run from a writable directory");
  EXPECT_EQ(hints[1].rfind("marnoscope: IO.RandomLongSmallWait, IO.SeqBigQueue: missing: the volume that holds "
                           "the current directory is smaller than 12 GiB (it holds ",
                           0),
            0u)
      << hints[1];
  EXPECT_NE(hints[1].find(" GiB); these tests read far regions of a larger volume"), std::string::npos) << hints[1];
}
#endif

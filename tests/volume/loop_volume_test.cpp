// The loop-volume fixture itself: the sizes it promises (how statvfs rounds
// them), and clean-up after a test process that dies.
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/win32.h"
#include "storage/volume_reads.h"
#include "support/loop_volume.h"
#include "support/test_support.h"

TEST(LoopVolume, SizesGiveTheFarRegionCounts) {
  struct Case {
    uint64_t bytes;
    const char* fileSystem;
    int32_t farRegions;
  } cases[] = {{13 * kGiB, "ext4", 1}, {1 * kGiB, "ext4", 0}, {13 * kGiB, "btrfs", 1},
               {1 * kGiB, "btrfs", 0}, {13 * kGiB, "xfs", 1}, {1 * kGiB, "xfs", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes) + " " + c.fileSystem);
    LoopVolume volume;
    LoopVolumeOptions options{c.bytes, {}};
    options.fileSystem = c.fileSystem;
    MAKE_LOOP_VOLUME_OR_SKIP(volume, options);
    EXPECT_EQ(RunShell("findmnt -n -o SOURCE,FSTYPE " + ShellQuote(volume.mountPoint)).out,
              volume.device + " " + c.fileSystem + "\n");
    EXPECT_EQ(ReadWholeFile("/sys/block/" + volume.device.substr(5) + "/loop/dio"), "1\n");
    // The count comes from the file system's total size, which is the
    // device, less the overhead of ext4 and XFS: 13 GiB must still report
    // 12 GiB or more.
    struct statvfs sizes;
    ASSERT_EQ(statvfs(volume.mountPoint.c_str(), &sizes), 0);
    uint64_t total = uint64_t(sizes.f_blocks) * sizes.f_frsize;
    EXPECT_LE(total, c.bytes);  // btrfs counts the whole device
    if (c.farRegions > 0) {
      EXPECT_GE(total, 12 * kGiB);
    }
    ULARGE_INTEGER available, reported, totalFree;
    ASSERT_TRUE(GetDiskFreeSpaceExA((volume.mountPoint + "\\").c_str(), &available, &reported, &totalFree));
    EXPECT_EQ(reported.QuadPart, total);
    EXPECT_EQ(FarRegionCount(reported.QuadPart), c.farRegions);
  }
}

TEST(LoopVolume, GoneAfterTheTestProcessDies) {
  MARNOSCOPE_SKIP_WITHOUT(geteuid() == 0, "loop-device volumes need root");
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A test process that makes a volume and then is killed outright. It
    // says what it made, or why it made nothing.
    close(ends[0]);
    LoopVolume* volume = new LoopVolume;
    std::string why;
    VolumeOutcome outcome = MakeLoopVolume(volume, LoopVolumeOptions{1 * kGiB, {}}, &why);
    std::string said = outcome == VolumeOutcome::kMade          ? "made\n" + volume->dir + "\n" + volume->image + "\n"
                       : outcome == VolumeOutcome::kUnavailable ? "unavailable\n" + why
                                                                : "failed\n" + why;
    if (write(ends[1], said.data(), said.size()) < 0) _exit(1);
    kill(getpid(), SIGKILL);
  }
  close(ends[1]);
  std::string said;
  char buffer[512];
  ssize_t got;
  while ((got = read(ends[0], buffer, sizeof buffer)) > 0) said.append(buffer, size_t(got));
  close(ends[0]);
  int status;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
  std::string outcome = said.substr(0, said.find('\n'));
  std::string rest = said.substr(std::min(said.size(), outcome.size() + 1));
  MARNOSCOPE_SKIP_WITHOUT(outcome != "unavailable", rest);
  ASSERT_EQ(outcome, "made") << rest;
  std::vector<std::string> names = SplitLines(rest);
  ASSERT_EQ(names.size(), 2u) << rest;
  // The guard cleans up on its own, soon after.
  bool gone = false;
  for (int i = 0; i < 300 && !gone; ++i) {
    gone = !FileExists(names[0]) && RunShell("losetup -n -j " + ShellQuote(names[1])).out.empty();
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(gone) << names[0];
  EXPECT_EQ(RunShell("grep -c " + ShellQuote(names[0]) + " /proc/mounts").out, "0\n");
}

// The file benchmark on real volumes: unbuffered writes that really
// happen, no count where nothing can be created, no file left behind.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "storage_runner.h"
#include "support/loop_volume.h"
#include "support/test_support.h"

namespace {

struct FileLine {
  std::string key;
  int elapsed = -1;
  int count = -1;
};

// Twelve lines, four each of FILE.t1, FILE.t2, FILE.t3, in that order.
std::vector<FileLine> ParseFileLines(const std::string& out) {
  std::vector<FileLine> parsed;
  for (const std::string& line : SplitLines(out)) {
    FileLine f;
    char key[16];
    if (sscanf(line.c_str(), "%15s %d %d", key, &f.elapsed, &f.count) != 3) return {};
    f.key = key;
    if (line != f.key + " " + std::to_string(f.elapsed) + " " + std::to_string(f.count)) return {};
    parsed.push_back(f);
  }
  if (parsed.size() != 12) return {};
  for (size_t i = 0; i < 12; ++i)
    if (parsed[i].key != "FILE.t" + std::to_string(i / 4 + 1)) return {};
  return parsed;
}

std::string Listing(const std::string& dir) { return RunShell("ls -A " + ShellQuote(dir)).out; }

}  // namespace

TEST(FileSpeedVolume, UnbufferedWritesReallyHappen) {
  LoopVolume volume;
  MAKE_LOOP_VOLUME_OR_SKIP(volume, (LoopVolumeOptions{1 * kGiB, {}}));
  CommandResult run =
      RunStorageRunner(volume.mountPoint, "file", Strace("../trace.txt", "openat,write"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<FileLine> lines = ParseFileLines(run.out);
  ASSERT_EQ(lines.size(), 12u) << run.out;
  int unbufferedFiles = 0;
  for (const FileLine& line : lines) {
    EXPECT_GT(line.count, 0) << line.key;
    EXPECT_TRUE(line.count == 5000 || line.elapsed >= 400) << line.key << " " << line.elapsed;
    if (line.key == "FILE.t3") unbufferedFiles += line.count;
  }

  // Every unbuffered create of the scratch file is followed by a write of
  // all 4096 bytes to it.
  int pendingFd = -1;
  int creates = 0, fullWrites = 0;
  for (const std::string& line : SplitLines(ReadWholeFile(volume.dir + "/trace.txt"))) {
    char name[256], flags[256];
    int fd;
    unsigned bytes;
    if (sscanf(line.c_str(), "openat(AT_FDCWD, \"%255[^\"]\", %255[A-Z_|]", name, flags) == 2 &&
        std::string(name).rfind("Marnoscope_", 0) == 0 &&
        std::string(flags).rfind("O_RDWR|O_CREAT|O_EXCL|O_DIRECT", 0) == 0 && StraceResult(line) >= 0) {
      ++creates;
      pendingFd = int(StraceResult(line));
    } else if (sscanf(line.c_str(), "write(%d, \"\"..., %u)", &fd, &bytes) == 2 && fd == pendingFd) {
      if (bytes == 4096 && StraceResult(line) == 4096) ++fullWrites;
      pendingFd = -1;
    }
  }
  EXPECT_EQ(creates, unbufferedFiles);
  EXPECT_EQ(fullWrites, unbufferedFiles);
  EXPECT_EQ(Listing(volume.mountPoint), "lost+found\n");
}

// An unprivileged user in a directory it cannot write, and a read-only
// mount: every attempt fails, so every count is 0 and every loop runs its
// 400 ms and no more than the run lasted.
TEST(FileSpeedVolume, NothingCountsWhereFilesCannotBeCreated) {
  LoopVolume volume;
  MAKE_LOOP_VOLUME_OR_SKIP(volume, (LoopVolumeOptions{1 * kGiB, {}}));
  struct Case {
    const char* name;
    const char* wrapper;
    const char* before;  // shell command run first, in the mount point
  } cases[] = {
      {"unprivileged user", AsNobody(), "true"},
      {"read-only mount", "", "mount -o remount,ro ."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(RunShell("cd " + ShellQuote(volume.mountPoint) + " && " + c.before).exitCode, 0);
    auto start = std::chrono::steady_clock::now();
    CommandResult run = RunStorageRunner(volume.mountPoint, "file", c.wrapper);
    long long wallMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<FileLine> lines = ParseFileLines(run.out);
    ASSERT_EQ(lines.size(), 12u) << run.out;
    long long sum = 0;
    for (const FileLine& line : lines) {
      EXPECT_EQ(line.count, 0) << line.key;
      EXPECT_GE(line.elapsed, 400) << line.key;
      sum += line.elapsed;
    }
    // The twelve loops ran one after the other inside the runner, so their
    // times add up to no more than the runner's own (each whole-millisecond
    // difference of tick readings is less than 1 ms over the true one).
    EXPECT_LE(sum, wallMs + 12) << run.out;
    EXPECT_EQ(Listing(volume.mountPoint), "lost+found\n");
  }
}

// ramfs creates a file and only then refuses unbuffered access to it: the
// failed create must not leave the scratch file behind.
TEST(FileSpeedVolume, NoFileLeftWhereUnbufferedAccessIsRefused) {
  LoopVolume volume;
  MAKE_LOOP_VOLUME_OR_SKIP(volume, (LoopVolumeOptions{1 * kGiB, {}}));
  const std::string ram = volume.mountPoint + "/ram";
  ASSERT_EQ(RunShell("mkdir " + ShellQuote(ram) + " && mount -t ramfs ramfs " + ShellQuote(ram)).exitCode, 0);
  CommandResult run = RunStorageRunner(ram, "file");
  std::string left = Listing(ram);
  RunShell("umount " + ShellQuote(ram));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<FileLine> lines = ParseFileLines(run.out);
  ASSERT_EQ(lines.size(), 12u) << run.out;
  for (const FileLine& line : lines) {
    if (line.key == "FILE.t3") {
      EXPECT_EQ(line.count, 0);
    } else {
      EXPECT_GT(line.count, 0) << line.key;
    }
  }
  EXPECT_EQ(left, "");
}

// The volume benchmark on real loop-device volumes: what it prints, which
// system calls it makes (strace), and how it fails.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "storage_runner.h"
#include "support/loop_volume.h"
#include "support/test_support.h"

namespace {

// The stretches the benchmark reads on a 13 GiB volume get real data, so
// that the reads reach the disk and the queued reads are still in flight
// when they are collected.
const std::vector<ByteRange> kReadStretches = {{0, 1 * kGiB}, {4 * kGiB, 128 * kMiB}};

struct IoLine {
  int elapsed = -1;
  double perRead = -1;
  int rate = -1;
  int last = -1;  // error count, or the region of the queued reads
};

// Parses a result line of `key`; false when it does not have the form.
bool ParseIoLine(const std::string& line, const std::string& key, IoLine* out) {
  std::string pattern = key;
  if (key == "IO.RandomShortSmallWait" || key == "IO.RandomLongSmallWait")
    pattern += " %d (%lfmS) (%d kB/sec) (Error %d)";
  else if (key == "IO.SeqBigQueue")
    pattern += " %d (%lfmS) (%d MB/sec) [%d]";
  else
    pattern += " %d (%lfmS) (%d MB/sec)";
  int fields = sscanf(line.c_str(), pattern.c_str(), &out->elapsed, &out->perRead, &out->rate, &out->last);
  int expected = key.rfind("IO.SeqBigWait", 0) == 0 ? 3 : 4;
  return fields == expected && line.back() != ' ';
}

const char* const kKeys[] = {"IO.RandomShortSmallWait", "IO.SeqBigWait", "IO.SeqBigWaitGap",
                             "IO.RandomLongSmallWait", "IO.SeqBigQueue"};
const int kReadsPerTest[] = {500, 100, 100, 500, 40};

// The five lines of a full run: each in its place and form, with a rate
// that goes with its time, no failed random read, region 0.
void ExpectFiveSaneLines(const std::vector<std::string>& lines) {
  ASSERT_EQ(lines.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    IoLine line;
    ASSERT_TRUE(ParseIoLine(lines[i], kKeys[i], &line)) << lines[i];
    EXPECT_GE(line.elapsed, 0) << lines[i];
    EXPECT_NEAR(line.perRead, double(line.elapsed) / kReadsPerTest[i], 0.0051) << lines[i];
    if (line.elapsed > 0) {
      EXPECT_GT(line.rate, 0) << lines[i];
    }
    // No random read failed; region 0 is the only one a 13 GiB volume has.
    if (i == 0 || i == 3 || i == 4) {
      EXPECT_EQ(line.last, 0) << lines[i];
    }
  }
  // The 100 pauses of 40 ms are taken out of the gap test's time. Its 100
  // reads of 4 MiB (the next 400 MiB of the volume) cost about what the
  // plain test's did in the same run, however fast the disk; with the
  // pauses in, it would be 4000 ms more.
  IoLine plain, gap;
  ParseIoLine(lines[1], kKeys[1], &plain);
  ParseIoLine(lines[2], kKeys[2], &gap);
  EXPECT_LT(gap.elapsed, plain.elapsed + 4000) << lines[1] << "\n" << lines[2];
}

struct Trace {
  std::vector<std::string> deviceOpens;  // "PATH FLAGS" of every /dev/ open
  std::vector<uint64_t> randomOffsets;   // 4096-byte pread64 of the volume handle
  int bigReads = 0;                      // 4 MiB reads of the volume handle
  int submittedBeforeFirstWait = 0;      // queued requests
  int submittedInAll = 0;
  int waits = 0;
};

Trace ParseTrace(const std::string& text) {
  Trace trace;
  int volumeFd = -1, ringFd = -1;
  for (const std::string& line : SplitLines(text)) {
    const char* l = line.c_str();
    long long result = StraceResult(line);
    char path[256], flags[256];
    int fd;
    unsigned bytes, toSubmit, minComplete;
    unsigned long long offset;
    bool submitted = false, waited = false;
    if (sscanf(l, "openat(AT_FDCWD, \"%255[^\"]\", %255[A-Z_|]", path, flags) == 2 &&
        std::string(path).rfind("/dev/", 0) == 0) {
      trace.deviceOpens.push_back(std::string(path) + " " + flags);
      if (volumeFd < 0) volumeFd = int(result);
    } else if (sscanf(l, "pread64(%d, \"\"..., %u, %llu)", &fd, &bytes, &offset) == 3) {
      if (fd == volumeFd && bytes == 4096 && result == 4096) trace.randomOffsets.push_back(offset);
    } else if (sscanf(l, "read(%d, \"\"..., %u)", &fd, &bytes) == 2) {
      if (fd == volumeFd && bytes == 4194304) ++trace.bigReads;
    } else if (line.rfind("io_uring_setup(", 0) == 0) {
      ringFd = int(result);
    } else if (sscanf(l, "io_uring_enter(%d, %u, %u,", &fd, &toSubmit, &minComplete) == 3 && fd == ringFd) {
      submitted = toSubmit > 0 && result > 0;
      waited = minComplete > 0;
    } else if (line.rfind("io_submit(", 0) == 0) {
      submitted = result == 1;
    } else if (line.rfind("io_getevents(", 0) == 0) {
      waited = true;
    }
    if (submitted) {
      ++trace.submittedInAll;
      if (trace.waits == 0) ++trace.submittedBeforeFirstWait;
    }
    if (waited) ++trace.waits;
  }
  return trace;
}

}  // namespace

// Both back ends of the queued reads, on a 13 GiB volume: five sane lines,
// the device opened read-only and unbuffered, the reads where they belong,
// all 40 queued requests submitted before the first is collected.
TEST(IoSpeedVolume, FullRunUnderStrace) {
  LoopVolume volume;
  MAKE_LOOP_VOLUME_OR_SKIP(volume, (LoopVolumeOptions{13 * kGiB, kReadStretches}));
  struct BackEnd {
    const char* name;
    const char* args;
  } backEnds[] = {{"io_uring", "io"}, {"native AIO", "io --refuse io_uring_setup"}};
  for (const BackEnd& backEnd : backEnds) {
    SCOPED_TRACE(backEnd.name);
    CommandResult run = RunStorageRunner(
        volume.mountPoint, backEnd.args,
        Strace("../trace.txt", "openat,read,pread64,io_uring_setup,io_uring_enter,io_submit,io_getevents"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ExpectFiveSaneLines(SplitLines(run.out));
    EXPECT_EQ(run.err.find("left open"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("native AIO") != std::string::npos, std::string(backEnd.name) == "native AIO")
        << run.err;

    Trace trace = ParseTrace(ReadWholeFile(volume.dir + "/trace.txt"));
    // The volume handle and the queued handle: the file system's own
    // device, read-only, unbuffered.
    ASSERT_EQ(trace.deviceOpens.size(), 2u);
    for (const std::string& open : trace.deviceOpens) {
      EXPECT_EQ(open.rfind(volume.device + " O_RDONLY|O_DIRECT", 0), 0u) << open;
      EXPECT_EQ(open.find("O_WRONLY"), std::string::npos) << open;
      EXPECT_EQ(open.find("O_RDWR"), std::string::npos) << open;
    }
    // 500 random reads in the first 128 MiB, then 500 that alternate with
    // region 1 (4 GiB to 4 GiB + 128 MiB), all at multiples of 4096.
    ASSERT_EQ(trace.randomOffsets.size(), 1000u);
    for (size_t i = 0; i < 1000; ++i) {
      uint64_t offset = trace.randomOffsets[i];
      EXPECT_EQ(offset % 4096, 0u) << i;
      uint64_t base = (i >= 500 && i % 2 == 1) ? 4 * kGiB : 0;
      EXPECT_GE(offset, base) << i;
      EXPECT_LT(offset, base + 128 * kMiB) << i;
    }
    EXPECT_EQ(trace.bigReads, 200);
    EXPECT_EQ(trace.submittedBeforeFirstWait, 40);
    EXPECT_EQ(trace.submittedInAll, 40);
    EXPECT_GE(trace.waits, 1);
  }
}

// The five lines on each file system, through both back ends of the queued
// reads, and where the machine is less helpful: a kernel that tells no
// mount ID (the mount table's longest mount point decides), no huge pages
// (as where THP is "never"), madvise refused.
TEST(IoSpeedVolume, FiveLinesOnEveryFileSystem) {
  struct Run {
    const char* name;
    const char* args;
  } runs[] = {
      {"io_uring", "io"},
      {"native AIO", "io --refuse io_uring_setup"},
      {"no mount IDs", "io --refuse statx"},
      {"no huge pages, io_uring", "io --no-huge-pages"},
      {"no huge pages, native AIO", "io --no-huge-pages --refuse io_uring_setup"},
      {"madvise refused", "io --refuse madvise"},
  };
  for (const char* fileSystem : {"ext4", "btrfs", "xfs"}) {
    SCOPED_TRACE(fileSystem);
    LoopVolume volume;
    LoopVolumeOptions options{13 * kGiB, kReadStretches};
    options.fileSystem = fileSystem;
    MAKE_LOOP_VOLUME_OR_SKIP(volume, options);
    for (const Run& run : runs) {
      SCOPED_TRACE(run.name);
      CommandResult result = RunStorageRunner(volume.mountPoint, run.args);
      ASSERT_EQ(result.exitCode, 0) << result.err;
      ExpectFiveSaneLines(SplitLines(result.out));
      EXPECT_EQ(result.err.find("left open"), std::string::npos) << result.err;
    }
  }
}

// Without mount IDs as with them, a file system on no block device is no
// volume.
TEST(IoSpeedVolume, NoBlockDeviceWithoutMountIds) {
  char name[] = "/dev/shm/marnoscope-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  CommandResult run = RunStorageRunner(name, "io --refuse statx");
  rmdir(name);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "IO.t1 FAIL gle=15\n");  // ERROR_INVALID_DRIVE
}

// Under 12 GiB there is no far region: the lines end after the gap test,
// nothing divides by zero, and the volume handle is closed.
TEST(IoSpeedVolume, SmallVolumeEndsAfterTheGapTest) {
  LoopVolume volume;
  MAKE_LOOP_VOLUME_OR_SKIP(volume, (LoopVolumeOptions{1 * kGiB, {}}));
  for (const char* args : {"io", "io --no-huge-pages"}) {
    SCOPED_TRACE(args);
    CommandResult run = RunStorageRunner(volume.mountPoint, args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> lines = SplitLines(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;
    for (int i = 0; i < 3; ++i) {
      IoLine line;
      EXPECT_TRUE(ParseIoLine(lines[i], kKeys[i], &line)) << lines[i];
    }
    EXPECT_EQ(run.err.find("left open"), std::string::npos) << run.err;
  }
}

// Every way the benchmark can fail on a 13 GiB volume: one clear line where
// the figure would be, the rest as before, no crash, nothing left open.
TEST(IoSpeedVolume, FailuresGiveOneClearLine) {
  LoopVolume volume;
  MAKE_LOOP_VOLUME_OR_SKIP(volume, (LoopVolumeOptions{13 * kGiB, {}}));
  struct Case {
    const char* name;
    std::string wrapper;
    const char* args;
    size_t lineCount;
    std::vector<std::pair<size_t, std::string>> exactLines;
    bool needsPlainBuild;
  } cases[] = {
      {"not root", AsNobody(), "io", 1, {{0, "IO.t1 FAIL gle=5"}}, false},
      {"queued handle refused", "", "io --refuse io_uring_setup,io_setup", 5,
       {{4, "IO.SeqBigQueue failed gle=5"}}, false},
      {"size query refused", "", "io --refuse statfs", 4, {{3, "IO.RandomLongSmallWait failed gle=5"}}, false},
      {"events run out of descriptors", "ulimit -n 40;", "io", 5, {{4, "IO.SeqBigQueue failed gle=4"}}, false},
      {"events run out of descriptors, native AIO", "ulimit -n 40;", "io --refuse io_uring_setup", 5,
       {{4, "IO.SeqBigQueue failed gle=4"}}, false},
      {"no memory for the big buffers", "", "io --memory-headroom 2", 5,
       {{1, "IO.SeqBigWait failed gle=8"},
        {2, "IO.SeqBigWaitGap failed gle=8"},
        {4, "IO.SeqBigQueue failed gle=8"}},
       true},
      {"no memory for the big buffers, native AIO", "", "io --memory-headroom 2 --refuse io_uring_setup", 5,
       {{1, "IO.SeqBigWait failed gle=8"},
        {2, "IO.SeqBigWaitGap failed gle=8"},
        {4, "IO.SeqBigQueue failed gle=8"}},
       true},
      // Room for the sequential tests' buffer and two of the four queue
      // buffers: the two are given back and the test says why it stopped.
      {"memory for half the queue buffers", "", "io --memory-headroom 24", 5,
       {{4, "IO.SeqBigQueue failed gle=8"}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsPlainBuild && Sanitized()) continue;
    CommandResult run = RunStorageRunner(volume.mountPoint, c.args, c.wrapper);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> lines = SplitLines(run.out);
    ASSERT_EQ(lines.size(), c.lineCount) << run.out;
    EXPECT_EQ(run.out.back(), '\n');
    for (size_t i = 0; i < lines.size(); ++i) {
      bool exact = false;
      for (const auto& expected : c.exactLines)
        if (expected.first == i) {
          EXPECT_EQ(lines[i], expected.second);
          exact = true;
        }
      IoLine line;
      if (!exact) {
        EXPECT_TRUE(ParseIoLine(lines[i], kKeys[i], &line)) << lines[i];
      }
    }
    EXPECT_EQ(run.err.find("left open"), std::string::npos) << run.err;
  }
}

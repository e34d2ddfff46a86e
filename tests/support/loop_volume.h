// Real volumes for the tests: a sparse image file, attached to a loop device
// with direct I/O, formatted (ext4 unless told otherwise: btrfs and xfs
// too) and mounted under the build tree. Needs root, a free loop device
// and the file system's tools; where one is missing the test is skipped
// with the reason (a failure under CI, see support/prerequisite.h), and
// any other failure to make the volume fails the test.
//
//   LoopVolume volume;
//   MAKE_LOOP_VOLUME_OR_SKIP(volume, LoopVolumeOptions{13 * kGiB});
//   ... chdir(volume.mountPoint.c_str()) ...
//
// The volume goes away when the LoopVolume does (unmounted, detached,
// image deleted), and also when the test process dies: a guard process,
// started before the loop device is attached, waits for the end of the
// test process and then does the same clean-up.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/prerequisite.h"

constexpr uint64_t kMiB = 1024ull * 1024;
constexpr uint64_t kGiB = 1024 * kMiB;

struct ByteRange {
  uint64_t offset;
  uint64_t length;
};

struct LoopVolumeOptions {
  uint64_t bytes;
  // Stretches of the device written with real (zero) data before
  // formatting, so that reads there reach the disk instead of a hole of
  // the sparse image. The file system's own metadata lands on top.
  std::vector<ByteRange> written;
  // "ext4", "btrfs" or "xfs".
  std::string fileSystem = "ext4";
};

struct LoopVolume {
  std::string dir;         // holds the image and the mount point
  std::string image;
  std::string device;      // /dev/loopN
  std::string mountPoint;  // the volume's root directory
  int guardPid = -1;
  int guardPipe = -1;
  LoopVolume() = default;
  LoopVolume(const LoopVolume&) = delete;
  LoopVolume& operator=(const LoopVolume&) = delete;
  ~LoopVolume();
};

// kUnavailable: a prerequisite is missing (root, a free loop device, a
// program, the kernel's file system); kFailed: everything was there and a
// step failed.
enum class VolumeOutcome { kMade, kUnavailable, kFailed };

// Makes the volume; on anything but kMade, `why` says what was missing or
// which step failed with what status and message, and nothing is left
// behind.
VolumeOutcome MakeLoopVolume(LoopVolume* volume, const LoopVolumeOptions& options, std::string* why);

// Unmounts, detaches and deletes (also done by the destructor).
void RemoveLoopVolume(LoopVolume* volume);

#define MAKE_LOOP_VOLUME_OR_SKIP(volume, options)                           \
  do {                                                                      \
    std::string why_;                                                       \
    VolumeOutcome outcome_ = MakeLoopVolume(&(volume), (options), &why_);   \
    MARNOSCOPE_SKIP_WITHOUT(outcome_ != VolumeOutcome::kUnavailable, why_); \
    if (outcome_ == VolumeOutcome::kFailed) FAIL() << why_;                 \
  } while (0)

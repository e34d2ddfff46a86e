// The platform layer on a real volume: "\\.\X" opens the block device of
// the file system that holds X, for reading only; unbuffered transfers
// need aligned buffers.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/win32.h"
#include "support/loop_volume.h"
#include "support/test_support.h"

namespace {

const DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

std::string DeviceBytes(const std::string& device, off_t offset, size_t length) {
  std::string bytes(length, '\0');
  int fd = open(device.c_str(), O_RDONLY);
  ssize_t got = fd < 0 ? -1 : pread(fd, &bytes[0], length, offset);
  if (fd >= 0) close(fd);
  return got == ssize_t(length) ? bytes : "unreadable";
}

}  // namespace

TEST(VolumeLayer, ReadsTheFileSystemsDeviceAndNeverWritesIt) {
  LoopVolume volume;
  MAKE_LOOP_VOLUME_OR_SKIP(volume, (LoopVolumeOptions{1 * kGiB, {}}));
  const std::string path = "\\\\.\\" + volume.mountPoint;
  const std::string before = DeviceBytes(volume.device, 0, 1 << 20);

  for (DWORD access : {GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE}) {
    EXPECT_EQ(CreateFileA(path.c_str(), access, kShare, nullptr, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), 5u);
  }

  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, kShare, nullptr, OPEN_EXISTING,
                              FILE_FLAG_NO_BUFFERING, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE) << GetLastError();
  alignas(4096) static char block[3 * 4096];
  DWORD got = 0;
  OVERLAPPED at{};
  ASSERT_TRUE(ReadFile(handle, block, 4096, &got, &at)) << GetLastError();
  EXPECT_EQ(got, 4096u);
  // The ext4 superblock at byte 1024, its magic 0xEF53 at byte 56 of it.
  EXPECT_EQ(uint8_t(block[1024 + 56]), 0x53);
  EXPECT_EQ(uint8_t(block[1024 + 57]), 0xEF);
  // After a read at an offset, the next plain read goes on behind it.
  ASSERT_TRUE(ReadFile(handle, block + 4096, 4096, &got, nullptr));
  EXPECT_EQ(std::string(block, 8192), before.substr(0, 8192));
  // Unbuffered: a buffer off the sector boundary is refused.
  at.Offset = 8192;
  EXPECT_FALSE(ReadFile(handle, block + 1, 4096, &got, &at));
  EXPECT_EQ(GetLastError(), 87u);
  EXPECT_EQ(got, 0u);

  // The volume handle never writes, with or without an offset.
  memset(block, 0x5A, sizeof block);
  DWORD written = 1;
  EXPECT_FALSE(WriteFile(handle, block, 4096, &written, nullptr));
  EXPECT_EQ(GetLastError(), 5u);
  EXPECT_EQ(written, 0u);
  at.Offset = 0;
  EXPECT_FALSE(WriteFile(handle, block, 4096, &written, &at));
  EXPECT_EQ(GetLastError(), 5u);
  EXPECT_TRUE(CloseHandle(handle));
  EXPECT_EQ(DeviceBytes(volume.device, 0, 1 << 20), before);
}

TEST(VolumeLayer, UnbufferedWritesNeedAnAlignedBuffer) {
  LoopVolume volume;
  MAKE_LOOP_VOLUME_OR_SKIP(volume, (LoopVolumeOptions{1 * kGiB, {}}));
  const std::string name = volume.mountPoint + "/u.bin";
  alignas(4096) static char block[2 * 4096];
  memset(block, 'u', sizeof block);
  HANDLE file = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_FLAG_NO_BUFFERING, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, block, 4096, &written, nullptr)) << GetLastError();
  EXPECT_EQ(written, 4096u);
  EXPECT_FALSE(WriteFile(file, block + 1, 4096, &written, nullptr));
  EXPECT_EQ(GetLastError(), 87u);
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(ReadWholeFile(name), std::string(4096, 'u'));
  EXPECT_TRUE(DeleteFileA(name.c_str()));

  ASSERT_EQ(RunShell("mount -o remount,ro " + ShellQuote(volume.mountPoint)).exitCode, 0);
  EXPECT_EQ(CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                        FILE_FLAG_NO_BUFFERING, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), 19u);  // ERROR_WRITE_PROTECT
}

// "\\.\X" finds the device on every file system the fixture makes, also
// where the path's device number is none of a block device's: inside a
// btrfs subvolume, which has a device number of its own.
TEST(VolumeLayer, FindsTheDeviceOnEveryFileSystem) {
  struct Case {
    const char* fileSystem;
    const char* subdirectory;  // made inside the volume first
    const char* make;
    size_t magicAt;            // the file system's magic number on the device
    std::string magic;
  } cases[] = {
      {"ext4", "/d", "mkdir", 1024 + 56, "\x53\xEF"},
      {"xfs", "/d", "mkdir", 0, "XFSB"},
      {"btrfs", "", "", 65536 + 64, "_BHRfS_M"},
      {"btrfs", "/sub", "btrfs -q subvolume create", 65536 + 64, "_BHRfS_M"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fileSystem) + c.subdirectory);
    LoopVolume volume;
    LoopVolumeOptions options{1 * kGiB, {}};
    options.fileSystem = c.fileSystem;
    MAKE_LOOP_VOLUME_OR_SKIP(volume, options);
    std::string dir = volume.mountPoint + c.subdirectory;
    if (*c.subdirectory) {
      ASSERT_EQ(RunShell(std::string(c.make) + " " + ShellQuote(dir)).exitCode, 0);
    }
    HANDLE handle = CreateFileA(("\\\\.\\" + dir).c_str(), GENERIC_READ, kShare, nullptr, OPEN_EXISTING,
                                FILE_FLAG_NO_BUFFERING, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << GetLastError();
    // The first 128 KiB (the btrfs superblock is at 64 KiB) of the
    // volume's own device.
    alignas(4096) static char head[128 * 1024];
    DWORD got = 0;
    OVERLAPPED at{};
    ASSERT_TRUE(ReadFile(handle, head, sizeof head, &got, &at)) << GetLastError();
    EXPECT_EQ(got, sizeof head);
    EXPECT_EQ(std::string(head + c.magicAt, c.magic.size()), c.magic);
    EXPECT_TRUE(CloseHandle(handle));
  }
}

// A tmpfs (like FUSE, whose source anyone who mounts it may choose) has no
// volume, even when its mount source names a real block device.
TEST(VolumeLayer, AFileSystemWithoutADeviceHasNoVolumeWhateverItsSourceSays) {
  LoopVolume volume;
  MAKE_LOOP_VOLUME_OR_SKIP(volume, (LoopVolumeOptions{1 * kGiB, {}}));
  const std::string decoy = volume.dir + "/decoy";
  ASSERT_EQ(mkdir(decoy.c_str(), 0755), 0) << strerror(errno);
  ASSERT_EQ(RunShell("mount -t tmpfs " + ShellQuote(volume.device) + " " + ShellQuote(decoy)).exitCode, 0);
  struct Unmount {
    std::string at;
    ~Unmount() { RunShell("umount " + ShellQuote(at)); }
  } unmount{decoy};

  HANDLE handle = CreateFileA(("\\\\.\\" + decoy).c_str(), GENERIC_READ, kShare, nullptr,
                              OPEN_EXISTING, FILE_FLAG_NO_BUFFERING, nullptr);
  EXPECT_EQ(handle, INVALID_HANDLE_VALUE) << "opened " << volume.device << " for a tmpfs";
  EXPECT_EQ(GetLastError(), 15u);  // ERROR_INVALID_DRIVE
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);

  // The volume itself still opens.
  handle = CreateFileA(("\\\\.\\" + volume.mountPoint).c_str(), GENERIC_READ, kShare, nullptr,
                       OPEN_EXISTING, FILE_FLAG_NO_BUFFERING, nullptr);
  EXPECT_NE(handle, INVALID_HANDLE_VALUE) << GetLastError();
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
}

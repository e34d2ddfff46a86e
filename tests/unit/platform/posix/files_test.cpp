// The Linux platform layer's files, volumes and queued reads, on ordinary
// files in a temporary directory (no root needed).
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/layer.h"
#include "platform/win32.h"
#include "support/prerequisite.h"
#include "support/refuse_calls.h"
#include "support/test_support.h"

namespace {

const DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

// A file of `bytes` whose byte i is i mod 251.
void WritePatternFile(const char* name, size_t bytes) {
  std::vector<char> data(bytes);
  for (size_t i = 0; i < bytes; ++i) data[i] = char(i % 251);
  HANDLE file = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, data.data(), DWORD(bytes), &written, nullptr));
  EXPECT_EQ(written, bytes);
  EXPECT_TRUE(CloseHandle(file));
}

bool HasPattern(const char* data, size_t bytes, uint64_t offset) {
  for (size_t i = 0; i < bytes; ++i)
    if (data[i] != char((offset + i) % 251)) return false;
  return true;
}

bool Signalled(HANDLE event) {
  pollfd watch{HandleOf(event, kEventHandle)->fd, POLLIN, 0};
  return poll(&watch, 1, 0) == 1;
}

}  // namespace

class PlatformFilesTest : public TempDirTest {};

TEST_F(PlatformFilesTest, CreateOpenDeleteGiveWin32Codes) {
  HANDLE file = CreateFileA("a.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(CreateFileA("a.bin", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), 80u);  // ERROR_FILE_EXISTS
  EXPECT_EQ(CreateFileA("none.bin", GENERIC_READ, kShare, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), 2u);  // ERROR_FILE_NOT_FOUND
  EXPECT_EQ(CreateFileA(".", GENERIC_WRITE, kShare, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), 5u);  // a directory: ERROR_ACCESS_DENIED
  EXPECT_TRUE(DeleteFileA("a.bin"));
  EXPECT_FALSE(DeleteFileA("a.bin"));
  EXPECT_EQ(GetLastError(), 2u);
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
  EXPECT_EQ(GetLastError(), 6u);  // ERROR_INVALID_HANDLE
}

TEST_F(PlatformFilesTest, ReadAtAnOffsetLeavesThePositionBehindIt) {
  WritePatternFile("p.bin", 3 * 4096);
  HANDLE file = CreateFileA("p.bin", GENERIC_READ, kShare, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  char data[100];
  DWORD got = 0;
  OVERLAPPED at{};
  at.Offset = 4096;
  ASSERT_TRUE(ReadFile(file, data, sizeof data, &got, &at));
  EXPECT_EQ(got, sizeof data);
  EXPECT_TRUE(HasPattern(data, got, 4096));
  // Without a record the next read goes on from offset + bytes, as on Windows.
  ASSERT_TRUE(ReadFile(file, data, sizeof data, &got, nullptr));
  EXPECT_EQ(got, sizeof data);
  EXPECT_TRUE(HasPattern(data, got, 4096 + 100));
  // At the end: success with 0 bytes.
  at.Offset = 3 * 4096;
  EXPECT_TRUE(ReadFile(file, data, sizeof data, &got, &at));
  EXPECT_EQ(got, 0u);
  EXPECT_TRUE(CloseHandle(file));
}

TEST_F(PlatformFilesTest, UnbufferedWriteOfAnAlignedBufferHappens) {
  alignas(4096) static char block[4096];
  memset(block, 'x', sizeof block);
  HANDLE file = CreateFileA("u.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_FLAG_NO_BUFFERING, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, block, sizeof block, &written, nullptr)) << GetLastError();
  EXPECT_EQ(written, 4096u);
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(ReadWholeFile("u.bin"), std::string(4096, 'x'));
}

TEST_F(PlatformFilesTest, CurrentDirectoryAndSizeQuery) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  char text[260];
  EXPECT_EQ(GetCurrentDirectoryA(sizeof text, text), strlen(cwd));
  EXPECT_STREQ(text, cwd);
  // Too small: the size it needs, terminator included, and the buffer untouched.
  char small[4] = "abc";
  EXPECT_EQ(GetCurrentDirectoryA(sizeof small, small), strlen(cwd) + 1);
  EXPECT_STREQ(small, "abc");

  // The root path is the directory followed by a backslash.
  ULARGE_INTEGER available, total, totalFree;
  ASSERT_TRUE(GetDiskFreeSpaceExA((std::string(cwd) + "\\").c_str(), &available, &total, &totalFree));
  struct statvfs sizes;
  ASSERT_EQ(statvfs(cwd, &sizes), 0);
  EXPECT_EQ(total.QuadPart, uint64_t(sizes.f_blocks) * sizes.f_frsize);
  EXPECT_LE(available.QuadPart, totalFree.QuadPart);
  EXPECT_LE(totalFree.QuadPart, total.QuadPart);
  EXPECT_FALSE(GetDiskFreeSpaceExA("/no/such/dir\\", nullptr, &total, nullptr));
  EXPECT_EQ(GetLastError(), 2u);
}

TEST(PlatformErrors, LastErrorBelongsToEachThread) {
  EXPECT_EQ(CreateFileA("/no/such/file", GENERIC_READ, kShare, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  DWORD other = 0;
  std::thread([&] {
    CreateFileA("/", GENERIC_READ, kShare, nullptr, CREATE_NEW, 0, nullptr);
    other = GetLastError();
  }).join();
  EXPECT_EQ(other, 80u);
  EXPECT_EQ(GetLastError(), 2u);
}

TEST(PlatformVolumes, VolumePathOpensOnlyTheBlockDeviceForReading) {
  // Write access is refused before the path is even looked up.
  const DWORD accesses[] = {GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
  for (DWORD access : accesses) {
    EXPECT_EQ(CreateFileA("\\\\.\\/no/such/dir", access, kShare, nullptr, OPEN_EXISTING,
                          FILE_FLAG_NO_BUFFERING, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), 5u);
  }
  EXPECT_EQ(CreateFileA("\\\\.\\/no/such/dir", GENERIC_READ, kShare, nullptr, OPEN_EXISTING,
                        FILE_FLAG_NO_BUFFERING, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), 2u);

  // A file system with no block device under it.
  struct statfs shm;
  MARNOSCOPE_SKIP_WITHOUT(statfs("/dev/shm", &shm) == 0 && shm.f_type == 0x01021994 /* TMPFS_MAGIC */,
                          "needs /dev/shm on tmpfs");
  EXPECT_EQ(CreateFileA("\\\\.\\/dev/shm", GENERIC_READ, kShare, nullptr, OPEN_EXISTING,
                        FILE_FLAG_NO_BUFFERING, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), 15u);  // ERROR_INVALID_DRIVE
}

TEST(PlatformEvents, ManualResetOnly) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  EXPECT_FALSE(Signalled(event));
  SignalEvent(event);
  EXPECT_TRUE(Signalled(event));
  EXPECT_TRUE(Signalled(event));  // manual reset: stays signalled
  ResetEvent(event);
  EXPECT_FALSE(Signalled(event));
  EXPECT_TRUE(CloseHandle(event));
  EXPECT_EQ(CreateEventA(nullptr, FALSE, FALSE, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), 87u);
}

namespace {

const int kRequests = 40;
const DWORD kRequestBytes = 65536;

// Queues kRequests reads of an unbuffered, overlapped handle, every one
// before the first is collected, plus one the kernel refuses (a buffer that
// unbuffered reads cannot take); then collects them in order. Returns what
// went wrong, or "".
std::string QueuedReadsDeliver(const char* name) {
  HANDLE file = CreateFileA(name, GENERIC_READ, kShare, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED | FILE_FLAG_NO_BUFFERING, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "open: " + std::to_string(GetLastError());
  std::vector<char> area((kRequests + 1) * kRequestBytes + 4096);
  char* base = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(area.data()) + 4095) & ~uintptr_t(4095));
  OVERLAPPED records[kRequests + 1] = {};
  std::string wrong;
  for (int i = 0; i <= kRequests; ++i) {
    records[i].hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    records[i].Offset = DWORD(i) * kRequestBytes;
  }
  for (int i = 0; i < kRequests; ++i) {
    DWORD got = 1;
    BOOL done = ReadFile(file, base + i * kRequestBytes, kRequestBytes, &got, &records[i]);
    if (done || GetLastError() != 997u) wrong += " queue " + std::to_string(i);
  }
  DWORD got = 0;
  BOOL refused = ReadFile(file, base + kRequests * kRequestBytes + 1, kRequestBytes, &got, &records[kRequests]);
  if (refused) wrong += " misaligned read accepted";
  for (int i = 0; i < kRequests; ++i) {
    DWORD transferred = 0;
    if (!GetOverlappedResult(file, &records[i], &transferred, TRUE) || transferred != kRequestBytes)
      wrong += " collect " + std::to_string(i);
    else if (!HasPattern(base + i * kRequestBytes, kRequestBytes, uint64_t(i) * kRequestBytes))
      wrong += " data " + std::to_string(i);
    if (!Signalled(records[i].hEvent)) wrong += " event " + std::to_string(i);
  }
  // The refused read ends with its error; waiting for it does not hang.
  DWORD transferred = 1;
  if (GetOverlappedResult(file, &records[kRequests], &transferred, TRUE) || GetLastError() != 87u ||
      transferred != 0)
    wrong += " refused read: " + std::to_string(GetLastError());
  for (OVERLAPPED& record : records) CloseHandle(record.hEvent);
  CloseHandle(file);
  return wrong;
}

}  // namespace

class QueuedReadsTest : public TempDirTest {
 protected:
  // Ends a death test's child. The child runs the test again from its
  // start, SetUp included, so it has a directory of its own, which no
  // TearDown of its would remove.
  [[noreturn]] void EndChild(int status) {
    fflush(stdout);
    TempDirTest::TearDown();
    _exit(status);
  }
};

TEST_F(QueuedReadsTest, BothBackEndsDeliverEveryRequest) {
  WritePatternFile("q.bin", (kRequests + 1) * kRequestBytes);
  struct BackEnd {
    const char* refused;     // system calls the kernel refuses
    const char* stderrText;  // what the layer says about it
  } backEnds[] = {
      {"", "^$"},
      {"io_uring_setup", "io_uring refused .*; queued reads use native AIO"},
  };
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  for (const BackEnd& backEnd : backEnds) {
    EXPECT_EXIT(
        {
          if (*backEnd.refused && !RefuseSystemCalls(backEnd.refused)) EndChild(2);
          std::string wrong = QueuedReadsDeliver("q.bin");
          fprintf(stdout, "%s\n", wrong.c_str());
          EndChild(wrong.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), backEnd.stderrText)
        << backEnd.refused;
  }
}

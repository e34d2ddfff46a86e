// Fuzzes the Linux layer's raw volume names: CreateFileA on "\\.\X" with
// any X, from any current directory. Whatever the name, the call either
// gives a handle on a block device, opened read-only and never writable, or
// fails with a Win32 error code and leaves no descriptor behind. The device
// is the one whose number X's file system carries, where that number is a
// block device's, and there is none for a file system without a device
// (tmpfs, proc, FUSE...), whatever its mount source names.
//
// Input: a base directory byte, an options byte, then the current
// directory, a zero byte and X. The base directory is one of the list
// below (its index modulo the list's length); the current directory is
// entered from there (relative or absolute; when it cannot be entered the
// base directory stays current). Options: bit 0 FILE_FLAG_NO_BUFFERING,
// bit 1 FILE_FLAG_OVERLAPPED, bit 2 FILE_FLAG_SEQUENTIAL_SCAN, bit 3 asks
// for write access too, bit 4 no read access, bit 5 CREATE_NEW in place of
// OPEN_EXISTING, bit 6 X is the drive prefix of the current directory as
// the volume benchmark forms it (X's bytes are then not used).
//
// The base directories: a directory of our own holding files, links, a
// fifo and directories of every kind; "/", "/proc/self", "/sys/dev/block",
// "/dev" and "/dev/shm"; then the mount points named in
// MARNOSCOPE_FUZZ_VOLUMES (colon-separated): volumes with real block
// devices behind the paths, and file systems that only claim one.
#include <fcntl.h>
#include <ftw.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/layer.h"
#include "platform/win32.h"

namespace {

std::vector<std::string> bases;
std::string workDir;
// The directory the fuzzer started in, current again after each input.
int home = -1;

[[noreturn]] void Fail(const std::string& name, const std::string& cwd, const char* what) {
  fprintf(stderr, "CreateFileA(\"%s\") in \"%s\": %s\n", name.c_str(), cwd.c_str(), what);
  if (fchdir(home) != 0) perror("back to the first directory");
  abort();
}

std::string CurrentDirectory() {
  char* path = getcwd(nullptr, 0);
  std::string text = path ? path : "";
  free(path);
  return text;
}

// The number the next descriptor opened would get.
int LowestFreeDescriptor() {
  int fd = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd >= 0) close(fd);
  return fd;
}

void Must(bool done, const char* what) {
  if (!done) {
    perror(what);
    exit(1);
  }
}

// File systems that never stand on a block device.
bool IsWithoutDevice(__fsword_t type) {
  static const __fsword_t kTypes[] = {
      TMPFS_MAGIC,        RAMFS_MAGIC,         PROC_SUPER_MAGIC,      SYSFS_MAGIC,
      DEVPTS_SUPER_MAGIC, CGROUP_SUPER_MAGIC,  CGROUP2_SUPER_MAGIC,   OVERLAYFS_SUPER_MAGIC,
      FUSE_SUPER_MAGIC,   HUGETLBFS_MAGIC,     DEBUGFS_MAGIC,         NFS_SUPER_MAGIC,
  };
  for (__fsword_t known : kTypes)
    if (type == known) return true;
  return false;
}

// What a hostile or careless user leaves in a directory.
void PlantEntries(const std::string& dir, const std::vector<std::string>& volumes) {
  auto at = [&](const char* name) { return dir + "/" + name; };
  int fd = open(at("file").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  Must(fd >= 0 && write(fd, "data\n", 5) == 5 && close(fd) == 0, "file");
  Must(mkdir(at("dir").c_str(), 0755) == 0 && mkdir(at("dir/sub").c_str(), 0755) == 0, "dir");
  Must(mkdir(at("closed").c_str(), 0) == 0, "closed");
  Must(mkdir(at("back\\slash").c_str(), 0755) == 0, "back\\slash");
  Must(mkfifo(at("fifo").c_str(), 0644) == 0, "fifo");
  Must(symlink("/", at("to-root").c_str()) == 0, "to-root");
  Must(symlink("loop", at("loop").c_str()) == 0, "loop");
  Must(symlink("nowhere", at("dangling").c_str()) == 0, "dangling");
  Must(symlink("/dev/null", at("to-null").c_str()) == 0, "to-null");
  Must(symlink("fifo", at("to-fifo").c_str()) == 0, "to-fifo");
  for (size_t i = 0; i < volumes.size(); ++i)
    Must(symlink(volumes[i].c_str(), at(("to-volume" + std::to_string(i)).c_str()).c_str()) == 0,
         "to-volume");
}

int RemoveEntry(const char* path, const struct stat*, int kind, struct FTW*) {
  return kind == FTW_DP || kind == FTW_DNR ? rmdir(path) : unlink(path);
}

void RemoveWorkDir() {
  if (!workDir.empty() && nftw(workDir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS) != 0)
    fprintf(stderr, "could not remove %s\n", workDir.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::vector<std::string> volumes;
  if (const char* list = getenv("MARNOSCOPE_FUZZ_VOLUMES")) {
    std::string rest = list;
    for (size_t end; !rest.empty(); rest.erase(0, end == std::string::npos ? end : end + 1)) {
      end = rest.find(':');
      if (end != 0) volumes.push_back(rest.substr(0, end));
    }
  }
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/volume_path_fuzz.XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  Must(mkdtemp(name.data()) != nullptr, "work directory");
  workDir = name.data();
  atexit(RemoveWorkDir);
  PlantEntries(workDir, volumes);

  home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  Must(home >= 0, "current directory");
  bases = {workDir, "/", "/proc/self", "/sys/dev/block", "/dev", "/dev/shm"};
  bases.insert(bases.end(), volumes.begin(), volumes.end());
  fprintf(stderr, "volume_path_fuzz: %zu volumes behind the paths\n", volumes.size());
  return 0;
}

namespace {

void RunOne(const uint8_t* data, size_t size) {
  const std::string& base = bases[data[0] % bases.size()];
  const uint8_t options = data[1];
  std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
  size_t zero = rest.find('\0');
  std::string cwd = zero == std::string::npos ? "" : rest.substr(0, zero);
  std::string x = zero == std::string::npos ? rest : rest.substr(zero + 1);
  x = x.substr(0, x.find('\0'));

  if (chdir(base.c_str()) != 0) Fail(base, base, "the base directory went away");
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) {
    if (chdir(base.c_str()) != 0) Fail(base, base, "the base directory went away");
  }
  const std::string current = CurrentDirectory();
  if (options & 0x40) x = current.substr(0, current.find('\\'));
  const std::string name = "\\\\.\\" + x;

  DWORD access = (options & 0x10) ? 0 : GENERIC_READ;
  if (options & 0x08) access |= GENERIC_WRITE;
  DWORD flags = 0;
  if (options & 0x01) flags |= FILE_FLAG_NO_BUFFERING;
  if (options & 0x02) flags |= FILE_FLAG_OVERLAPPED;
  if (options & 0x04) flags |= FILE_FLAG_SEQUENTIAL_SCAN;
  const DWORD disposition = (options & 0x20) ? CREATE_NEW : OPEN_EXISTING;

  const int lowest = LowestFreeDescriptor();
  SetLastError(ERROR_SUCCESS);
  HANDLE volume = CreateFileA(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              disposition, flags, nullptr);
  const DWORD error = GetLastError();
  if (CurrentDirectory() != current) Fail(name, current, "the current directory changed");

  if (volume == INVALID_HANDLE_VALUE) {
    if (error == ERROR_SUCCESS || error == ERROR_IO_PENDING)
      Fail(name, current, "failed without an error code");
    if (LowestFreeDescriptor() != lowest) Fail(name, current, "a failed call left a descriptor open");
    return;
  }

  if (access & GENERIC_WRITE) Fail(name, current, "a volume opened with write access");
  if (disposition != OPEN_EXISTING) Fail(name, current, "a volume opened with CREATE_NEW");
  HandleRecord* record = HandleOf(volume, kFileHandle);
  if (!record) Fail(name, current, "a handle that is no file handle");
  struct stat device;
  if (fstat(record->fd, &device) != 0 || !S_ISBLK(device.st_mode))
    Fail(name, current, "opened something that is no block device");
  int status = fcntl(record->fd, F_GETFL);
  if (status < 0 || (status & O_ACCMODE) != O_RDONLY) Fail(name, current, "opened not read-only");
  // Where X lies on a block device's file system, that is the device.
  struct stat held;
  if (stat(x.c_str(), &held) == 0 && major(held.st_dev) != 0 && device.st_rdev != held.st_dev)
    Fail(name, current, "opened another device than the one holding the path");
  // A file system without a device of its own has no volume to open,
  // whatever the source of its mount says.
  struct statfs kind;
  if (statfs(x.c_str(), &kind) == 0 && IsWithoutDevice(kind.f_type))
    Fail(name, current, "opened a device for a file system that has none");
  char nothing[1] = {0};
  DWORD written = 1;
  if (WriteFile(volume, nothing, 0, &written, nullptr) || GetLastError() != ERROR_ACCESS_DENIED ||
      written != 0)
    Fail(name, current, "a volume handle that takes writes");
  if (!CloseHandle(volume)) Fail(name, current, "the handle did not close");
  if (LowestFreeDescriptor() != lowest) Fail(name, current, "closing left a descriptor open");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return -1;
  RunOne(data, size);
  if (fchdir(home) != 0) abort();
  return 0;
}

// The platform questions answered on Linux. Nothing here writes: the
// current directory, the files and the devices are only looked at.
#include "host/linux/linux_platform.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "host/linux/process_limits.h"
#include "platform/posix/volume_device.h"

namespace {

// File systems that hold no block device, by their statfs magic number.
const struct {
  // Compared with f_type after both are unsigned long: that field is signed on some targets, where
  // a value such as 0xff534d42 would come out negative.
  unsigned long magic;
  const char* name;
} kDevicelessFileSystems[] = {
    {0x01021994, "tmpfs"},  {0x794c7630, "overlay"}, {0x858458f6, "ramfs"}, {0x6969, "NFS"},
    {0xff534d42, "CIFS"},   {0xfe534d42, "SMB2"},    {0x65735546, "FUSE"},  {0x01021997, "9p"},
    {0x6a656a63, "virtiofs"}, {0x9fa0, "proc"},      {0x62656572, "sysfs"},
};

// The seconds are widened before the multiplication, so a 32-bit time_t cannot overflow; 2 s and 5
// ns give 2000000005.
int64_t Nanoseconds(const timespec& time) { return int64_t(time.tv_sec) * 1000000000 + time.tv_nsec; }

}  // namespace

std::string LinuxPlatform::CurrentDirectory() const {
  std::string path(PATH_MAX + 1, '\0');
  if (!getcwd(&path[0], path.size())) return "";
  path.resize(strlen(path.c_str()));
  return path;
}

std::string LinuxPlatform::VolumeOfCurrentDirectory() const { return VolumeDeviceOf("."); }

// Takes the group from the device node itself. Empty means that the node cannot be examined, that
// its group id has no name, or that the group is root.
std::string LinuxPlatform::VolumeReadersGroup(const std::string& volume) const {
  struct stat node {};
  if (stat(volume.c_str(), &node) != 0) return "";
  const struct group* owner = getgrgid(node.st_gid);
  if (!owner || strcmp(owner->gr_name, "root") == 0) return "";
  return owner->gr_name;
}

bool LinuxPlatform::Privileged() const { return geteuid() == 0; }

std::string LinuxPlatform::DevicelessKind() const {
  struct statfs fs {};
  if (statfs(".", &fs) != 0) return "";
  for (const auto& known : kDevicelessFileSystems)
    if (static_cast<unsigned long>(fs.f_type) == known.magic) return known.name;
  return "";
}

double LinuxPlatform::VolumeGiB() const {
  struct statvfs fs {};
  if (statvfs(".", &fs) != 0) return -1;
  // f_blocks counts units of f_frsize, not of f_bsize: 262144 blocks of 4096 bytes give 1.0.
  // Multiplying as doubles avoids integer overflow.
  return double(fs.f_blocks) * double(fs.f_frsize) / (1024.0 * 1024 * 1024);
}

std::string LinuxPlatform::WhyNotWritable(const std::string& directory) const {
  // Creating an entry in a directory needs both write and search permission. AT_EACCESS asks for
  // the effective user, the one that open() is judged by.
  if (faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return "";
  if (errno == EROFS) return "is on a file system mounted read-only";
  return std::string("is not writable by this user (uid ") + std::to_string(geteuid()) + ": " + strerror(errno) +
         ")";
}

// Works from the name outwards: first what exists under it, then, only if nothing does, the
// directory that would have to take the new file.
std::string LinuxPlatform::WhyNotOpened(const std::string& name) const {
  struct stat node {};
  if (stat(name.c_str(), &node) == 0) {
    if (S_ISDIR(node.st_mode)) return "it is a directory";
    if (faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0) return strerror(errno);
    return "it could not be opened";
  }
  // Only ENOENT leads on to the directory; another error, such as a forbidden search along the
  // path, already is the answer.
  if (errno != ENOENT) return strerror(errno);
  size_t slash = name.rfind('/');
  // "out/a.txt" gives "out", "/a.txt" gives "/" and "a.txt" gives ".".
  std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
  if (stat(directory.c_str(), &node) != 0) return "its directory " + directory + ": " + strerror(errno);
  std::string why = WhyNotWritable(directory);
  return why.empty() ? "it could not be created" : "its directory " + directory + " " + why;
}

std::string LinuxPlatform::MemoryLimits() const { return ::MemoryLimits(); }

std::string LinuxPlatform::ThreadLimits() const { return ::ThreadLimits(); }

bool LinuxPlatform::ReadRegularFile(const std::string& name, std::string* text) const {
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer. The type is then checked on
  // the descriptor, so the file tested is the one read.
  int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat node {};
  bool regular = fstat(fd, &node) == 0 && S_ISREG(node.st_mode);
  char buffer[8192];
  // The size is tested before each read, so the text may pass 1 MiB by less than one buffer. What
  // `text` held on entry counts too.
  while (regular && text->size() < (1 << 20)) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text->append(buffer, size_t(n));
  }
  close(fd);
  return regular;
}

// `startedNs` must be wall-clock time since the epoch, like the change time it is compared with.
// `owner` is set only for kNotReplaced.
ReportFileState LinuxPlatform::ReportFileAfter(const std::string& name, int64_t startedNs,
                                               std::string* owner) const {
  struct stat node {};
  // lstat does not follow a link, which is what lets kLink be told from the file it points to.
  if (lstat(name.c_str(), &node) != 0) return ReportFileState::kMissing;
  if (S_ISDIR(node.st_mode)) return ReportFileState::kDirectory;
  if (S_ISLNK(node.st_mode)) return ReportFileState::kLink;
  if (!S_ISREG(node.st_mode)) return ReportFileState::kNotAFile;
  // A file that this run replaced has changed since it started.
  if (Nanoseconds(node.st_ctim) < startedNs) {
    *owner = "owner uid " + std::to_string(node.st_uid);
    return ReportFileState::kNotReplaced;
  }
  return ReportFileState::kWritten;
}

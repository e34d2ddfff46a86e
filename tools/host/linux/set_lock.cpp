// The lock of a machine's folder on Linux (set_lock.h).
#include "host/linux/set_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

int gLockFd = -1;
std::string gLockPath;

// What the holder wrote, once it has written its three lines or two seconds
// have passed (it writes them as soon as it has the lock).
std::string HolderText(int fd) {
  std::string text;
  for (int tries = 0; tries < 100; ++tries) {
    char buffer[4096];
    ssize_t n = pread(fd, buffer, sizeof buffer, 0);
    text.assign(buffer, n > 0 ? size_t(n) : 0);
    if (std::count(text.begin(), text.end(), '\n') >= 3) break;
    timespec pause{0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  return text;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = pwrite(fd, text.data() + done, text.size() - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace

SetLock TakeSetLock(const std::string& path, const std::string& holder, std::string* text) {
  // A holder that ends removes the name; one that took the lock on the
  // file just removed tries again on the new one.
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Never through a link, and never blocking on a pipe put there.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
      *text = errno == ELOOP ? "a link, which the lock is never taken through" : strerror(errno);
      return SetLock::kFailed;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
      close(fd);
      *text = "not a lock file of marnoscope's (no other file of the folder's name is written)";
      return SetLock::kFailed;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      int error = errno;
      *text = error == EWOULDBLOCK ? HolderText(fd) : strerror(error);
      close(fd);
      return error == EWOULDBLOCK ? SetLock::kHeld : SetLock::kFailed;
    }
    struct stat named {};
    if (lstat(path.c_str(), &named) != 0 || named.st_ino != st.st_ino || named.st_dev != st.st_dev) {
      close(fd);
      continue;
    }
    if (ftruncate(fd, 0) != 0 || !WriteAll(fd, holder)) {
      *text = std::string("cannot write: ") + strerror(errno ? errno : EIO);
      unlink(path.c_str());
      close(fd);
      return SetLock::kFailed;
    }
    gLockFd = fd;
    gLockPath = path;
    return SetLock::kTaken;
  }
  *text = "its name kept being replaced";
  return SetLock::kFailed;
}

void ReleaseSetLock() {
  if (gLockFd < 0) return;
  // Removed while held: a set that opened the old file finds it is no
  // longer the name's, and takes the new one.
  unlink(gLockPath.c_str());
  close(gLockFd);
  gLockFd = -1;
}

void RemoveSetLockFile() {
  if (gLockFd >= 0) unlink(gLockPath.c_str());
}

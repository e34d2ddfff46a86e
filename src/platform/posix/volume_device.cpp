// Opening the raw volume behind a path for the volume reads: the block
// device that the lookup names, and only a block device.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix/layer.h"

int OpenVolumeDevice(const char* path, int openFlags) {
  struct stat held;
  if (stat(path, &held) != 0) {
    FailWithErrno(errno);
    return -1;
  }
  std::string device = VolumeDeviceHolding(path, held);
  if (device.empty()) {
    // tmpfs, overlay, network file systems: no drive to read.
    SetLastError(ERROR_INVALID_DRIVE);
    return -1;
  }
  int fd = open(device.c_str(), openFlags);
  if (fd < 0) {
    FailWithErrno(errno);
    return -1;
  }
  struct stat opened;
  if (fstat(fd, &opened) != 0 || !S_ISBLK(opened.st_mode)) {
    close(fd);
    SetLastError(ERROR_INVALID_DRIVE);
    return -1;
  }
  return fd;
}

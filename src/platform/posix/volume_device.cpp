// Finding the raw volume behind a path: the block device of the file system
// that holds it. The device number of the path names the device in sysfs;
// where it is no block device's number (btrfs, for one), the mount table
// names the source of the mount with that number.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix/layer.h"

namespace {

// "/dev/NAME" from the DEVNAME line of /sys/dev/block/MAJ:MIN/uevent.
std::string DeviceFromSysfs(dev_t device) {
  char path[64];
  snprintf(path, sizeof path, "/sys/dev/block/%u:%u/uevent", major(device), minor(device));
  FILE* uevent = fopen(path, "re");
  if (!uevent) return "";
  std::string found;
  char line[512];
  while (fgets(line, sizeof line, uevent)) {
    if (strncmp(line, "DEVNAME=", 8) != 0) continue;
    line[strcspn(line, "\n")] = '\0';
    found = std::string("/dev/") + (line + 8);
    break;
  }
  fclose(uevent);
  return found;
}

// Mount table fields escape blanks and backslashes as \ooo.
std::string Unescape(const char* text, size_t length) {
  std::string out;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] == '\\' && i + 3 < length) {
      char digits[4] = {text[i + 1], text[i + 2], text[i + 3], '\0'};
      out += char(strtol(digits, nullptr, 8));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

// True when the kernel lists the file system type `type` ("fuse.sshfs" is
// of type "fuse") as one that stands on a block device: a line of
// /proc/filesystems without "nodev". A nodev file system (tmpfs, FUSE,
// overlay) has no volume, and its mount source is only a name that
// whoever mounts it chooses; it may name any device.
bool StandsOnDevice(const std::string& type) {
  FILE* list = fopen("/proc/filesystems", "re");
  if (!list) return false;
  const std::string base = type.substr(0, type.find('.'));
  bool onDevice = false;
  char line[256];
  while (fgets(line, sizeof line, list)) {
    line[strcspn(line, "\n")] = '\0';
    const char* tab = strchr(line, '\t');
    if (tab && base == tab + 1) {
      onDevice = tab == line;  // nothing before the tab: no "nodev"
      break;
    }
  }
  fclose(list);
  return onDevice;
}

// The source of the mount whose device number is `device`, when that
// source is a block device and its file system one that stands on a
// device. A mountinfo line reads
// "ID PARENT MAJ:MIN ROOT MOUNTPOINT OPTIONS [TAGS...] - TYPE SOURCE OPTIONS".
std::string DeviceFromMountInfo(dev_t device) {
  FILE* table = fopen("/proc/self/mountinfo", "re");
  if (!table) return "";
  char wanted[32];
  snprintf(wanted, sizeof wanted, "%u:%u", major(device), minor(device));
  std::string found;
  char* line = nullptr;
  size_t capacity = 0;
  while (found.empty() && getline(&line, &capacity, table) > 0) {
    unsigned id, parent;
    char number[32];
    if (sscanf(line, "%u %u %31s", &id, &parent, number) != 3 || strcmp(number, wanted) != 0)
      continue;
    const char* separator = strstr(line, " - ");
    if (!separator) continue;
    const char* type = separator + 3;
    const char* source = strchr(type, ' ');
    if (!source || !StandsOnDevice(std::string(type, size_t(source - type)))) continue;
    ++source;
    std::string name = Unescape(source, strcspn(source, " \n"));
    struct stat node;
    if (stat(name.c_str(), &node) == 0 && S_ISBLK(node.st_mode)) found = name;
  }
  free(line);
  fclose(table);
  return found;
}

}  // namespace

int OpenVolumeDevice(const char* path, int openFlags) {
  struct stat held;
  if (stat(path, &held) != 0) {
    FailWithErrno(errno);
    return -1;
  }
  std::string device = DeviceFromSysfs(held.st_dev);
  if (device.empty()) device = DeviceFromMountInfo(held.st_dev);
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

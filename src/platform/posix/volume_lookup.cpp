// Finding the raw volume behind a path: the block device of the file system
// that holds it. Only looks: the layer's OpenVolumeDevice and the host's
// hints both use it. The device number of the path names the device in sysfs;
// where it is no block device's number (btrfs, for one), the mount table
// names the source of the mount that holds the path.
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
#include "platform/posix/volume_device.h"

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

// One line of /proc/self/mountinfo:
// "ID PARENT MAJ:MIN ROOT MOUNTPOINT OPTIONS [TAGS...] - TYPE SOURCE OPTIONS".
struct MountLine {
  uint64_t id;
  std::string mountPoint;
  std::string type;
  std::string source;
};

bool ParseMountLine(const char* line, MountLine* out) {
  unsigned long long id;
  unsigned parent;
  int pointAt = 0;
  if (sscanf(line, "%llu %u %*s %*s %n", &id, &parent, &pointAt) != 2 || pointAt == 0) return false;
  const char* point = line + pointAt;
  const char* separator = strstr(point, " - ");
  if (!separator) return false;
  const char* type = separator + 3;
  const char* source = strchr(type, ' ');
  if (!source) return false;
  out->type.assign(type, size_t(source - type));
  ++source;
  out->id = id;
  out->mountPoint = Unescape(point, strcspn(point, " \n"));
  out->source = Unescape(source, strcspn(source, " \n"));
  return true;
}

// Whether `path` (absolute, without . or .. parts) lies on or below the
// directory `mountPoint`.
bool Contains(const std::string& mountPoint, const std::string& path) {
  if (mountPoint == "/") return true;
  return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
         (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

// The source of the mount that holds `path`, when that source is a block
// device. btrfs gives every subvolume a device number of its own, which
// the mount table does not list; the mount ID names the mount instead.
// Where the kernel does not tell the mount ID, the mount with the longest
// mount point that contains the path, the last of equals (a mount on top
// of another comes after it).
std::string DeviceFromMountInfo(const char* path) {
  uint64_t wantedId = 0;
  bool byId = MountIdOf(path, &wantedId);
  char* canonical = byId ? nullptr : realpath(path, nullptr);
  if (!byId && !canonical) return "";
  std::string where = canonical ? canonical : "";
  free(canonical);

  FILE* table = fopen("/proc/self/mountinfo", "re");
  if (!table) return "";
  std::string source, fsType;
  size_t longest = 0;
  bool found = false;
  char* line = nullptr;
  size_t capacity = 0;
  while (getline(&line, &capacity, table) > 0) {
    MountLine mount;
    if (!ParseMountLine(line, &mount)) continue;
    if (byId) {
      if (mount.id != wantedId) continue;
      source = mount.source;
      fsType = mount.type;
      found = true;
      break;
    }
    if (Contains(mount.mountPoint, where) && (!found || mount.mountPoint.size() >= longest)) {
      longest = mount.mountPoint.size();
      source = mount.source;
      fsType = mount.type;
      found = true;
    }
  }
  free(line);
  fclose(table);
  struct stat node;
  if (!found || !StandsOnDevice(fsType) || stat(source.c_str(), &node) != 0 ||
      !S_ISBLK(node.st_mode))
    return "";
  return source;
}

}  // namespace

std::string VolumeDeviceHolding(const char* path, const struct stat& held) {
  std::string device = DeviceFromSysfs(held.st_dev);
  if (device.empty()) device = DeviceFromMountInfo(path);
  return device;
}

std::string VolumeDeviceOf(const char* path) {
  struct stat held;
  if (stat(path, &held) != 0) return "";
  return VolumeDeviceHolding(path, held);
}


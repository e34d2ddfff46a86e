// The mount ID of the mount that holds a path, as statx reports it
// (STATX_MNT_ID, Linux 5.8 and later): the first field of that mount's line
// in /proc/self/mountinfo. By the system call itself, with the kernel's own
// record: the C library's struct statx has no field for the mount ID.
#include <linux/fcntl.h>
#include <linux/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/posix/layer.h"

bool MountIdOf(const char* path, uint64_t* mountId) {
  struct statx record = {};
  if (syscall(SYS_statx, AT_FDCWD, path, 0, STATX_MNT_ID, &record) != 0) return false;
  if (!(record.stx_mask & STATX_MNT_ID)) return false;  // a kernel that does not know it
  *mountId = record.stx_mnt_id;
  return true;
}

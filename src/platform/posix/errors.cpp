// Error codes for the Linux platform layer: the per-thread last error and
// the one errno -> Win32 mapping.
#include <cerrno>

#include "platform/posix/layer.h"

namespace {

// Starts at 0 in each thread. Calls such as ReadFile leave it alone when they succeed, so it means
// something only right after a failure.
thread_local DWORD lastError = 0;

struct ErrnoCode {
  int err;
  DWORD code;
};

// Each errno has one row, so row order does not matter. Several share a code: EPERM, EACCES and
// EISDIR all become ERROR_ACCESS_DENIED.
const ErrnoCode kErrnoCodes[] = {
    {EPERM, ERROR_ACCESS_DENIED},
    {EACCES, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {ENXIO, ERROR_FILE_NOT_FOUND},
    {ENODEV, ERROR_FILE_NOT_FOUND},
    {EEXIST, ERROR_FILE_EXISTS},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {EFAULT, ERROR_INVALID_PARAMETER},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EAGAIN, ERROR_NO_SYSTEM_RESOURCES},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EBADF, ERROR_INVALID_HANDLE},
    {EROFS, ERROR_WRITE_PROTECT},
    {ENOSPC, ERROR_DISK_FULL},
    {EDQUOT, ERROR_DISK_FULL},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {ELOOP, ERROR_PATH_NOT_FOUND},
    {EBUSY, ERROR_BUSY},
    {ETXTBSY, ERROR_SHARING_VIOLATION},
    {ENOSYS, ERROR_NOT_SUPPORTED},
    {EOPNOTSUPP, ERROR_NOT_SUPPORTED},
    {ENOMEDIUM, ERROR_NOT_READY},
    {EIO, ERROR_IO_DEVICE},
};

}  // namespace

DWORD GetLastError() { return lastError; }

void SetLastError(DWORD code) { lastError = code; }

DWORD Win32ErrorFromErrno(int err) {
  for (const ErrnoCode& entry : kErrnoCodes)
    if (entry.err == err) return entry.code;
  // An errno without a row, 0 included, still comes out as a failure code.
  return ERROR_GEN_FAILURE;
}

// Returns FALSE in every case, so a BOOL call can fail in one return statement. The errno is
// passed in because cleanup may overwrite it: CloseHandle saves it before deleting the record.
BOOL FailWithErrno(int err) {
  lastError = Win32ErrorFromErrno(err);
  return FALSE;
}

// Files and raw volumes for the Linux platform layer: CreateFileA and the
// calls on its handles, the current directory and the size query.
//
// A HANDLE points to a HandleRecord. A synchronous handle reads and writes
// with read/write, or with pread/pwrite at an OVERLAPPED offset, after which
// the position is offset + bytes moved (as on Windows). A handle opened with
// FILE_FLAG_OVERLAPPED queues its reads (queued_reads.cpp).
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/posix/layer.h"

namespace {

const char kVolumePrefix[] = "\\\\.\\";

uint64_t OffsetOf(const OVERLAPPED* request) {
  return (uint64_t(request->OffsetHigh) << 32) | request->Offset;
}

}  // namespace

HandleRecord* HandleOf(HANDLE handle, HandleKind kind) {
  if (!handle || handle == INVALID_HANDLE_VALUE) return nullptr;
  HandleRecord* record = static_cast<HandleRecord*>(handle);
  return record->kind == kind ? record : nullptr;
}

DWORD GetCurrentProcessId() { return DWORD(getpid()); }

// As on Windows: the length without the terminator, or, when the buffer is
// too small, the size it needs (and the buffer is left alone).
DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer) {
  char* path = getcwd(nullptr, 0);
  if (!path) {
    FailWithErrno(errno);
    return 0;
  }
  size_t length = strlen(path);
  DWORD result = DWORD(length + 1);
  if (buffer && length < bufferLength) {
    memcpy(buffer, path, length + 1);
    result = DWORD(length);
  }
  free(path);
  return result;
}

namespace {

// The descriptor of `name`, opened as CreateFileA asks: a raw volume read
// only, a file created new or opened; -1, the error set, otherwise.
int OpenForCreateFile(LPCSTR name, bool volume, bool writing, int openFlags, DWORD disposition) {
  if (volume) {
    // A raw volume is only ever read: the layer never opens one for writing.
    if (writing) {
      SetLastError(ERROR_ACCESS_DENIED);
      return -1;
    }
    if (disposition != OPEN_EXISTING) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return -1;
    }
    return OpenVolumeDevice(name + 4, openFlags);
  }
  int fd = open(name, openFlags, 0666);
  if (fd < 0) {
    int err = errno;
    // A file system without direct I/O creates the file and only then
    // refuses O_DIRECT. With O_EXCL the file is ours: a failed create
    // must not leave it behind.
    if (err == EINVAL && (openFlags & O_DIRECT) && (openFlags & O_EXCL)) unlink(name);
    FailWithErrno(err);
  }
  return fd;
}

// The handle of an open descriptor, with its queue of reads where they
// are overlapped; the descriptor closed where it cannot be had.
HANDLE RecordFor(int fd, bool volume, DWORD flags) {
  HandleRecord* record = new (std::nothrow) HandleRecord{kFileHandle, fd, volume, nullptr};
  if (!record) {
    close(fd);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  if (flags & FILE_FLAG_OVERLAPPED) {
    DWORD error = 0;
    record->queue = OpenQueuedReads(&error);
    if (!record->queue) {
      close(fd);
      delete record;
      SetLastError(error);
      return INVALID_HANDLE_VALUE;
    }
  }
  return record;
}

}  // namespace

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition,
                   DWORD flags, HANDLE) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  bool volume = strncmp(name, kVolumePrefix, 4) == 0;
  bool writing = (access & GENERIC_WRITE) != 0;
  int openFlags = O_CLOEXEC;
  if (writing)
    openFlags |= (access & GENERIC_READ) ? O_RDWR : O_WRONLY;
  else
    openFlags |= O_RDONLY;
  if (flags & FILE_FLAG_NO_BUFFERING) openFlags |= O_DIRECT;
  if (disposition == CREATE_NEW) {
    openFlags |= O_CREAT | O_EXCL;
  } else if (disposition != OPEN_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  int fd = OpenForCreateFile(name, volume, writing, openFlags, disposition);
  if (fd < 0) return INVALID_HANDLE_VALUE;
  if (flags & FILE_FLAG_SEQUENTIAL_SCAN) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return RecordFor(fd, volume, flags);
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
              LPOVERLAPPED overlapped) {
  if (bytesRead) *bytesRead = 0;
  HandleRecord* record = HandleOf(file, kFileHandle);
  if (!record) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (record->queue) {
    if (!overlapped) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (overlapped->hEvent) ResetEvent(overlapped->hEvent);
    overlapped->Internal = QUEUED_READ_PENDING;
    overlapped->InternalHigh = 0;
    if (!QueueRead(record->queue, record->fd, buffer, bytesToRead, OffsetOf(overlapped),
                   overlapped)) {
      // Refused at once: the request is finished, with this error.
      overlapped->Internal = GetLastError();
      return FALSE;
    }
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
  }

  ssize_t got;
  if (overlapped) {
    uint64_t offset = OffsetOf(overlapped);
    do got = pread(record->fd, buffer, bytesToRead, off_t(offset));
    while (got < 0 && errno == EINTR);
    if (got >= 0) lseek(record->fd, off_t(offset + uint64_t(got)), SEEK_SET);
  } else {
    do got = read(record->fd, buffer, bytesToRead);
    while (got < 0 && errno == EINTR);
  }
  if (got < 0) return FailWithErrno(errno);
  if (bytesRead) *bytesRead = DWORD(got);
  if (overlapped) {
    overlapped->Internal = 0;
    overlapped->InternalHigh = ULONG_PTR(got);
  }
  return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
               LPOVERLAPPED overlapped) {
  if (bytesWritten) *bytesWritten = 0;
  HandleRecord* record = HandleOf(file, kFileHandle);
  if (!record) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (record->volume) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (record->queue) {
    // The probe queues reads only.
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  ssize_t put;
  if (overlapped) {
    uint64_t offset = OffsetOf(overlapped);
    do put = pwrite(record->fd, buffer, bytesToWrite, off_t(offset));
    while (put < 0 && errno == EINTR);
    if (put >= 0) lseek(record->fd, off_t(offset + uint64_t(put)), SEEK_SET);
  } else {
    do put = write(record->fd, buffer, bytesToWrite);
    while (put < 0 && errno == EINTR);
  }
  if (put < 0) return FailWithErrno(errno);
  if (bytesWritten) *bytesWritten = DWORD(put);
  if (overlapped) {
    overlapped->Internal = 0;
    overlapped->InternalHigh = ULONG_PTR(put);
  }
  return TRUE;
}

void CompleteRequest(OVERLAPPED* request, DWORD error, DWORD bytes) {
  request->InternalHigh = bytes;
  request->Internal = error;
  if (request->hEvent) SignalEvent(request->hEvent);
}

BOOL GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD bytesTransferred,
                         BOOL wait) {
  HandleRecord* record = HandleOf(file, kFileHandle);
  if (!record || !overlapped) {
    SetLastError(record ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  while (overlapped->Internal == QUEUED_READ_PENDING) {
    if (!wait || !record->queue) {
      SetLastError(ERROR_IO_INCOMPLETE);
      return FALSE;
    }
    if (!CollectOneRead(record->queue)) return FALSE;
  }
  if (bytesTransferred) *bytesTransferred = DWORD(overlapped->InternalHigh);
  if (overlapped->Internal != 0) {
    SetLastError(DWORD(overlapped->Internal));
    return FALSE;
  }
  return TRUE;
}

BOOL CloseHandle(HANDLE object) {
  HandleRecord* record = HandleOf(object, kFileHandle);
  if (!record) record = HandleOf(object, kEventHandle);
  if (!record) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Requests still in flight are waited for first: no read may land in a
  // buffer after its handle is gone.
  if (record->queue) CloseQueuedReads(record->queue);
  int result = close(record->fd);
  int err = errno;
  delete record;
  return result == 0 ? TRUE : FailWithErrno(err);
}

BOOL DeleteFileA(LPCSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return unlink(name) == 0 ? TRUE : FailWithErrno(errno);
}

BOOL GetDiskFreeSpaceExA(LPCSTR rootPath, PULARGE_INTEGER freeBytesAvailable,
                         PULARGE_INTEGER totalBytes, PULARGE_INTEGER totalFreeBytes) {
  std::string path = rootPath ? rootPath : ".";
  if (!path.empty() && path.back() == '\\') path.pop_back();
  struct statvfs sizes;
  if (statvfs(path.c_str(), &sizes) != 0) return FailWithErrno(errno);
  uint64_t unit = sizes.f_frsize;
  if (freeBytesAvailable) freeBytesAvailable->QuadPart = uint64_t(sizes.f_bavail) * unit;
  if (totalBytes) totalBytes->QuadPart = uint64_t(sizes.f_blocks) * unit;
  if (totalFreeBytes) totalFreeBytes->QuadPart = uint64_t(sizes.f_bfree) * unit;
  return TRUE;
}

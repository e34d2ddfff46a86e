// What the files of the Linux platform layer share among themselves: error
// codes, the record behind a HANDLE, the queued-read back end and the
// volume lookup. Not part of the Win32 subset that the probe sees.
#pragma once

#include <cstdint>

#include "platform/posix/volume_device.h"
#include "platform/win32.h"

#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_PATH_NOT_FOUND 3u
#define ERROR_TOO_MANY_OPEN_FILES 4u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_INVALID_DRIVE 15u
#define ERROR_WRITE_PROTECT 19u
#define ERROR_NOT_READY 21u
#define ERROR_GEN_FAILURE 31u
#define ERROR_SHARING_VIOLATION 32u
#define ERROR_NOT_SUPPORTED 50u
#define ERROR_FILE_EXISTS 80u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_DISK_FULL 112u
#define ERROR_BUSY 170u
#define ERROR_IO_INCOMPLETE 996u
#define ERROR_IO_DEVICE 1117u
#define ERROR_NO_SYSTEM_RESOURCES 1450u

// OVERLAPPED.Internal while a queued request is in flight.
#define QUEUED_READ_PENDING 0x103u

void SetLastError(DWORD code);

// The one mapping from errno values to Win32 error codes.
DWORD Win32ErrorFromErrno(int err);

// Sets the calling thread's error code from `err` and returns FALSE.
BOOL FailWithErrno(int err);

enum HandleKind { kFileHandle = 1, kEventHandle = 2 };

struct QueuedReads;

// What a HANDLE points to.
struct HandleRecord {
  HandleKind kind;
  int fd;                // the file or device; for an event, its eventfd
  bool volume;           // a raw volume: never written
  QueuedReads* queue;    // set for handles opened with FILE_FLAG_OVERLAPPED
};

// The record behind `handle` when it is one of `kind`, else null.
HandleRecord* HandleOf(HANDLE handle, HandleKind kind);

// Events (events.cpp).
void SignalEvent(HANDLE event);
void ResetEvent(HANDLE event);

// Records the outcome of a request in its OVERLAPPED and signals its event.
void CompleteRequest(OVERLAPPED* request, DWORD error, DWORD bytes);

// Queued reads (queued_reads.cpp): io_uring, or the kernel's native AIO
// where the kernel refuses io_uring. Each request is submitted to the
// kernel when it is queued; collecting waits for one completion.
QueuedReads* OpenQueuedReads(DWORD* error);
BOOL QueueRead(QueuedReads* queue, int fd, void* buffer, DWORD bytes, uint64_t offset,
               OVERLAPPED* request);
// Waits for the next completion of any request and records it.
BOOL CollectOneRead(QueuedReads* queue);
void CloseQueuedReads(QueuedReads* queue);

// The block device of the file system that holds `path` (volume_device.cpp),
// opened with `openFlags`; -1 with the thread's error code set on failure.
int OpenVolumeDevice(const char* path, int openFlags);

// The mount ID of the mount that holds `path` (mount_id.cpp); false where
// the kernel does not tell it.
bool MountIdOf(const char* path, uint64_t* mountId);

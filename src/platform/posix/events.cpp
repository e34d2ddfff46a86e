// Manual-reset events for the Linux platform layer: an eventfd whose
// counter is non-zero while the event is signalled. A queued read signals
// its request's event when the read is collected.
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/posix/layer.h"

// Only what the probe asks for: unnamed manual-reset events.
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
  if (!manualReset || name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HandleRecord* record = new (std::nothrow) HandleRecord{kEventHandle, -1, false, nullptr};
  if (!record) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  record->fd = eventfd(initialState ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (record->fd < 0) {
    FailWithErrno(errno);
    delete record;
    return nullptr;
  }
  return record;
}

void SignalEvent(HANDLE event) {
  HandleRecord* record = HandleOf(event, kEventHandle);
  if (!record) return;
  uint64_t one = 1;
  while (write(record->fd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void ResetEvent(HANDLE event) {
  HandleRecord* record = HandleOf(event, kEventHandle);
  if (!record) return;
  uint64_t count;
  while (read(record->fd, &count, sizeof count) < 0 && errno == EINTR) {
  }
}

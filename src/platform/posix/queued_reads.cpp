// Queued reads behind the handles opened with FILE_FLAG_OVERLAPPED: every
// request goes to the kernel as it is queued, and is collected later, so
// that all of them are in flight together.
//
// Back end: io_uring through liburing. Where the kernel refuses io_uring (a
// container's seccomp profile, a kernel built without it, io_uring_disabled)
// the kernel's native AIO, by its system calls, takes its place; a note on
// standard error says so. A completion carries its OVERLAPPED record.
#include <linux/aio_abi.h>
#include <liburing.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/posix/layer.h"

struct QueuedReads {
  bool uring;
  io_uring ring;
  aio_context_t aio;
  int inFlight;  // submitted and not yet collected
};

namespace {

// Room for the probe's request table (100 records) in flight at once.
const unsigned kQueueDepth = 128;

// Waits for the next completion; its record (null for a placeholder) and
// its result (bytes, or -errno) come back. False with the error set when
// the wait itself failed.
bool NextCompletion(QueuedReads* queue, OVERLAPPED** request, long long* result) {
  if (queue->uring) {
    io_uring_cqe* cqe = nullptr;
    int ret;
    do ret = io_uring_wait_cqe(&queue->ring, &cqe);
    while (ret == -EINTR);
    if (ret < 0) return FailWithErrno(-ret);
    *request = static_cast<OVERLAPPED*>(io_uring_cqe_get_data(cqe));
    *result = cqe->res;
    io_uring_cqe_seen(&queue->ring, cqe);
    return true;
  }
  io_event event{};
  long ret;
  do ret = syscall(SYS_io_getevents, queue->aio, 1L, 1L, &event, nullptr);
  while (ret < 0 && errno == EINTR);
  if (ret != 1) return FailWithErrno(ret < 0 ? errno : EIO);
  *request = reinterpret_cast<OVERLAPPED*>(uintptr_t(event.data));
  *result = event.res;
  return true;
}

}  // namespace

QueuedReads* OpenQueuedReads(DWORD* error) {
  QueuedReads* queue = new (std::nothrow) QueuedReads{};
  if (!queue) {
    *error = ERROR_NOT_ENOUGH_MEMORY;
    return nullptr;
  }
  int refused = io_uring_queue_init(kQueueDepth, &queue->ring, 0);
  if (refused == 0) {
    queue->uring = true;
    return queue;
  }
  if (syscall(SYS_io_setup, long(kQueueDepth), &queue->aio) != 0) {
    *error = Win32ErrorFromErrno(errno);
    delete queue;
    return nullptr;
  }
  fprintf(stderr, "marnoscope: io_uring refused (%s); queued reads use native AIO\n",
          strerror(-refused));
  return queue;
}

BOOL QueueRead(QueuedReads* queue, int fd, void* buffer, DWORD bytes, uint64_t offset,
               OVERLAPPED* request) {
  if (queue->uring) {
    io_uring_sqe* sqe = io_uring_get_sqe(&queue->ring);
    if (!sqe) {
      SetLastError(ERROR_NO_SYSTEM_RESOURCES);
      return FALSE;
    }
    io_uring_prep_read(sqe, fd, buffer, bytes, offset);
    io_uring_sqe_set_data(sqe, request);
    int submitted = io_uring_submit(&queue->ring);
    if (submitted != 1) {
      // The entry stays in the ring and goes with a later submission:
      // make it a no-op that no one waits for.
      io_uring_prep_nop(sqe);
      io_uring_sqe_set_data(sqe, nullptr);
      return FailWithErrno(submitted < 0 ? -submitted : EAGAIN);
    }
  } else {
    iocb block{};
    block.aio_data = uint64_t(uintptr_t(request));
    block.aio_lio_opcode = IOCB_CMD_PREAD;
    block.aio_fildes = uint32_t(fd);
    block.aio_buf = uint64_t(uintptr_t(buffer));
    block.aio_nbytes = bytes;
    block.aio_offset = int64_t(offset);
    iocb* blocks[1] = {&block};
    long submitted = syscall(SYS_io_submit, queue->aio, 1L, blocks);
    if (submitted != 1) return FailWithErrno(submitted < 0 ? errno : EAGAIN);
  }
  ++queue->inFlight;
  return TRUE;
}

BOOL CollectOneRead(QueuedReads* queue) {
  for (;;) {
    if (queue->inFlight == 0) {
      // Nothing of this handle is in flight: waiting would never end.
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    OVERLAPPED* request = nullptr;
    long long result = 0;
    if (!NextCompletion(queue, &request, &result)) return FALSE;
    if (!request) continue;  // a placeholder of a refused submission
    --queue->inFlight;
    if (result < 0)
      CompleteRequest(request, Win32ErrorFromErrno(int(-result)), 0);
    else
      CompleteRequest(request, ERROR_SUCCESS, DWORD(result));
    return TRUE;
  }
}

void CloseQueuedReads(QueuedReads* queue) {
  // Wait out what is still in flight without touching its records, which
  // the caller may have released already.
  while (queue->inFlight > 0) {
    OVERLAPPED* request = nullptr;
    long long result = 0;
    if (!NextCompletion(queue, &request, &result)) break;
    if (request) --queue->inFlight;
  }
  if (queue->uring)
    io_uring_queue_exit(&queue->ring);
  else
    syscall(SYS_io_destroy, queue->aio);
  delete queue;
}

// The copy of standard output: a cookie stream (glibc's fopencookie) put in
// place of `stdout`, which the library writes through as the host does.
// Each write of the stream reaches descriptor 1 within the write itself:
// nothing waits in a pipe or a thread, so a run that a signal ends has
// left every line that it wrote.
#include "host/linux/stdout_copy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

StdoutCopy::StdoutCopy() {
  cookie_io_functions_t functions{};
  functions.write = &StdoutCopy::Write;
  stream_ = fopencookie(this, "w", functions);
  if (!stream_) return;
  // The buffering that the C library gives standard output itself.
  struct stat out {};
  size_t size = fstat(STDOUT_FILENO, &out) == 0 && out.st_blksize > 0 ? size_t(out.st_blksize) : BUFSIZ;
  if (setvbuf(stream_, nullptr, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, size) != 0) {
    fclose(stream_);
    stream_ = nullptr;
    return;
  }
  try {
    kept_.reserve(64 * 1024);
  } catch (...) {
  }
  fflush(stdout);
  previous_ = stdout;
  stdout = stream_;
}

StdoutCopy::~StdoutCopy() { Finish(); }

std::string StdoutCopy::Finish() {
  if (!stream_) return "";
  fflush(stream_);
  stdout = previous_;
  fclose(stream_);
  stream_ = nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  return std::move(kept_);
}

size_t StdoutCopy::kept() {
  std::lock_guard<std::mutex> lock(mutex_);
  return kept_.size();
}

// Called by the C library with the stream locked; it must not throw.
ssize_t StdoutCopy::Write(void* self, const char* bytes, size_t size) {
  StdoutCopy* copy = static_cast<StdoutCopy*>(self);
  {
    std::lock_guard<std::mutex> lock(copy->mutex_);
    try {
      if (copy->kept_.size() + size <= kMaxKept) copy->kept_.append(bytes, size);
    } catch (...) {
      // Out of memory: the lines still go out, only the copy is short.
    }
  }
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(STDOUT_FILENO, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  // A failed write is the stream's error, as it would have been that of
  // standard output.
  return done == size ? ssize_t(size) : 0;
}

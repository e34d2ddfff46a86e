// Test-only, loaded into the host with LD_PRELOAD: every fwrite to the
// result stream (standard output as the stream `stdout` is at the time of
// the call, or the stream of the file that MARNOSCOPE_STREAM_LOG_TARGET
// names) is passed on unchanged, and the bytes that the stream took are
// then appended to the file MARNOSCOPE_STREAM_LOG. So the log holds, at
// any moment, no more than what the program has handed to its stream:
// while the program is stopped, the log says which lines it had produced,
// whether or not they have left the stream's buffer.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

using Fwrite = size_t (*)(const void*, size_t, size_t, FILE*);

int LogDescriptor() {
  static int fd = [] {
    const char* name = getenv("MARNOSCOPE_STREAM_LOG");
    return name ? open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
  }();
  return fd;
}

bool Watched(FILE* stream) {
  if (stream == stdout) return true;
  const char* target = getenv("MARNOSCOPE_STREAM_LOG_TARGET");
  int fd = fileno(stream);
  struct stat written, named;
  return target && fd >= 0 && fstat(fd, &written) == 0 && stat(target, &named) == 0 &&
         written.st_dev == named.st_dev && written.st_ino == named.st_ino;
}

}  // namespace

extern "C" size_t fwrite(const void* data, size_t size, size_t count, FILE* stream) {
  static Fwrite real = reinterpret_cast<Fwrite>(dlsym(RTLD_NEXT, "fwrite"));
  size_t done = real(data, size, count, stream);
  if (done > 0 && LogDescriptor() >= 0 && Watched(stream)) {
    const char* bytes = static_cast<const char*>(data);
    size_t left = done * size;
    while (left > 0) {
      ssize_t n = write(LogDescriptor(), bytes, left);
      if (n <= 0) break;
      bytes += n;
      left -= size_t(n);
    }
  }
  return done;
}

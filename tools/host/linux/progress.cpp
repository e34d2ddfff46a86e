// The progress line: a thread reads the result file a few times a second,
// counts its whole lines and rewrites one line on the terminal. The result
// file is only ever read, through a descriptor of the watcher's own.
#include "host/linux/progress.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/core/progress_text.h"

namespace {

constexpr auto kTick = std::chrono::milliseconds(200);
const char kClear[] = "\r\033[K";

// Shared with the end of an interrupted run: a writer announces itself
// before it looks whether the line was abandoned, and the interrupt waits
// for it to finish before clearing, so no update lands after the clear.
std::atomic<bool> gAbandoned{false};
std::atomic<bool> gWriting{false};
std::atomic<bool> gShown{false};

void WriteAll(const char* text, size_t size) {
  while (size > 0) {
    ssize_t n = write(STDERR_FILENO, text, size);
    if (n <= 0) return;
    text += n;
    size -= size_t(n);
  }
}

void Show(const std::string& text) {
  gWriting = true;
  if (!gAbandoned) {
    std::string line = "\r" + text + "\033[K";
    WriteAll(line.data(), line.size());
    gShown = true;
  }
  gWriting = false;
}

void Clear() {
  gWriting = true;
  if (!gAbandoned && gShown) WriteAll(kClear, sizeof kClear - 1);
  gShown = false;
  gWriting = false;
}

// Whether descriptor `fd` of this process is open for writing, seen from
// /proc: the descriptor itself, the library's, is never touched.
bool OpenForWriting(const std::string& fd) {
  FILE* info = fopen(("/proc/self/fdinfo/" + fd).c_str(), "r");
  if (!info) return false;
  char line[128];
  unsigned long flags = 0;
  bool found = false;
  while (!found && fgets(line, sizeof line, info)) found = sscanf(line, "flags: %lo", &flags) == 1;
  fclose(info);
  return found && (flags & O_ACCMODE) != O_RDONLY;
}

// Opens `name` for reading if it is a regular file that this process has
// open for writing: that is where the library's lines go. A name whose
// open failed in the library (the lines then go to standard output) and
// anything that is not a plain file (a pipe, a terminal) give -1.
int OpenResultFile(const std::string& name) {
  struct stat named;
  if (stat(name.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return -1;
  bool written = false;
  if (DIR* fds = opendir("/proc/self/fd")) {
    while (dirent* entry = readdir(fds)) {
      if (entry->d_name[0] == '.') continue;
      struct stat target;
      if (stat((std::string("/proc/self/fd/") + entry->d_name).c_str(), &target) == 0 &&
          target.st_dev == named.st_dev && target.st_ino == named.st_ino && OpenForWriting(entry->d_name))
        written = true;
    }
    closedir(fds);
  }
  if (!written) return -1;
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  struct stat opened;
  if (fd >= 0 && (fstat(fd, &opened) != 0 || opened.st_ino != named.st_ino || opened.st_dev != named.st_dev)) {
    close(fd);
    fd = -1;
  }
  return fd;
}

// The whole lines of the file, read from byte `start`.
std::vector<std::string> WholeLines(int fd, off_t from) {
  std::string text;
  char buffer[8192];
  off_t at = from;
  for (;;) {
    ssize_t n = pread(fd, buffer, sizeof buffer, at);
    if (n <= 0) break;
    text.append(buffer, size_t(n));
    at += n;
  }
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

size_t TerminalWidth() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1) return size.ws_col - 1;
  return 79;
}

}  // namespace

ProgressLine::ProgressLine(const std::string& command, const std::string& file, int run, int runs, long start)
    : command_(command), file_(file), run_(run), runs_(runs), start_(start) {
  if (StagesOf(command).empty() || file.empty() || !isatty(STDERR_FILENO)) return;
  // The watcher takes no signal meant for the run: those that end it go
  // to the host's interrupt thread.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  watcher_ = std::thread(&ProgressLine::Watch, this);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

ProgressLine::~ProgressLine() {
  if (!watcher_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  watcher_.join();
  Clear();
}

void ProgressLine::Watch() {
  const auto start = std::chrono::steady_clock::now();
  int fd = -1;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!wake_.wait_for(lock, kTick, [this] { return stop_; })) {
    // memspeed writes through a buffered stream: bring what it holds to
    // the file, so that its lines can be counted. The bytes are the same.
    if (command_ == "memspeed") fflush(nullptr);
    if (fd < 0) fd = OpenResultFile(file_);
    if (fd < 0) continue;
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string text = ProgressText(command_, WholeLines(fd, off_t(start_)), elapsed, run_, runs_);
    if (text.size() > TerminalWidth()) text.resize(TerminalWidth());
    Show(text);
  }
  if (fd >= 0) close(fd);
}

void AbandonProgressLine() {
  gAbandoned = true;
  // Bounded: the writer may be stopped for good.
  for (int i = 0; gWriting && i < 100; ++i) {
    timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
  if (gShown) WriteAll(kClear, sizeof kClear - 1);
}

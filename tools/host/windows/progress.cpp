// The progress line: a thread reads the result file a few times a second,
// counts its whole lines and rewrites one line of the console. The file is
// only ever read, through a handle of the watcher's own that lets the run
// write, rename and remove it meanwhile.
#include "host/windows/progress.h"

#include <vector>

#include "host/core/progress_text.h"

namespace {

const DWORD kTickMs = 200;
// File systems stamp files from a coarse clock, a few milliseconds behind
// the one the start was taken from.
const int64_t kFileTimeSlackNs = 50000000;

int64_t UnixNanoseconds(const FILETIME& time) {
  int64_t ticks = (int64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return (ticks - 116444736000000000LL) * 100;
}

HANDLE ErrorConsole() {
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  return error && error != INVALID_HANDLE_VALUE && GetConsoleMode(error, &mode) ? error : nullptr;
}

// The console's width less one column, so that a full line never wraps.
size_t ConsoleWidth(HANDLE console) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(console, &info)) {
    int width = info.srWindow.Right - info.srWindow.Left + 1;
    if (width > 1) return size_t(width - 1);
  }
  return 79;
}

void WriteAll(HANDLE console, const std::string& text) {
  DWORD written = 0;
  WriteFile(console, text.data(), DWORD(text.size()), &written, nullptr);
}

// The whole lines of the file from byte `from`, without their line ends.
std::vector<std::string> WholeLines(HANDLE file, int64_t from) {
  std::string text;
  LARGE_INTEGER at;
  at.QuadPart = from;
  if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) return {};
  char buffer[8192];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr) || n == 0) break;
    text.append(buffer, n);
  }
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    size_t length = end - start;
    if (length > 0 && text[end - 1] == '\r') --length;
    lines.push_back(text.substr(start, length));
  }
  return lines;
}

}  // namespace

bool ProgressLine::Wanted(const std::string& command, const std::string& file) {
  return !StagesOf(command).empty() && !file.empty() && ErrorConsole() != nullptr;
}

ProgressLine::ProgressLine(const std::string& command, const std::string& file, int run, int runs, int64_t start,
                           int64_t startedNs)
    : command_(command), file_(file), run_(run), runs_(runs), start_(start), startedNs_(startedNs) {
  if (!Wanted(command, file)) return;
  stop_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (stop_) thread_ = CreateThread(nullptr, 0, Watch, this, 0, nullptr);
}

ProgressLine::~ProgressLine() {
  if (thread_) {
    SetEvent(stop_);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
  }
  if (stop_) CloseHandle(stop_);
  HANDLE console = ErrorConsole();
  if (shown_ && console) WriteAll(console, "\r" + std::string(ConsoleWidth(console), ' ') + "\r");
}

DWORD WINAPI ProgressLine::Watch(void* self) {
  ProgressLine& line = *static_cast<ProgressLine*>(self);
  DWORD begun = GetTickCount();
  HANDLE file = INVALID_HANDLE_VALUE;
  while (WaitForSingleObject(line.stop_, kTickMs) == WAIT_TIMEOUT) {
    if (file == INVALID_HANDLE_VALUE) {
      // Only a plain file that this run has written: where the -o file
      // could not be opened, the lines go to standard output instead.
      HANDLE opened = CreateFileA(line.file_.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      if (opened == INVALID_HANDLE_VALUE) continue;
      BY_HANDLE_FILE_INFORMATION info{};
      if (GetFileType(opened) != FILE_TYPE_DISK || !GetFileInformationByHandle(opened, &info) ||
          (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
          UnixNanoseconds(info.ftLastWriteTime) + kFileTimeSlackNs < line.startedNs_) {
        CloseHandle(opened);
        continue;
      }
      file = opened;
    }
    line.Update(file, double(GetTickCount() - begun) / 1000.0);
  }
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return 0;
}

void ProgressLine::Update(HANDLE file, double elapsed) {
  HANDLE console = ErrorConsole();
  if (!console) return;
  std::string text = ProgressText(command_, WholeLines(file, start_), elapsed, run_, runs_);
  size_t width = ConsoleWidth(console);
  if (text.size() > width) text.resize(width);
  // Blanks to the end of the line rather than an escape sequence: every
  // Windows console takes them.
  WriteAll(console, "\r" + text + std::string(width - text.size(), ' ') + "\r");
  shown_ = true;
}

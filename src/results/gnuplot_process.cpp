// Starting gnuplot with three pipes, on POSIX and on Windows. A thread
// writes the script while the caller's thread reads the chart, another
// reads the messages, so that no pipe fills up and stops the other side.
#include "results/gnuplot_process.h"

#include "results/label_text.h"

#include <functional>

#ifdef _WIN32
#include <windows.h>

#include <string>
#else
#include <system_error>
#include <thread>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace marnoscope::results {
namespace {

std::string NotFound() {
  return std::string("gnuplot not found on PATH: html and plot need it; install the package ") + kGnuplotPackage;
}

#ifdef _WIN32

using Handle = HANDLE;

struct Child {
  PROCESS_INFORMATION process{};
  Handle input = nullptr, output = nullptr, messages = nullptr;  // our ends
};

// A folder of PATH that names a place of its own: "C:\..." or "\\server\...".
// A relative one would be taken from the current folder.
bool IsAbsoluteFolder(const std::wstring& folder) {
  auto slash = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  if (folder.size() >= 3 && folder[1] == L':' && slash(folder[2]))
    return (folder[0] >= L'A' && folder[0] <= L'Z') || (folder[0] >= L'a' && folder[0] <= L'z');
  return folder.size() >= 2 && slash(folder[0]) && slash(folder[1]);
}

// gnuplot.exe in the first folder of PATH that holds one, named in full.
// CreateProcess left to search by itself would look in the program's folder
// and the current folder first, and run a gnuplot.exe that lies there
// (beside the result files, say) instead of the one on PATH.
std::wstring FindGnuplot() {
  DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (size == 0) return L"";
  std::wstring path(size, L'\0');
  path.resize(GetEnvironmentVariableW(L"PATH", &path[0], size));
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find(L';', start);
    if (end == std::wstring::npos) end = path.size();
    std::wstring folder = path.substr(start, end - start);
    start = end + 1;
    if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"')
      folder = folder.substr(1, folder.size() - 2);
    if (!IsAbsoluteFolder(folder)) continue;
    if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    std::wstring candidate = folder + L"gnuplot.exe";
    DWORD attributes = GetFileAttributesW(candidate.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return candidate;
  }
  return L"";
}

bool Start(Child* child, std::string* error) {
  std::wstring program = FindGnuplot();
  if (program.empty()) return *error = NotFound(), false;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE in[2], out[2], err[2];  // [0] read end, [1] write end
  if (!CreatePipe(&in[0], &in[1], &inherit, 0)) return *error = "cannot create a pipe", false;
  if (!CreatePipe(&out[0], &out[1], &inherit, 0)) {
    CloseHandle(in[0]);
    CloseHandle(in[1]);
    return *error = "cannot create a pipe", false;
  }
  if (!CreatePipe(&err[0], &err[1], &inherit, 0)) {
    for (HANDLE h : {in[0], in[1], out[0], out[1]}) CloseHandle(h);
    return *error = "cannot create a pipe", false;
  }
  // Our ends stay ours.
  SetHandleInformation(in[1], HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(out[0], HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err[0], HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in[0];
  startup.hStdOutput = out[1];
  startup.hStdError = err[1];
  std::wstring commandLine = L"\"" + program + L"\"";
  BOOL started = CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                nullptr, &startup, &child->process);
  DWORD code = GetLastError();
  CloseHandle(in[0]);
  CloseHandle(out[1]);
  CloseHandle(err[1]);
  child->input = in[1];
  child->output = out[0];
  child->messages = err[0];
  if (!started) {
    CloseHandle(in[1]);
    CloseHandle(out[0]);
    CloseHandle(err[0]);
    *error = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND
                 ? NotFound()
                 : "cannot start gnuplot (error " + std::to_string(code) + ")";
    return false;
  }
  CloseHandle(child->process.hThread);
  return true;
}

void WriteAll(Handle handle, const std::string& text) {
  size_t done = 0;
  DWORD n = 0;
  while (done < text.size() &&
         WriteFile(handle, text.data() + done, static_cast<DWORD>(text.size() - done), &n, nullptr))
    done += n;
}

void ReadAll(Handle handle, std::string* text) {
  char buffer[65536];
  DWORD n = 0;
  while (ReadFile(handle, buffer, sizeof buffer, &n, nullptr) && n > 0) text->append(buffer, n);
}

void Close(Handle handle) { CloseHandle(handle); }

// A thread of its own for `body` (the mingw-w64 toolchain's win32 thread
// model has no std::thread).
class Worker {
 public:
  explicit Worker(std::function<void()> body) : body_(std::move(body)) {
    thread_ = CreateThread(nullptr, 0, &Worker::Start, this, 0, nullptr);
  }
  bool Started() const { return thread_ != nullptr; }
  void Join() {
    if (!thread_) return;
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
  }

 private:
  static DWORD WINAPI Start(void* self) {
    static_cast<Worker*>(self)->body_();
    return 0;
  }
  std::function<void()> body_;
  HANDLE thread_ = nullptr;
};

// The exit code, or -1 when the process could not be waited for.
int Wait(Child* child) {
  DWORD code = 0;
  bool waited = WaitForSingleObject(child->process.hProcess, INFINITE) == WAIT_OBJECT_0 &&
                GetExitCodeProcess(child->process.hProcess, &code);
  CloseHandle(child->process.hProcess);
  return waited ? static_cast<int>(code) : -1;
}

#else

using Handle = int;

struct Child {
  pid_t pid = -1;
  Handle input = -1, output = -1, messages = -1;  // our ends
};

bool Start(Child* child, std::string* error) {
  int in[2], out[2], err[2];  // [0] read end, [1] write end; none leaks into other children
  if (pipe2(in, O_CLOEXEC) != 0) return *error = std::string("cannot create a pipe: ") + std::strerror(errno), false;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]), close(in[1]);
    return *error = std::string("cannot create a pipe: ") + std::strerror(errno), false;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(in[0]), close(in[1]), close(out[0]), close(out[1]);
    return *error = std::string("cannot create a pipe: ") + std::strerror(errno), false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  char name[] = "gnuplot";
  char* argv[] = {name, nullptr};
  int failed = posix_spawnp(&child->pid, "gnuplot", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]), close(out[1]), close(err[1]);
  child->input = in[1];
  child->output = out[0];
  child->messages = err[0];
  if (failed != 0) {
    close(in[1]), close(out[0]), close(err[0]);
    *error = failed == ENOENT ? NotFound() : std::string("cannot start gnuplot: ") + std::strerror(failed);
    return false;
  }
  return true;
}

void WriteAll(Handle fd, const std::string& text) {
  // If gnuplot stops reading, the write fails with EPIPE instead of the
  // signal ending this program; the signal is taken back before the
  // thread ends.
  sigset_t pipeSignal, previous;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  size_t done = 0;
  bool broken = false;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      broken = errno == EPIPE;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (broken) {
    timespec none{0, 0};
    sigtimedwait(&pipeSignal, nullptr, &none);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void ReadAll(Handle fd, std::string* text) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text->append(buffer, static_cast<size_t>(n));
  }
}

void Close(Handle fd) { close(fd); }

class Worker {
 public:
  explicit Worker(std::function<void()> body) {
    try {
      thread_ = std::thread(std::move(body));
    } catch (const std::system_error&) {
    }
  }
  bool Started() const { return thread_.joinable(); }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

// The exit status, or -1 when gnuplot ended by a signal.
int Wait(Child* child) {
  int status = 0;
  while (waitpid(child->pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#endif

}  // namespace

bool RunGnuplot(const std::string& script, std::string* output, std::string* error) {
  Child child;
  if (!Start(&child, error)) return false;
  std::string messages;
  Worker writer([&] {
    WriteAll(child.input, script);
    Close(child.input);
  });
  Worker messageReader([&] { ReadAll(child.messages, &messages); });
  if (!writer.Started() || !messageReader.Started()) {
    // Closing our ends ends gnuplot: end of input, or a broken pipe.
    if (!writer.Started()) Close(child.input);
    Close(child.output);
    if (!messageReader.Started()) Close(child.messages);
    writer.Join();
    messageReader.Join();
    Wait(&child);
    if (messageReader.Started()) Close(child.messages);
    *error = "cannot start a thread to run gnuplot";
    return false;
  }
  output->clear();
  ReadAll(child.output, output);
  writer.Join();
  messageReader.Join();
  Close(child.output);
  Close(child.messages);
  int status = Wait(&child);
  if (status == 0) return true;
  // gnuplot repeats the failing command and marks the place; its last
  // line says what was wrong.
  std::string last;
  size_t end = messages.find_last_not_of("\r\n ");
  if (end != std::string::npos) {
    size_t start = messages.find_last_of('\n', end);
    start = start == std::string::npos ? 0 : start + 1;
    last = messages.substr(start, end + 1 - start);
    last = LabelText(last.substr(last.find_first_not_of(' ')));
  }
  *error = "gnuplot failed (" + (status < 0 ? std::string("ended abnormally") : "exit status " + std::to_string(status)) +
           ")" + (last.empty() ? "" : ": " + last);
  return false;
}

}  // namespace marnoscope::results

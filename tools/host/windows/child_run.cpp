// The two sides of a run in a child process: the child loads the DLL and
// calls WinStart; the parent starts it, relays its standard output where
// the parent needs a copy, and waits for it.
#include "host/windows/child_run.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/windows/windows_platform.h"

namespace {

// "<stop event handle>:<flags>", flags 'u' (unbuffered standard output)
// and 'f' (flush every tick).
const char kChildVariable[] = "MARNOSCOPE_CONSOLE_RUN";

using WinStartProc = void(CALLBACK*)(HWND, HINSTANCE, LPSTR, int);

std::string ProgramPath() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  if (length == 0 || length >= sizeof path) return "";
  return std::string(path, length);
}

// The DLL beside this program, by its full path: the DLL search order is
// never asked, so no Marnoscope.dll in the current directory or on PATH is
// picked up in its place.
std::string DllBesideProgram() {
  std::string dir = ProgramPath();
  if (dir.empty()) return "Marnoscope.dll";
  size_t slash = dir.find_last_of("\\/");
  dir.erase(slash == std::string::npos ? 0 : slash + 1);
  return dir + "Marnoscope.dll";
}

// The command-line text that follows the program's quoted name.
std::string TextAfterProgramName() {
  const char* line = GetCommandLineA();
  if (*line == '"') {
    const char* end = strchr(line + 1, '"');
    line = end ? end + 1 : line + strlen(line);
  } else {
    while (*line && *line != ' ' && *line != '\t') ++line;
  }
  if (*line == ' ') ++line;
  return line;
}

volatile LONG gStopping = 0;

// Every stream of the C runtime, the DLL's result stream with them (they
// share msvcrt.dll), brought to its file; then the end, before any other
// line can follow. fflush takes each stream's lock, so a write in progress
// is finished first.
void StopRun() {
  if (InterlockedExchange(&gStopping, 1) != 0) {
    Sleep(INFINITE);  // the first caller ends the process
  }
  fflush(nullptr);
  TerminateProcess(GetCurrentProcess(), kInterruptedStatus);
}

BOOL WINAPI OnControl(DWORD) {
  StopRun();
  return TRUE;
}

// Set when the child ends: its helper threads return, and it waits for
// them. A thread still starting or waiting as the process exits can make
// Wine print an error line of its own after the child's.
HANDLE gEnding = nullptr;
HANDLE gHelpers[2];
DWORD gHelperCount = 0;

DWORD WINAPI WatchStop(void* event) {
  HANDLE both[2] = {static_cast<HANDLE>(event), gEnding};
  if (WaitForMultipleObjects(gEnding ? 2 : 1, both, FALSE, INFINITE) == WAIT_OBJECT_0) StopRun();
  return 0;
}

DWORD WINAPI FlushEveryTick(void*) {
  for (;;) {
    if (!gEnding)
      Sleep(200);
    else if (WaitForSingleObject(gEnding, 200) != WAIT_TIMEOUT)
      return 0;
    fflush(nullptr);
  }
}

void StartThread(LPTHREAD_START_ROUTINE routine, void* argument) {
  HANDLE thread = CreateThread(nullptr, 0, routine, argument, 0, nullptr);
  if (thread) gHelpers[gHelperCount++] = thread;
}

// The helpers' end, a moment at most: a stop that comes once the run's end
// has begun leaves its watcher waiting for the end of the process.
int EndHelpers(int status) {
  if (gEnding) {
    SetEvent(gEnding);
    if (gHelperCount) WaitForMultipleObjects(gHelperCount, gHelpers, TRUE, 2000);
  }
  for (DWORD i = 0; i < gHelperCount; ++i) CloseHandle(gHelpers[i]);
  gHelperCount = 0;
  return status;
}

}  // namespace

int RunAsChildIfAsked() {
  char value[64] = "";
  DWORD length = GetEnvironmentVariableA(kChildVariable, value, sizeof value);
  if (length == 0 || length >= sizeof value) return -1;
  // Only the parent's own form: digits, a colon, the flags.
  char* flags = nullptr;
  unsigned long number = strtoul(value, &flags, 10);
  if (flags == value || *flags != ':' || flags[1 + strspn(flags + 1, "uf")] != '\0') return -1;
  SetEnvironmentVariableA(kChildVariable, nullptr);  // not for the DLL, nor anything it starts
  HANDLE stop = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(number));
  if (strchr(flags, 'u')) setvbuf(stdout, nullptr, _IONBF, 0);
  SetConsoleCtrlHandler(OnControl, TRUE);
  gEnding = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (stop) StartThread(WatchStop, stop);
  if (strchr(flags, 'f')) StartThread(FlushEveryTick, nullptr);

  std::string dllPath = DllBesideProgram();
  HMODULE dll = LoadLibraryExA(dllPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!dll) {
    DWORD code = GetLastError();
    fprintf(stderr, "marnoscope: cannot load %s (error %lu: %s)\n", dllPath.c_str(),
            static_cast<unsigned long>(code), SystemMessage(code).c_str());
    return EndHelpers(1);
  }
  auto winStart =
      reinterpret_cast<WinStartProc>(reinterpret_cast<void*>(GetProcAddress(dll, "WinStart")));
  if (!winStart) {
    fprintf(stderr, "marnoscope: %s is not Marnoscope.dll: it has no WinStart\n", dllPath.c_str());
    FreeLibrary(dll);
    return EndHelpers(1);
  }
  std::string text = TextAfterProgramName();
  winStart(nullptr, nullptr, &text[0], 1);
  fflush(nullptr);
  // Past this point no stop may cut the run's end short.
  InterlockedExchange(&gStopping, 1);
  FreeLibrary(dll);
  return EndHelpers(0);
}

bool StartChild(const std::string& text, HANDLE stop, const ChildStreams& streams, PROCESS_INFORMATION* child,
                DWORD* error) {
  std::string program = ProgramPath();
  if (program.empty()) {
    *error = GetLastError();
    return false;
  }
  char value[64];
  snprintf(value, sizeof value, "%lu:%s%s", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(stop)),
           streams.unbuffered ? "u" : "", streams.flushEveryTick ? "f" : "");
  SetEnvironmentVariableA(kChildVariable, value);

  // Standard input and error as this process has them, standard output as
  // asked; inheritable copies, so that the child writes to the same objects.
  HANDLE process = GetCurrentProcess();
  HANDLE own[3] = {GetStdHandle(STD_INPUT_HANDLE), streams.output, GetStdHandle(STD_ERROR_HANDLE)};
  HANDLE given[3] = {nullptr, nullptr, nullptr};
  for (int i = 0; i < 3; ++i) {
    if (own[i] && own[i] != INVALID_HANDLE_VALUE)
      DuplicateHandle(process, own[i], process, &given[i], 0, TRUE, DUPLICATE_SAME_ACCESS);
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = given[0];
  startup.hStdOutput = given[1];
  startup.hStdError = given[2];
  std::string line = "\"" + program + "\" " + text;
  bool started = CreateProcessA(program.c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                child) != FALSE;
  *error = started ? 0 : GetLastError();
  for (HANDLE handle : given)
    if (handle) CloseHandle(handle);
  SetEnvironmentVariableA(kChildVariable, nullptr);
  return started;
}

PipeRelay::PipeRelay(HANDLE pipe, HANDLE output, size_t limit) : pipe_(pipe), output_(output), limit_(limit) {
  thread_ = CreateThread(nullptr, 0, Relay, this, 0, nullptr);
}

PipeRelay::~PipeRelay() { Finish(); }

DWORD WINAPI PipeRelay::Relay(void* self) {
  PipeRelay& relay = *static_cast<PipeRelay*>(self);
  char buffer[4096];
  bool writing = true;
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(relay.pipe_, buffer, sizeof buffer, &n, nullptr) || n == 0) break;
    // The bytes go on unchanged; where they cannot, the rest is still read,
    // so that the child never waits on a full pipe.
    for (DWORD done = 0; writing && done < n;) {
      DWORD written = 0;
      if (!WriteFile(relay.output_, buffer + done, n - done, &written, nullptr) || written == 0) writing = false;
      done += written;
    }
    size_t room = relay.kept_.size() < relay.limit_ ? relay.limit_ - relay.kept_.size() : 0;
    relay.kept_.append(buffer, n < room ? n : room);
  }
  return 0;
}

std::string PipeRelay::Finish() {
  if (thread_) {
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
    CloseHandle(pipe_);
  }
  return kept_;
}

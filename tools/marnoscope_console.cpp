// marnoscope.exe: the Windows console host of Marnoscope.dll. rundll32 is a
// windowed program, so the lines that the probe writes to standard output
// show nowhere when it is started from a console; this host runs the DLL
// that lies beside it as rundll32 does (WinStart with the arguments joined
// with single blanks, no window, show flag 1), on a console. Around the run
// it shows progress, cleans up after Ctrl-C, Ctrl-Break or the console's
// closing, repeats the run for a set of runs, and after it gives hints on
// standard error for what failed.
//
// Each run is a child process of this program (the same program, which
// then only loads the DLL and calls WinStart): a file that the DLL holds
// open cannot be removed, and after the child has ended nothing holds it.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>

#include "entry/command_line.h"
#include "host/core/arguments.h"
#include "host/core/hints.h"
#include "host/windows/child_run.h"
#include "host/windows/progress.h"
#include "host/windows/windows_platform.h"
#include "host_usage.h"
#include "storage/scratch_file.h"

namespace {

const char kUsageTail[] =
    "\n"
    "  --help      this text\n"
    "  --version   the version\n";

// Set by the console control handler; the runs look at them.
HANDLE gStop = nullptr;      // the children's stop event
volatile LONG gInterrupted = 0;

// Ctrl-C and Ctrl-Break reach every process of the console, the child's
// too; the stop event also reaches a child that did not get them. This
// process goes on to clean up. For the console's closing, logging off and
// shutting down, the system ends the process when the handler returns, so
// the handler waits: the main thread ends the process once it is done.
BOOL WINAPI OnControl(DWORD event) {
  InterlockedExchange(&gInterrupted, 1);
  SetEvent(gStop);
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  Sleep(INFINITE);
  return TRUE;
}

int64_t NowNs() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  int64_t ticks = (int64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return (ticks - 116444736000000000LL) * 100;
}

int64_t Position(HANDLE file) {
  LARGE_INTEGER zero{}, at{};
  return SetFilePointerEx(file, zero, &at, FILE_CURRENT) ? at.QuadPart : 0;
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// The file churn's scratch file of the child `pid`, in the current
// directory that it shared with this process.
void RemoveScratchFile(DWORD pid) {
  char name[64];
  ComposeScratchFileName(name, sizeof name, int(pid));
  DeleteFileA(name);
}

}  // namespace

int main(int argc, char** argv) {
  int childStatus = RunAsChildIfAsked();
  if (childStatus >= 0) return childStatus;

  HostRun host;
  int answered = PrepareHostRun(argc, argv, HostUsage(kUsageTail), &host);
  if (answered >= 0) return answered;
  const HostArguments& options = host.options;
  const CommandLine& line = host.line;
  const std::string& resultFile = host.resultFile;
  const bool resultLines = line.command == "speed" || line.command == "memspeed";

  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  gStop = CreateEventA(&inherited, TRUE, FALSE, nullptr);
  if (!gStop) {
    fprintf(stderr, "marnoscope: cannot make the stop event (error %lu: %s)\n", GetLastError(),
            SystemMessage(GetLastError()).c_str());
    return 1;
  }
  SetConsoleCtrlHandler(OnControl, TRUE);

  WindowsPlatform platform;
  FinishedRun finished;
  finished.command = line.command;
  finished.resultFile = resultFile;
  finished.startedNs = NowNs();

  // A set of runs into a file: each run would empty its -o file, so this
  // process opens the -o files as the library does (each in turn, the last
  // one kept), once, and each run writes its lines to that file as its
  // standard output (in the text mode of the library's file). Where the
  // last cannot be opened, each run is left to find that out as one run
  // would.
  HANDLE stdoutHandle = GetStdHandle(STD_OUTPUT_HANDLE);
  std::string runText = options.text;
  HANDLE setFile = INVALID_HANDLE_VALUE;
  if (options.runs > 1 && !resultFile.empty()) {
    for (const std::string& name : line.outputNames) {
      if (setFile != INVALID_HANDLE_VALUE) CloseHandle(setFile);
      setFile = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (setFile != INVALID_HANDLE_VALUE) runText = line.command;
  }
  // The hints read the result lines; where they go to standard output, a
  // pipe brings them here and they go on from here, unchanged.
  const bool copy = setFile == INVALID_HANDLE_VALUE && !options.quiet && resultLines;
  const bool unbuffered = copy && IsConsole(stdoutHandle);
  fflush(stdout);

  DWORD status = 0;
  std::string copied;
  for (int run = 1; run <= options.runs && !gInterrupted; ++run) {
    ChildStreams streams;
    streams.output = setFile != INVALID_HANDLE_VALUE ? setFile : stdoutHandle;
    streams.unbuffered = unbuffered;
    const std::string watched = resultFile;
    int64_t start = setFile != INVALID_HANDLE_VALUE ? Position(setFile) : 0;
    if (options.runs > 1) finished.runStarts.push_back(size_t(setFile != INVALID_HANDLE_VALUE ? start : copied.size()));
    streams.flushEveryTick = line.command == "memspeed" && ProgressLine::Wanted(line.command, watched);

    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (copy) {
      if (!CreatePipe(&readEnd, &writeEnd, nullptr, 0)) {
        fprintf(stderr, "marnoscope: cannot make a pipe for the result lines (error %lu: %s)\n", GetLastError(),
                SystemMessage(GetLastError()).c_str());
        status = 1;
        break;
      }
      streams.output = writeEnd;
    }
    PROCESS_INFORMATION child{};
    DWORD error = 0;
    ProgressLine progress(line.command, watched, run, options.runs, start,
                          setFile != INVALID_HANDLE_VALUE ? 0 : NowNs());
    if (!StartChild(runText, gStop, streams, &child, &error)) {
      if (writeEnd) CloseHandle(writeEnd);
      if (readEnd) CloseHandle(readEnd);
      fprintf(stderr, "marnoscope: cannot start the run (error %lu: %s)\n", static_cast<unsigned long>(error),
              SystemMessage(error).c_str());
      status = 1;
      break;
    }
    std::unique_ptr<PipeRelay> relay;
    if (copy) {
      CloseHandle(writeEnd);  // the child's copy is the only writer now
      relay.reset(new PipeRelay(readEnd, stdoutHandle, (1u << 20) - copied.size()));
    }
    WaitForSingleObject(child.hProcess, INFINITE);
    GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    if (relay) copied += relay->Finish();
    if (line.command == "speed") RemoveScratchFile(child.dwProcessId);
    if (status != 0) break;
  }
  if (setFile != INVALID_HANDLE_VALUE) CloseHandle(setFile);
  fflush(stdout);
  if (gInterrupted || status == kInterruptedStatus) {
    fflush(stderr);
    ExitProcess(kInterruptedStatus);
  }
  // 1: the child said why itself (the DLL could not be loaded).
  if (status != 0 && status != 1)
    fprintf(stderr, "marnoscope: the run ended abnormally (status 0x%08lX)\n", static_cast<unsigned long>(status));
  if (status != 0) return int(status);
  if (!options.quiet) {
    finished.stdoutText = copied;
    for (const std::string& hint : HintsAfter(finished, platform)) fputs(hint.c_str(), stderr);
  }
  return 0;
}

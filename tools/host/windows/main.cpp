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
#include "host/core/machine_command.h"
#include "host/core/set_file.h"
#include "host/core/usage.h"
#include "host/core/wall_clock.h"
#include "host/windows/child_run.h"
#include "host/windows/machine_facts.h"
#include "host/windows/progress.h"
#include "host/windows/windows_platform.h"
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

// Where a run's lines go, and the set's state between its runs.
struct SetOfRuns {
  std::string command;       // "speed", ...
  std::string runText;       // the command-line text of each run
  std::string watched;       // the result file that the progress watches
  int runs = 1;
  HANDLE stdoutHandle = nullptr;
  HANDLE setFile = INVALID_HANDLE_VALUE;
  bool copy = false;         // the lines come back through a pipe, for the hints
  bool unbuffered = false;
  std::string copied;        // what came back
  const RunFolder* folder = nullptr;  // -o DIR\: a file of its own for each run
};

// One run of the set, in a child: its exit status, or -1 when it could not
// be started (said on standard error).
int64_t RunChild(SetOfRuns& set, int run, FinishedRun& finished) {
  ChildStreams streams;
  streams.output = set.setFile != INVALID_HANDLE_VALUE ? set.setFile : set.stdoutHandle;
  streams.unbuffered = set.unbuffered;
  int64_t start = set.setFile != INVALID_HANDLE_VALUE ? Position(set.setFile) : 0;
  if (set.runs > 1 && !(set.folder && set.folder->active))
    finished.runStarts.push_back(size_t(set.setFile != INVALID_HANDLE_VALUE ? start : set.copied.size()));
  std::string text = set.runText, watched = set.watched;
  if (set.folder && set.folder->active) {
    text = set.folder->RunText(run);
    watched = finished.resultFile = set.folder->files[size_t(run - 1)];
  }
  streams.flushEveryTick = set.command == "memspeed" && ProgressLine::Wanted(set.command, watched);

  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (set.copy) {
    if (!CreatePipe(&readEnd, &writeEnd, nullptr, 0)) {
      fprintf(stderr, "marnoscope: cannot make a pipe for the result lines (error %lu: %s)\n", GetLastError(),
              SystemMessage(GetLastError()).c_str());
      return -1;
    }
    streams.output = writeEnd;
  }
  PROCESS_INFORMATION child{};
  DWORD error = 0;
  ProgressLine progress(set.command, watched, run, set.runs, start,
                        set.setFile != INVALID_HANDLE_VALUE ? 0 : WallClockNs());
  if (!StartChild(text, gStop, streams, &child, &error)) {
    if (writeEnd) CloseHandle(writeEnd);
    if (readEnd) CloseHandle(readEnd);
    fprintf(stderr, "marnoscope: cannot start the run (error %lu: %s)\n", static_cast<unsigned long>(error),
            SystemMessage(error).c_str());
    return -1;
  }
  std::unique_ptr<PipeRelay> relay;
  if (set.copy) {
    CloseHandle(writeEnd);  // the child's copy is the only writer now
    relay.reset(new PipeRelay(readEnd, set.stdoutHandle, (1u << 20) - set.copied.size()));
  }
  DWORD status = 0;
  WaitForSingleObject(child.hProcess, INFINITE);
  GetExitCodeProcess(child.hProcess, &status);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  if (relay) set.copied += relay->Finish();
  if (set.command == "speed") RemoveScratchFile(child.dwProcessId);
  return int64_t(status);
}

// The stop event that the children watch, and the console control handler
// that sets it. False, said on standard error, where it cannot be made.
bool HandleConsoleControl() {
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  gStop = CreateEventA(&inherited, TRUE, FALSE, nullptr);
  if (!gStop) {
    fprintf(stderr, "marnoscope: cannot make the stop event (error %lu: %s)\n", GetLastError(),
            SystemMessage(GetLastError()).c_str());
    return false;
  }
  SetConsoleCtrlHandler(OnControl, TRUE);
  return true;
}

// The set as the runs read it: where its lines go (the set's file is each
// run's standard output, in the text mode of the library's file) and
// whether they pass through here for the hints.
SetOfRuns SetOf(const HostRun& host, RunFolder* folder) {
  const HostArguments& options = host.options;
  SetOfRuns set;
  set.command = host.line.command;
  set.watched = host.resultFile;
  set.runs = options.runs;
  set.stdoutHandle = GetStdHandle(STD_OUTPUT_HANDLE);
  set.folder = folder;
  set.setFile = folder->active ? INVALID_HANDLE_VALUE : OpenSetFile<HANDLE>(
      host, INVALID_HANDLE_VALUE,
      [](const std::string& name) {
        return CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
      },
      CloseHandle);
  set.runText = set.setFile != INVALID_HANDLE_VALUE ? host.line.command : options.text;
  // The hints read the result lines; where they go to standard output, a
  // pipe brings them here and they go on from here, unchanged.
  const bool resultLines = set.command == "speed" || set.command == "memspeed";
  set.copy = set.setFile == INVALID_HANDLE_VALUE && !folder->active && !options.quiet && resultLines;
  set.unbuffered = set.copy && IsConsole(set.stdoutHandle);
  return set;
}

// The runs one after another, each a child process; in a folder, each
// run's file made new just before the run.
int64_t RunSet(SetOfRuns& set, const RunFolderSystem& folderSystem, RunFolder* folder, FinishedRun& finished) {
  int64_t status = 0;
  for (int run = 1; run <= set.runs && !gInterrupted && status == 0; ++run) {
    if (folder->active) {
      int failed = CreateRunFile(folderSystem, folder);
      if (failed >= 0) return failed;
    }
    status = RunChild(set, run, finished);
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  int childStatus = RunAsChildIfAsked();
  if (childStatus >= 0) return childStatus;
  if (IsMachineCommand(argc, argv)) return RunMachineCommand(argc, argv, {WindowsMachine, WriteWholeFile});

  HostRun host;
  int answered = PrepareHostRun(argc, argv, HostUsage(kUsageTail), &host);
  if (answered >= 0) return answered;
  const HostArguments& options = host.options;
  // -o DIR\: a file of its own for each run, beside the machine's record.
  RunFolder folder;
  const RunFolderSystem folderSystem = WindowsRunFolderSystem();
  int refused = PrepareRunFolder(host, folderSystem, &folder);
  if (refused >= 0) return refused;
  if (!HandleConsoleControl()) return 1;

  WindowsPlatform platform;
  FinishedRun finished;
  finished.command = host.line.command;
  finished.resultFile = host.resultFile;
  finished.startedNs = WallClockNs();

  SetOfRuns set = SetOf(host, &folder);
  fflush(stdout);
  int64_t status = RunSet(set, folderSystem, &folder, finished);
  if (set.setFile != INVALID_HANDLE_VALUE) CloseHandle(set.setFile);
  if (folder.active) folderSystem.unlock();
  fflush(stdout);
  if (gInterrupted || status == int64_t(kInterruptedStatus)) {
    fflush(stderr);
    ExitProcess(kInterruptedStatus);
  }
  if (status < 0) return 1;
  // 1: the child said why itself (the DLL could not be loaded).
  if (status != 0 && status != 1)
    fprintf(stderr, "marnoscope: the run ended abnormally (status 0x%08lX)\n", static_cast<unsigned long>(status));
  if (status != 0) return int(status);
  if (!options.quiet) {
    finished.stdoutText = set.copied;
    for (const std::string& hint : HintsAfter(finished, platform)) fputs(hint.c_str(), stderr);
  }
  return 0;
}

// marnoscope: the Linux host of libmarnoscope.so. It joins its arguments
// with single spaces into the command-line text and calls WinStart, as the
// Windows command runner does for Marnoscope.dll. Around the run it shows
// progress on a terminal, cleans up after an interruption, repeats the run
// for a set of runs, and after it gives hints on standard error for what
// failed.
#include <cstdio>
#include <memory>
#include <string>

#include "entry/command_line.h"
#include "entry/win_start.h"
#include "host/core/arguments.h"
#include "host/core/hints.h"
#include "host/core/machine_command.h"
#include "host/core/set_file.h"
#include "host/core/usage.h"
#include "host/core/wall_clock.h"
#include "host/linux/interrupt.h"
#include "host/linux/linux_platform.h"
#include "host/linux/machine_facts.h"
#include "host/linux/progress.h"
#include "host/linux/stdout_copy.h"

namespace {

const char kUsageTail[] =
    "\n"
    "  --help      this text\n"
    "  --version   the version\n"
    "\n"
    "See marnoscope(1).\n";

// Runs the command-line text `text` once.
void RunOnce(const std::string& text) {
  std::string line = text;  // WinStart takes the text writable
  WinStart(nullptr, nullptr, &line[0], 1);
}

// A set of runs into a file: the set's file becomes each run's standard
// output, and the runs' text the command alone. None where the runs go to
// standard output or a folder.
FILE* SetFileAsStdout(const HostRun& host, const RunFolder& folder, std::string* runText) {
  if (folder.active) return nullptr;
  FILE* setFile = OpenSetFile<FILE*>(
      host, nullptr, [](const std::string& name) { return fopen(name.c_str(), "w"); }, fclose);
  if (setFile) {
    *runText = host.line.command;
    fflush(stdout);
    stdout = setFile;
  }
  return setFile;
}

// The runs of the set, one after another: where each starts in the stream
// and which file the hints read. The status of a run file that could not be
// made, or 0.
int RunSet(const HostRun& host, const RunFolderSystem& folderSystem, RunFolder* folder, FILE* setFile,
           StdoutCopy* copy, const std::string& runText, FinishedRun* finished) {
  const HostArguments& options = host.options;
  for (int run = 1; run <= options.runs; ++run) {
    // In a folder, each run's file is made new just before the run.
    if (folder->active) {
      int failed = CreateRunFile(folderSystem, folder);
      if (failed >= 0) return failed;
    }
    fflush(stdout);
    long start = setFile ? ftell(setFile) : copy ? long(copy->kept()) : 0;
    if (options.runs > 1 && !folder->active) finished->runStarts.push_back(size_t(start < 0 ? 0 : start));
    // In a folder, the hints read the last run's file.
    if (folder->active) finished->resultFile = folder->files[size_t(run - 1)];
    ProgressLine progress(host.line.command, folder->active ? finished->resultFile : host.resultFile, run,
                          options.runs, setFile ? start : 0);
    RunOnce(folder->active ? folder->RunText(run) : runText);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (IsMachineCommand(argc, argv)) return RunMachineCommand(argc, argv, {LinuxMachine, WriteWholeFile});
  HostRun host;
  int answered = PrepareHostRun(argc, argv, HostUsage(kUsageTail), &host);
  if (answered >= 0) return answered;
  const HostArguments& options = host.options;
  const CommandLine& line = host.line;

  // -o DIR/: a file of its own for each run, beside the machine's record.
  RunFolder folder;
  const RunFolderSystem folderSystem = LinuxRunFolderSystem();
  int refused = PrepareRunFolder(host, folderSystem, &folder);
  if (refused >= 0) return refused;

  LinuxPlatform platform;
  FinishedRun finished;
  finished.command = line.command;
  finished.resultFile = host.resultFile;
  finished.startedNs = WallClockNs();

  std::string runText = options.text;
  FILE* ownStdout = stdout;
  FILE* setFile = SetFileAsStdout(host, folder, &runText);
  // The hints read the result lines; where they go to standard output,
  // from a copy made as they pass.
  std::unique_ptr<StdoutCopy> copy;
  if (!setFile && !folder.active && !options.quiet && (line.command == "speed" || line.command == "memspeed"))
    copy.reset(new StdoutCopy);
  // Before any thread starts, so that every thread leaves the signals to
  // the host's; and after the streams that an interruption flushes are in
  // place, so that the thread which takes the signals, started here, sees
  // them whole (the C library's own locks, which order the flush after
  // their making, are not seen by a thread checker).
  HandleInterrupts(line.command == "speed");
  // Without the copy, the hints would not know where the lines went.
  const bool hints = !options.quiet && (!copy || copy->active());
  int status = RunSet(host, folderSystem, &folder, setFile, copy.get(), runText, &finished);
  EndOfRuns();
  if (folder.active) folderSystem.unlock();
  // The progress watcher has stopped: nothing but this thread uses the
  // streams any more.
  if (setFile) {
    stdout = ownStdout;
    fclose(setFile);
  }
  if (copy) finished.stdoutText = copy->Finish();
  fflush(stdout);
  if (hints && status == 0) {
    for (const std::string& hint : HintsAfter(finished, platform)) fputs(hint.c_str(), stderr);
  }
  return status;
}

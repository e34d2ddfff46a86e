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

}  // namespace

int main(int argc, char** argv) {
  if (IsMachineCommand(argc, argv)) return RunMachineCommand(argc, argv, {LinuxMachine, WriteWholeFile});
  HostRun host;
  int answered = PrepareHostRun(argc, argv, HostUsage(kUsageTail), &host);
  if (answered >= 0) return answered;
  const HostArguments& options = host.options;
  const CommandLine& line = host.line;
  const std::string& resultFile = host.resultFile;

  // -o DIR/: a file of its own for each run, beside the machine's record.
  RunFolder folder;
  const RunFolderSystem folderSystem = LinuxRunFolderSystem();
  int refused = PrepareRunFolder(host, folderSystem, &folder);
  if (refused >= 0) return refused;

  LinuxPlatform platform;
  FinishedRun finished;
  finished.command = line.command;
  finished.resultFile = resultFile;
  finished.startedNs = WallClockNs();

  // A set of runs into a file: the set's file is each run's standard output.
  std::string runText = options.text;
  FILE* ownStdout = stdout;
  FILE* setFile = folder.active ? nullptr
                                : OpenSetFile<FILE*>(
                                      host, nullptr, [](const std::string& name) { return fopen(name.c_str(), "w"); },
                                      fclose);
  if (setFile) {
    runText = line.command;
    fflush(stdout);
    stdout = setFile;
  }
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
  int status = 0;
  for (int run = 1; run <= options.runs; ++run) {
    // In a folder, each run's file is made new just before the run.
    if (folder.active) {
      int failed = CreateRunFile(folderSystem, &folder);
      if (failed >= 0) {
        status = failed;
        break;
      }
    }
    fflush(stdout);
    long start = setFile ? ftell(setFile) : copy ? long(copy->kept()) : 0;
    if (options.runs > 1 && !folder.active) finished.runStarts.push_back(size_t(start < 0 ? 0 : start));
    // In a folder, the hints read the last run's file.
    if (folder.active) finished.resultFile = folder.files[size_t(run - 1)];
    ProgressLine progress(line.command, folder.active ? finished.resultFile : resultFile, run, options.runs,
                          setFile ? start : 0);
    RunOnce(folder.active ? folder.RunText(run) : runText);
  }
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

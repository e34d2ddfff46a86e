// marnoscope: the Linux host of libmarnoscope.so. It joins its arguments
// with single spaces into the command-line text and calls WinStart, as the
// Windows command runner does for Marnoscope.dll. Around the run it shows
// progress on a terminal, cleans up after an interruption, and after it
// gives hints on standard error for what failed.
#include <time.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "entry/command_line.h"
#include "entry/win_start.h"
#include "host/hints.h"
#include "host/interrupt.h"
#include "host/progress.h"
#include "host/stdout_copy.h"
#include "host_usage.h"

namespace {

const char kUsageHead[] = "usage: marnoscope [COMMAND] [-o FILE] [--quiet]\n\n";
const char kUsageTail[] =
    "  --quiet     no hints on standard error after the run\n"
    "\n"
    "  --help      this text\n"
    "  --version   the version\n"
    "\n"
    "See marnoscope(1).\n";

struct HostOptions {
  std::string text;  // the command-line text for WinStart
  bool quiet = false;
};

HostOptions ReadArguments(int argc, char** argv) {
  HostOptions options;
  bool first = true;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--quiet") == 0) {
      options.quiet = true;
      continue;
    }
    if (!first) options.text += ' ';
    options.text += argv[i];
    first = false;
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "--help") == 0) {
    printf("%s%s%s", kUsageHead, kHostCommands, kUsageTail);
    return 0;
  }
  if (argc == 2 && strcmp(argv[1], "--version") == 0) {
    printf("marnoscope %s\n", MARNOSCOPE_VERSION);
    return 0;
  }
  HostOptions options = ReadArguments(argc, argv);
  // The library's own reading of the line: which command runs and which
  // file (the last -o) receives its result lines.
  CommandLine line = ParseCommandLine(options.text.c_str());
  std::string resultFile = line.outputNames.empty() ? "" : line.outputNames.back();

  HandleInterrupts(line.command == "speed");
  FinishedRun finished;
  finished.command = line.command;
  finished.resultFile = resultFile;
  clock_gettime(CLOCK_REALTIME_COARSE, &finished.started);
  // The hints read the result lines; where they go to standard output,
  // from a copy made as they pass.
  std::unique_ptr<StdoutCopy> copy;
  if (!options.quiet && (line.command == "speed" || line.command == "memspeed")) copy.reset(new StdoutCopy);
  // Without the copy, the hints would not know where the lines went.
  const bool hints = !options.quiet && (!copy || copy->active());
  {
    ProgressLine progress(line.command, resultFile);
    WinStart(nullptr, nullptr, &options.text[0], 1);
  }
  // The progress watcher has stopped: nothing but this thread uses the
  // stream any more.
  if (copy) finished.stdoutText = copy->Finish();
  fflush(stdout);
  if (hints) {
    for (const std::string& hint : HintsAfter(finished)) fputs(hint.c_str(), stderr);
  }
  return 0;
}

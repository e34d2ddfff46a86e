// marnoscope: the Linux host of libmarnoscope.so. It joins its arguments
// with single spaces into the command-line text and calls WinStart, as the
// Windows command runner does for Marnoscope.dll. Around the run it shows
// progress on a terminal and cleans up after an interruption.
#include <cstdio>
#include <cstring>
#include <string>

#include "entry/command_line.h"
#include "entry/win_start.h"
#include "host/interrupt.h"
#include "host/progress.h"

namespace {

const char kUsage[] =
    "usage: marnoscope [COMMAND] [-o FILE] [--quiet]\n"
    "\n"
    "Commands:\n"
    "  speed       the speed suite: CPU loop, file churn, memory passes,\n"
    "              raw reads of the volume that holds the current directory\n"
    "  memspeed    the full memory benchmark\n"
    "  cpuid       a CPUID report, written to Marnoscope.txt (also with no command)\n"
    "  vomode      the processor feature mask, on standard output\n"
    "  timetest1   time-stamp counter readings, written to Marnoscope.txt\n"
    "\n"
    "  -o FILE     write the result lines of speed and memspeed to FILE\n"
    "              (also /o); otherwise they go to standard output\n"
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
    fputs(kUsage, stdout);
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
  {
    ProgressLine progress(line.command, resultFile);
    WinStart(nullptr, nullptr, &options.text[0], 1);
  }
  return 0;
}

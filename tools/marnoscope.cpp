// marnoscope: the Linux host of libmarnoscope.so. It joins its arguments
// with single spaces into the command-line text and calls WinStart, as the
// Windows command runner does for Marnoscope.dll.
#include <cstdio>
#include <cstring>
#include <string>

#include "entry/win_start.h"

namespace {

const char kUsage[] =
    "usage: marnoscope [COMMAND] [-o FILE]\n"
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
    "\n"
    "  --help      this text\n"
    "  --version   the version\n";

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
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    text += argv[i];
  }
  WinStart(nullptr, nullptr, &text[0], 1);
  return 0;
}

// The --help text of both host programs: marnoscope on Linux and
// marnoscope.exe on Windows.
#pragma once

#include <string>

inline constexpr char kHostUsageLine[] = "usage: marnoscope [COMMAND] [-o FILE] [--runs N] [--quiet]\n\n";

inline constexpr char kHostCommands[] =
    "Commands:\n"
    "  speed       the speed suite: CPU loop, file churn, memory passes,\n"
    "              raw reads of the volume that holds the current directory\n"
    "  memspeed    the full memory benchmark\n"
    "  cpuid       a CPUID report, written to Marnoscope.txt (also with no command)\n"
    "  vomode      the processor feature mask, on standard output\n"
    "  timetest1   time-stamp counter readings, written to Marnoscope.txt\n"
    "  machine     this machine's record as JSON (marnoscope-machine/1); with\n"
    "              --with-ids, its serial numbers and machine id too\n"
    "\n"
    "  -o FILE     write the result lines of speed and memspeed to FILE\n"
    "              (also /o); otherwise they go to standard output\n";

// The options of the hosts themselves, which never reach the library.
inline constexpr char kHostOptions[] =
    "  --runs N    run speed or memspeed N times (1 to 100), one complete run\n"
    "              after another in the -o file or on standard output\n"
    "  --quiet     no hints on standard error after the run\n";

// The whole text: the usage line, the commands and the options, then what
// the host itself adds (`tail`).
inline std::string HostUsage(const char* tail) {
  return std::string(kHostUsageLine) + kHostCommands + kHostOptions + tail;
}

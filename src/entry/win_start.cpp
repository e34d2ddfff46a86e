// WinStart: seed the generator, parse the command line, choose the report
// stream, run one command, and close the "-o" file before returning.
#include "entry/win_start.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "common/random.h"
#include "cpuid/cpu_flags.h"
#include "cpuid/cpuid_report.h"
#include "entry/command_line.h"
#include "entry/report_stream.h"
#include "entry/speed_suite.h"
#include "memory/mem_speed.h"
#include "timing/time_test.h"

namespace {

// Runs the command of `command`; "-o" files are the caller's.
void RunCommand(const std::string& command, FILE* report, const char* commandLine) {
  if (command == "vomode") {
    CpuFlags();
    return;
  }
  if (command == "timetest1") {
    TimeTest1();
    return;
  }
  if (command == "memspeed") {
    MemSpeed(report, 0);
    return;
  }
  if (command == "speed") {
    SpeedSuite(report);
    return;
  }
  printf("Marnoscope: %s\n", commandLine ? commandLine : "(null)");
  if (command.empty() || command == "cpuid") CpuIdReport();
}

}  // namespace

extern "C" void CALLBACK WinStart(HWND, HINSTANCE, LPSTR commandLine, int) {
  SeedRandom(uint32_t(time(nullptr)));
  CommandLine line = ParseCommandLine(commandLine);
  FILE* report = OpenReportStream(line);
  RunCommand(line.command, report, commandLine);
  CloseReportStream(report);
}

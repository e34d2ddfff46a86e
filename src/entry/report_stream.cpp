// The report stream: standard output, or the file of the last "-o".
#include "entry/report_stream.h"

#include "entry/module.h"

FILE* OpenReportStream(const CommandLine& line) {
  FILE* report = stdout;
  for (const std::string& name : line.outputNames) {
    report = fopen(name.c_str(), "wt");
    if (report) KeepOpenUntilUnload(report);
  }
  return report ? report : stdout;
}

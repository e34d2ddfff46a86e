// The report stream: standard output, or the file of the last "-o".
#include "entry/report_stream.h"

FILE* OpenReportStream(const CommandLine& line) {
  FILE* report = nullptr;
  for (const std::string& name : line.outputNames) {
    if (report) fclose(report);
    report = fopen(name.c_str(), "wt");
  }
  return report ? report : stdout;
}

void CloseReportStream(FILE* report) {
  if (report != stdout) fclose(report);
}

// marnoscope-report jsonl FILE...: JSON Lines, one run per line (a file of
// several runs gives several lines), written as soon as each file is read.
#include <iostream>

#include "commands.h"
#include "inputs.h"
#include "results/writers/writers.h"

using namespace marnoscope::results;

int RunJsonLinesCommand(const ReportOptions& options, const FilesArguments& arguments) {
  int status = ConvertAndRender(
      arguments.files, options,
      [](const Run& run) { return JsonLine(run); },
      [](const std::string& line) { std::cout << line; });
  std::cout.flush();
  return status;
}

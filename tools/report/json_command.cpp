// marnoscope-report json FILE...: one JSON document for one file, an
// array of documents for several.
#include <iostream>

#include "commands.h"
#include "inputs.h"
#include "results/json_writer.h"

using namespace marnoscope::results;

int RunJsonCommand(const ReportOptions& options, const FilesArguments& arguments) {
  std::vector<Run> runs;
  int status = ConvertFiles(arguments.files, options, [&](Run&& run) { runs.push_back(std::move(run)); });
  if (arguments.files.size() == 1) {
    if (!runs.empty()) WriteJson(std::cout, runs.front());
  } else {
    WriteJsonArray(std::cout, runs);
  }
  std::cout.flush();
  return status;
}

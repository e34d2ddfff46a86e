// marnoscope-report json FILE...: one JSON document for one run, an array
// of documents, one per run, for several (in one file or in several).
#include <iostream>

#include "commands.h"
#include "inputs.h"
#include "output_file.h"
#include "results/writers/run_writers.h"

using namespace marnoscope::results;

int RunJsonCommand(const ReportOptions& options, const FilesArguments& arguments) {
  std::vector<Run> runs;
  int status = ConvertFiles(arguments.files, options, [&](std::vector<Run>&& file) {
    for (Run& run : file) runs.push_back(std::move(run));
  });
  Output output(arguments.out);
  if (arguments.files.size() == 1 && runs.size() <= 1) {
    if (!runs.empty()) WriteJsonDocument(output.Stream(), runs.front());
  } else {
    WriteJson(output.Stream(), runs);
  }
  std::cout.flush();
  return output.Finish() ? status : 1;
}

// marnoscope-report json FILE...: one JSON document for one file, an
// array of documents for several.
#include <iostream>
#include <memory>

#include "commands.h"
#include "inputs.h"
#include "results/json_writer.h"

using namespace marnoscope::results;

void AddJsonCommand(CLI::App& app, const ReportOptions& options) {
  auto files = std::make_shared<std::vector<std::string>>();
  CLI::App* command = app.add_subcommand("json", "one JSON document per run (an array for several files)");
  AddFilesArgument(command, files.get());
  command->callback([files, &options] {
    std::vector<Run> runs;
    int status = ConvertFiles(*files, options, [&](Run&& run) { runs.push_back(std::move(run)); });
    if (files->size() == 1) {
      if (!runs.empty()) WriteJson(std::cout, runs.front());
    } else {
      WriteJsonArray(std::cout, runs);
    }
    std::cout.flush();
    if (status != 0) throw CLI::RuntimeError(status);
  });
}

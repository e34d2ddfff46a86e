// marnoscope-report jsonl FILE...: JSON Lines, one run per line, each
// written as soon as its file is read.
#include <iostream>
#include <memory>

#include "commands.h"
#include "inputs.h"
#include "results/json_writer.h"

using namespace marnoscope::results;

void AddJsonLinesCommand(CLI::App& app, const ReportOptions& options) {
  auto files = std::make_shared<std::vector<std::string>>();
  CLI::App* command = app.add_subcommand("jsonl", "JSON Lines: one run per line");
  AddFilesArgument(command, files.get());
  command->callback([files, &options] {
    int status = ConvertAndRender(
        *files, options,
        [](const Run& run) { return JsonLine(run); },
        [](const std::string& line) { std::cout << line; });
    std::cout.flush();
    if (status != 0) throw CLI::RuntimeError(status);
  });
}

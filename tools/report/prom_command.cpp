// marnoscope-report prom FILE...: the figures in Prometheus' text format,
// for node_exporter's textfile collector.
#include <iostream>
#include <memory>

#include "commands.h"
#include "inputs.h"
#include "results/prom_writer.h"

using namespace marnoscope::results;

void AddPromCommand(CLI::App& app, const ReportOptions& options) {
  auto files = std::make_shared<std::vector<std::string>>();
  CLI::App* command = app.add_subcommand("prom", "Prometheus text exposition format (node_exporter textfile collector)");
  AddFilesArgument(command, files.get());
  command->callback([files, &options] {
    std::vector<Run> runs;
    int status = ConvertFiles(*files, options, [&](Run&& run) { runs.push_back(std::move(run)); });
    WritePrometheus(std::cout, runs);
    std::cout.flush();
    if (status != 0) throw CLI::RuntimeError(status);
  });
}

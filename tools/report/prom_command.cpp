// marnoscope-report prom FILE...: the figures in Prometheus' text format,
// for node_exporter's textfile collector.
#include <iostream>

#include <optional>

#include "commands.h"
#include "inputs.h"
#include "machine_record.h"
#include "results/writers/run_writers.h"

using namespace marnoscope::results;


int RunPromCommand(const ReportOptions& options, const FilesArguments& arguments) {
  std::optional<Machine> machine;
  if (!arguments.machine.empty() && !(machine = ReadMachineRecord("prom", arguments.machine))) return kBadInput;
  std::vector<Run> runs;
  int status = ConvertFiles(arguments.files, options, [&](std::vector<Run>&& file) {
    for (Run& run : file) runs.push_back(std::move(run));
  });
  WritePrometheus(std::cout, runs);
  if (machine) WriteMachineInfo(std::cout, *machine);
  std::cout.flush();
  return status;
}

// marnoscope-report prom FILE...: the figures in Prometheus' text format,
// for node_exporter's textfile collector.
#include <iostream>

#include <optional>

#include "commands.h"
#include "inputs.h"
#include "output_file.h"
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
  Output output(arguments.out);
  WritePrometheus(output.Stream(), runs);
  if (machine) WriteMachineInfo(output.Stream(), *machine);
  std::cout.flush();
  return output.Finish() ? status : 1;
}

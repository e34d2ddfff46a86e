// marnoscope-report jsonl FILE...: JSON Lines, one run per line (a file of
// several runs gives several lines), written as soon as each file is read;
// with --machine, each run carries the record of the machine that made it.
#include <iostream>
#include <optional>

#include "commands.h"
#include "inputs.h"
#include "output_file.h"
#include "machine_record.h"
#include "results/writers/run_writers.h"

using namespace marnoscope::results;

int RunJsonLinesCommand(const ReportOptions& options, const FilesArguments& arguments) {
  std::optional<Machine> machine;
  if (!arguments.machine.empty() && !(machine = ReadMachineRecord("jsonl", arguments.machine))) return kBadInput;
  const Machine* record = machine ? &*machine : nullptr;
  Output output(arguments.out);
  std::ostream& out = output.Stream();
  int status = ConvertAndRender(
      arguments.files, options,
      [record](const Run& run) { return JsonLine(run, record); },
      [&out](const std::string& line) { out << line; });
  std::cout.flush();
  return output.Finish() ? status : 1;
}

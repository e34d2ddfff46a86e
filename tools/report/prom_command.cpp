// marnoscope-report prom FILE...|DIR: the figures in Prometheus' text
// format, for node_exporter's textfile collector. A machine's folder
// stands for its newest run, with its latest record's
// marnoscope_machine_info series (unless --machine names another).
#include <iostream>
#include <optional>

#include "commands.h"
#include "fleet_inputs.h"
#include "inputs.h"
#include "machine_record.h"
#include "output_file.h"
#include "results/writers/run_writers.h"
#include "system/file_names.h"

using namespace marnoscope::results;

namespace {

// The FILE arguments with each machine's folder as its newest run file;
// the folder's latest record into *record where none is there yet.
bool NewestRuns(const std::vector<std::string>& arguments, std::vector<std::string>* files,
                std::optional<Machine>* record) {
  std::vector<FolderRuns> folders;
  for (const std::string& argument : arguments) {
    if (argument == "-" || !IsFolder(argument)) {
      files->push_back(argument);
      continue;
    }
    folders.clear();
    if (!ReadRunFolders(argument, "prom", &folders)) return false;
    if (folders.size() != 1) {
      std::cerr << "marnoscope-report: prom: " << argument
                << ": a folder of machines' folders: prom takes one machine's folder, for its newest run\n";
      return false;
    }
    files->push_back(folders.front().files.back());
    if (!*record) *record = folders.front().states.back().record;
  }
  return true;
}

}  // namespace

int RunPromCommand(const ReportOptions& options, const FilesArguments& arguments) {
  std::optional<Machine> machine;
  if (!arguments.machine.empty() && !(machine = ReadMachineRecord("prom", arguments.machine))) return kBadInput;
  std::vector<std::string> files;
  if (!NewestRuns(arguments.files, &files, &machine)) return kBadInput;
  std::vector<Run> runs;
  int status = ConvertFiles(files, options, [&](std::vector<Run>&& file) {
    for (Run& run : file) runs.push_back(std::move(run));
  });
  Output output(arguments.out);
  WritePrometheus(output.Stream(), runs);
  if (machine) WriteMachineInfo(output.Stream(), *machine);
  std::cout.flush();
  return output.Finish() ? status : 1;
}

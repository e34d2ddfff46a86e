// marnoscope-report jsonl FILE|DIR...: JSON Lines, one run per line (a file
// of several runs gives several lines), written as soon as each file is
// read; with --machine, each run of the FILEs carries the record of the
// machine that made it. A machine's folder gives its runs in the order
// made, each with the record of the state it was made in and when it was
// made ("made"), as history reads them back.
#include <iostream>
#include <map>
#include <optional>

#include "commands.h"
#include "fleet_inputs.h"
#include "inputs.h"
#include "output_file.h"
#include "machine_record.h"
#include "results/writers/run_writers.h"
#include "system/file_names.h"
#include "system/threads.h"

using namespace marnoscope::results;

namespace {

// What a run of a folder's file carries: its state's record, written once
// for all the runs of that state, and when it was made.
struct FromFolder {
  const std::string* record = nullptr;
  std::optional<RunMade> made;
};

}  // namespace

int RunJsonLinesCommand(const ReportOptions& options, const FilesArguments& arguments) {
  std::optional<Machine> machine;
  if (!arguments.machine.empty() && !(machine = ReadMachineRecord("jsonl", arguments.machine))) return kBadInput;
  const std::string record = machine ? MachineJsonText(*machine) : std::string();
  std::vector<FolderRuns> folders;
  std::vector<std::string> files;
  bool good = true;
  // Which arguments are folders, asked of the system on every thread: a
  // conversion of thousands of files would wait for it on one.
  std::vector<char> folder(arguments.files.size());
  ParallelFor(arguments.files.size(), options.jobs, [&](size_t i) {
    folder[i] = arguments.files[i] != "-" && IsFolder(arguments.files[i]);
  });
  for (size_t a = 0; a < arguments.files.size(); ++a)
    if (const std::string& argument = arguments.files[a]; folder[a]) {
      size_t from = folders.size();
      good = ReadRunFolders(argument, "jsonl", &folders) && good;
      for (size_t f = from; f < folders.size(); ++f) files.insert(files.end(), folders[f].files.begin(), folders[f].files.end());
    } else {
      files.push_back(argument);
    }
  if (!good) return kBadInput;
  std::map<const Machine*, std::string> recordText;
  std::map<std::string, FromFolder> fromFolder;
  for (const FolderRuns& folder : folders)
    for (size_t i = 0; i < folder.files.size(); ++i) {
      const Machine& state = StateOfRun(folder.states, folder.made[i]).record;
      auto text = recordText.try_emplace(&state);
      if (text.second) text.first->second = MachineJsonText(state);
      fromFolder[folder.files[i]] = {&text.first->second, folder.made[i]};
    }
  // The records are text from here on: the folders' parsed ones go (at
  // 10,000 machines, tens of MB). recordText is not searched again.
  std::vector<FolderRuns>().swap(folders);
  Output output(arguments.out);
  std::ostream& out = output.Stream();
  int status = ConvertAndRender(
      files, options,
      [&](const Run& run) {
        auto found = fromFolder.find(run.source);
        if (found == fromFolder.end()) return JsonLine(run, record);
        const std::optional<RunMade>& made = found->second.made;
        return JsonLine(run, *found->second.record, made ? &*made : nullptr);
      },
      [&out](const std::string& line) { out << line; });
  std::cout.flush();
  return output.Finish() ? status : 1;
}

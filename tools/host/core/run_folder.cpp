// The folder of one machine's runs (run_folder.h).
#include "host/core/run_folder.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "results/model/label_text.h"
#include "results/model/machine_folder.h"
#include "results/model/machine_states.h"

// The machine record, the folder's names and text made fit to show.
using namespace marnoscope::results;

namespace {

// How many new names a run file may try before the set gives up: each
// taken one is something that another hand put there.
constexpr int kNameTries = 1000;
// A run number past this in a name another hand made is taken as this.
constexpr long kMostRunNumber = 1000000000;

// One line on standard error, and the status: 2 for what was asked, 1 for
// what the system would not do.
int Refuse(const std::string& line, int status = 2) {
  fprintf(stderr, "marnoscope: %s\n", EscapedText(line).c_str());
  return status;
}

// "YYYYMMDD-HHMMSS" as "YYYY-MM-DD HH:MM:SS UTC".
std::string StampText(const std::string& stamp) {
  if (stamp.size() != 15) return stamp;
  return stamp.substr(0, 4) + "-" + stamp.substr(4, 2) + "-" + stamp.substr(6, 2) + " " + stamp.substr(9, 2) + ":" +
         stamp.substr(11, 2) + ":" + stamp.substr(13, 2) + " UTC";
}

// What the lock file says of the set that holds it: its command, start
// and process, a line each.
std::string HolderText(const HostRun& host, const std::string& stamp, long pid) {
  std::string command = host.options.text;
  if (host.options.runs > 1) command += " --runs " + std::to_string(host.options.runs);
  return command + "\n" + StampText(stamp) + "\n" + std::to_string(pid) + "\n";
}

// The holder's lines as the refusal names them.
std::string HolderNamed(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) break;  // a line still being written
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  if (lines.size() < 3) return "a set that has not yet said what it is";
  return lines[0] + ", started " + lines[1] + ", process " + lines[2];
}

// Every name in the folder is one of its records, its lock or a run
// file. *latest is the name of its latest record ("" where it has none).
int CheckNames(const std::string& name, const std::vector<std::string>& names, std::string* latest) {
  bool first = false;
  std::string newest;  // the latest stamp of a later state
  for (const std::string& entry : names) {
    if (entry == kMachineRecordFileName) first = true;
    else if (std::optional<std::string> since = ParseStateRecordFileName(entry)) newest = std::max(newest, *since);
    else if (entry != kSetLockFileName && !IsRunFileName(entry))
      return Refuse("-o " + name + ": the folder holds " + entry +
                    ", which is neither a machine record nor a run file: give each machine a folder of its own");
  }
  if (!newest.empty() && !first)
    return Refuse("-o " + name + ": the folder holds " + StateRecordFileName(newest) + " but no " +
                  kMachineRecordFileName + ": it is no folder of runs that a set made");
  *latest = !newest.empty() ? StateRecordFileName(newest) : first ? kMachineRecordFileName : "";
  return -1;
}

std::string RecordText(const Machine& machine) {
  return nlohmann::ordered_json(machine).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

// The folder's latest record is this machine's, or is made now; where
// this machine's record is no longer the latest's (a new kernel, say), it
// is added as the state that this set saw first.
int CheckRecord(const RunFolderSystem& system, const std::string& folder, const std::string& latest,
                const std::string& stamp) {
  Machine here = system.facts(false);
  std::string text, error;
  if (latest.empty()) {
    const std::string path = folder + kMachineRecordFileName;
    if (!system.writeWhole(path, RecordText(here), &error)) return Refuse(path + ": " + error, 1);
    return -1;
  }
  const std::string path = folder + latest;
  std::optional<Machine> record;
  if (system.read(path, marnoscope::results::kMachineRecordLimit, &text))
    record = marnoscope::results::ParseMachineRecord(text, &error);
  if (!record) return Refuse(path + ": " + (error.empty() ? "cannot be read" : error));
  if (!SameMachine(*record, here))
    return Refuse(path + " is the record of another machine (" + record->hostName.value_or("unnamed") +
                  "): give each machine a folder of its own");
  if (RecordChanges(*record, here).empty()) return -1;
  const std::string state = folder + StateRecordFileName(stamp);
  if (!system.writeWhole(state, RecordText(here), &error)) return Refuse(state + ": " + error, 1);
  return -1;
}

}  // namespace

// Either separator marks a folder on both systems. An empty name, which stands for standard
// output, is none.
bool IsFolderName(const std::string& name) {
  return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

int PrepareRunFolder(const HostRun& host, const RunFolderSystem& system, RunFolder* folder) {
  if (!IsFolderName(host.resultFile)) return -1;
  const std::string& name = host.resultFile;
  const std::string& command = host.line.command;
  if (command != "speed" && command != "memspeed")
    return Refuse("-o " + name + ": only speed and memspeed write their runs into a folder");
  for (char c : name)
    if (isspace(static_cast<unsigned char>(c)))
      return Refuse("-o " + name + ": a folder name with a blank cannot be passed on the command line");
  folder->folder = name;
  while (folder->folder.size() > 1 && IsFolderName(folder->folder.substr(0, folder->folder.size() - 1)))
    folder->folder.pop_back();  // one separator at the end
  std::string path = folder->folder.substr(0, folder->folder.size() - 1);
  if (path.empty()) path = folder->folder;
  std::string error;
  if (!system.make(path, &error)) return Refuse("-o " + name + ": cannot make the folder: " + error, 1);

  // From here on the folder is this set's alone.
  const std::string stamp = system.stamp();
  std::string text;
  switch (system.lock(folder->folder + kSetLockFileName, HolderText(host, stamp, system.processId()), &text)) {
    case SetLock::kTaken:
      break;
    case SetLock::kHeld:
      return Refuse("-o " + name + ": another set is running into this folder (" + HolderNamed(text) +
                    "): one set at a time");
    case SetLock::kFailed:
      return Refuse(folder->folder + kSetLockFileName + ": " + text, 1);
  }
  std::vector<std::string> names;
  if (!system.list(path, &names)) {
    system.unlock();
    return Refuse("-o " + name + ": cannot read the folder", 1);
  }
  std::string latest;
  int refused = CheckNames(name, names, &latest);
  if (refused < 0) refused = CheckRecord(system, folder->folder, latest, stamp);
  if (refused >= 0) {
    system.unlock();
    return refused;
  }
  // The set's files are numbered on after any that a set begun in the
  // same second made.
  for (const std::string& entry : names)
    if (std::optional<RunFileName> taken = ParseRunFileName(entry);
        taken && taken->command == command && taken->stamp == stamp)
      folder->last = std::max(folder->last, int(std::min<long>(taken->number, kMostRunNumber)));
  folder->stamp = stamp;
  folder->command = command;
  folder->active = true;
  return -1;
}

int CreateRunFile(const RunFolderSystem& system, RunFolder* folder) {
  std::string error;
  for (int tries = 0; tries < kNameTries; ++tries) {
    std::string file = folder->folder + RunFileNameText({folder->command, folder->stamp, ++folder->last});
    switch (system.create(file, &error)) {
      case NewFile::kMade:
        folder->files.push_back(file);
        return -1;
      case NewFile::kTaken:
        continue;
      case NewFile::kFailed:
        return Refuse(file + ": " + error, 1);
    }
  }
  return Refuse("-o " + folder->folder + ": " + std::to_string(kNameTries) + " names in a row for the next run are taken", 1);
}

// The folder of one machine's runs (run_folder.h).
#include "host/core/run_folder.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

using marnoscope::results::Machine;

namespace {

// COMMAND-YYYYMMDD-HHMMSS-N.txt, as the folder's run files are named.
bool IsRunFileName(const std::string& name) {
  // No name starts with both prefixes, so the first that fits settles the answer.
  for (const char* command : {"speed-", "memspeed-"}) {
    std::string prefix = command;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    std::string rest = name.substr(prefix.size());  // YYYYMMDD-HHMMSS-N.txt
    // 21 is the shortest possible rest: 8 digits, a dash, 6 digits, a dash, one digit and the 4
    // characters of ".txt". A longer run number only adds digits.
    if (rest.size() < 21 || rest.compare(rest.size() - 4, 4, ".txt") != 0) return false;
    for (size_t i = 0; i + 4 < rest.size(); ++i) {
      bool dash = i == 8 || i == 15;
      if (dash ? rest[i] != '-' : !isdigit(static_cast<unsigned char>(rest[i]))) return false;
    }
    return true;
  }
  return false;
}

// The same machine: what the fleet groups it by and names it by.
bool SameMachine(const Machine& a, const Machine& b) {
  // The ids are not compared, as the record is made without them.
  return a.hostName == b.hostName && a.processor.brand == b.processor.brand &&
         a.processor.family == b.processor.family && a.processor.model == b.processor.model &&
         a.processor.stepping == b.processor.stepping && a.processor.hypervisor == b.processor.hypervisor;
}

// One line on standard error, and the status: 2 for what was asked, 1 for
// what the system would not do.
int Refuse(const std::string& line, int status = 2) {
  fprintf(stderr, "marnoscope: %s\n", line.c_str());
  return status;
}

}  // namespace

// Either separator marks a folder on both systems. An empty name, which stands for standard
// output, is none.
bool IsFolderName(const std::string& name) {
  return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

// Returns -1 whenever the host may go on, both for a name that is no folder and for a folder made
// ready; `active` tells the two apart. Any other value is the status to end with. `files` is added
// to and not cleared, so `folder` should come in fresh.
int PrepareRunFolder(const HostRun& host, const RunFolderSystem& system, RunFolder* folder) {
  if (!IsFolderName(host.resultFile)) return -1;
  const std::string& name = host.resultFile;
  const std::string& command = host.line.command;
  if (command != "speed" && command != "memspeed")
    return Refuse("-o " + name + ": only speed and memspeed write their runs into a folder");
  // Checked before the folder is made, so a refused name leaves nothing behind.
  for (char c : name)
    if (isspace(static_cast<unsigned char>(c)))
      return Refuse("-o " + name + ": a folder name with a blank cannot be passed on the command line");
  folder->folder = name;
  // "runs//" becomes "runs/", and the path for the system calls "runs". A lone "/" is kept, as
  // cutting its separator would leave no path at all.
  while (folder->folder.size() > 1 && IsFolderName(folder->folder.substr(0, folder->folder.size() - 1)))
    folder->folder.pop_back();  // one separator at the end
  std::string path = folder->folder.substr(0, folder->folder.size() - 1);
  if (path.empty()) path = folder->folder;
  std::vector<std::string> names;
  std::string error;
  // A folder that can't be listed is taken as not there yet. If making it fails too, that error is
  // the one reported.
  if (!system.list(path, &names)) {
    if (!system.make(path, &error)) return Refuse("-o " + name + ": cannot make the folder: " + error, 1);
    names.clear();
  }
  // All entries are checked before anything is written, so a folder with foreign files stays
  // untouched.
  bool hasRecord = false;
  for (const std::string& entry : names) {
    if (entry == "machine.json") hasRecord = true;
    else if (!IsRunFileName(entry))
      return Refuse("-o " + name + ": the folder holds " + entry +
                    ", which is neither machine.json nor a run file: give each machine a folder of its own");
  }
  Machine here = system.facts(false);
  std::string recordPath = folder->folder + "machine.json";
  if (hasRecord) {
    std::string text;
    // A failed read leaves `j` null and bad JSON gives a discarded value, since exceptions are
    // turned off here; ReadMachine gets either one and decides.
    nlohmann::json j;
    if (system.read(recordPath, &text)) j = nlohmann::json::parse(text, nullptr, false);
    std::optional<Machine> record = marnoscope::results::ReadMachine(j, &error);
    if (!record) return Refuse(recordPath + ": " + (error.empty() ? "cannot be read" : error));
    if (!SameMachine(*record, here))
      return Refuse(recordPath + " is the record of another machine (" + record->hostName.value_or("unnamed") +
                    "): give each machine a folder of its own");
  } else {
    std::string text = nlohmann::ordered_json(here).dump(2, ' ', false,
                                                         nlohmann::ordered_json::error_handler_t::replace) + "\n";
    if (!system.writeWhole(recordPath, text, &error)) return Refuse(recordPath + ": " + error, 1);
  }
  // The set's files, numbered on after any that a set begun in the same
  // second made.
  std::string head = command + "-" + system.stamp() + "-";
  // The number is read from behind the head and atoi stops at ".txt". With files 1 and 3 present,
  // `last` is 3 and a set of two runs gets 4 and 5. The head includes the command, so speed and
  // memspeed are counted apart.
  int last = 0;
  for (const std::string& entry : names)
    if (entry.compare(0, head.size(), head) == 0) last = std::max(last, atoi(entry.c_str() + head.size()));
  for (int run = 1; run <= host.options.runs; ++run)
    folder->files.push_back(folder->folder + head + std::to_string(last + run) + ".txt");
  // Set last, after every refusal, so `active` is never set for a folder that was turned down.
  folder->command = command;
  folder->active = true;
  return -1;
}

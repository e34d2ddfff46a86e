// Reads a fleet's machines: folders and JSON Lines (fleet_inputs.h).
#include "fleet_inputs.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <tuple>

#include <nlohmann/json.hpp>

#include "system/file_names.h"

using namespace marnoscope::results;

namespace {

const char kRecordName[] = "machine.json";

void Say(const std::string& line) { std::cerr << "marnoscope-report: fleet: " << line << '\n'; }

bool ReadWhole(const std::string& path, std::string* text) {
  std::FILE* file = OpenToRead(path);
  if (!file) return false;
  char buffer[1 << 16];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text->append(buffer, n);
  bool good = !std::ferror(file);
  std::fclose(file);
  return good;
}

std::string LastPart(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\')) trimmed.pop_back();
  size_t slash = trimmed.find_last_of("/\\");
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' || folder.back() == '\\' ? folder + name : folder + "/" + name;
}

// The order a folder's run files were made in: the host names each new
// run's file COMMAND-YYYYMMDD-HHMMSS-N.txt, N from 1 within a second;
// other names after those, by name.
std::tuple<int, std::string, long, std::string> MadeOrder(const std::string& name) {
  size_t dash = name.find('-');
  if (dash != std::string::npos && name.size() > dash + 17 && name[dash + 9] == '-' && name[dash + 16] == '-') {
    std::string stamp = name.substr(dash + 1, 15);
    char* end = nullptr;
    long n = std::strtol(name.c_str() + dash + 17, &end, 10);
    if (std::all_of(stamp.begin(), stamp.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-'; }) &&
        end && std::strcmp(end, ".txt") == 0)
      return {0, stamp, n, name};
  }
  return {1, "", 0, name};
}

// A machine's folder: its record and its run files, in the order made.
struct MachineFolder {
  std::string path;
  FleetMachine machine;
  std::vector<std::string> files;
  bool bad = false;
};

bool ReadRecord(const std::string& path, Machine* record) {
  std::string text, error;
  if (!ReadWhole(path, &text)) {
    Say(path + ": cannot read: " + std::strerror(errno ? errno : EIO));
    return false;
  }
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  std::optional<Machine> machine;
  if (j.is_discarded())
    error = "not JSON";
  else
    machine = ReadMachine(j, &error);
  if (!machine) {
    Say(path + ": " + error);
    return false;
  }
  *record = std::move(*machine);
  return true;
}

// The folder of one machine; false where it is none.
bool ReadMachineFolder(const std::string& path, const std::vector<FolderEntry>& entries, MachineFolder* folder) {
  folder->path = path;
  folder->machine.source = path;
  bool good = ReadRecord(Join(path, kRecordName), &folder->machine.record);
  std::vector<std::string> names;
  for (const FolderEntry& e : entries) {
    if (e.name == kRecordName) continue;
    if (!e.file) {
      Say(Join(path, e.name) + ": not a run file: a machine's folder holds its record and its run files only");
      good = false;
      continue;
    }
    names.push_back(e.name);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return MadeOrder(a) < MadeOrder(b); });
  for (const std::string& name : names) folder->files.push_back(Join(path, name));
  if (names.empty()) {
    Say(path + ": no run files beside " + kRecordName);
    good = false;
  }
  const std::optional<std::string>& host = folder->machine.record.hostName;
  folder->machine.name = host && !host->empty() ? *host : LastPart(path);
  return good;
}

// A folder named on the command line: a machine's, or one of machines'.
bool ExpandFolder(const std::string& path, std::vector<MachineFolder>* folders) {
  std::vector<FolderEntry> entries;
  if (!ListFolder(path, &entries)) {
    Say(path + ": cannot read: " + std::strerror(errno));
    return false;
  }
  bool record = std::any_of(entries.begin(), entries.end(), [](const FolderEntry& e) { return e.name == kRecordName; });
  if (record) {
    folders->emplace_back();
    if (ReadMachineFolder(path, entries, &folders->back())) return true;
    folders->back().bad = true;
    return false;
  }
  bool machines = !entries.empty() && std::all_of(entries.begin(), entries.end(), [](const FolderEntry& e) { return e.folder; });
  if (!machines) {
    Say(path + ": no " + kRecordName + " (a machine's folder holds its record, from marnoscope machine, beside its run files)");
    return false;
  }
  std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  bool good = true;
  for (const FolderEntry& e : entries) {
    std::string sub = Join(path, e.name);
    std::vector<FolderEntry> inner;
    if (!ListFolder(sub, &inner)) {
      Say(sub + ": cannot read: " + std::strerror(errno));
      good = false;
      continue;
    }
    if (std::none_of(inner.begin(), inner.end(), [](const FolderEntry& i) { return i.name == kRecordName; })) {
      Say(sub + ": no " + kRecordName + " (a machine's folder holds its record, from marnoscope machine, beside its run files)");
      good = false;
      continue;
    }
    folders->emplace_back();
    if (!ReadMachineFolder(sub, inner, &folders->back())) folders->back().bad = true, good = false;
  }
  return good;
}

bool Benchmark(RunKind kind) { return kind == RunKind::kSpeed || kind == RunKind::kMemspeed; }

// The runs of JSON Lines, each with its record, into machines by name.
bool ReadJsonLines(const std::string& path, FleetInput* input, std::map<std::string, size_t>* byName) {
  std::string text;
  if (!ReadWhole(path, &text)) {
    Say(path + ": cannot read: " + std::strerror(errno ? errno : EIO));
    return false;
  }
  bool good = true;
  std::map<std::string, std::string> records;  // name -> its record as read, to tell two apart
  size_t line = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view one(text.data() + start, end - start);
    start = end + 1;
    ++line;
    if (one.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    const std::string where = path + ":" + std::to_string(line) + ": ";
    nlohmann::json j = nlohmann::json::parse(one, nullptr, false);
    if (j.is_discarded()) {
      Say(where + "not JSON");
      good = false;
      continue;
    }
    std::string error;
    std::optional<FleetJsonRun> run = ReadFleetJsonRun(j, input->figures, &error);
    if (!run) {
      Say(where + error);
      good = false;
      continue;
    }
    if (!Benchmark(run->kind)) {
      Say(where + "a " + KindName(run->kind) + " run, not a speed or memspeed run");
      good = false;
      continue;
    }
    if (!run->record.hostName || run->record.hostName->empty()) {
      Say(where + "its machine record has no host name to tell the machine by");
      good = false;
      continue;
    }
    const std::string& name = *run->record.hostName;
    std::string dump = j.at("machine").dump();
    auto [it, added] = records.emplace(name, dump);
    if (!added && it->second != dump) {
      Say(where + "two records claim the machine " + name);
      good = false;
      continue;
    }
    auto found = byName->find(name);
    if (found == byName->end()) {
      found = byName->emplace(name, input->machines.size()).first;
      FleetMachine machine;
      machine.name = name;
      machine.source = path;
      machine.record = std::move(run->record);
      input->machines.push_back(std::move(machine));
    } else if (input->machines[found->second].source != path) {
      Say(where + input->machines[found->second].source + " and " + path + " are both " + name);
      good = false;
      continue;
    }
    input->machines[found->second].runs.push_back(std::move(run->run));
  }
  return good;
}

}  // namespace

int ReadFleet(const std::vector<std::string>& arguments, const InputOptions& options, FleetInput* input) {
  bool good = true;
  std::vector<MachineFolder> folders;
  std::vector<std::string> lines;
  for (const std::string& argument : arguments) {
    if (IsFolder(argument))
      good = ExpandFolder(argument, &folders) && good;
    else
      lines.push_back(argument);
  }

  // Every folder's run files through the parser, file by file in order.
  std::vector<std::string> files;
  std::vector<size_t> owner;
  for (size_t f = 0; f < folders.size(); ++f)
    for (const std::string& file : folders[f].files) {
      files.push_back(file);
      owner.push_back(f);
    }
  size_t next = 0;
  int status = ConvertEachFile(files, options, [&](std::vector<Run>* runs) {
    MachineFolder& folder = folders[owner[next]];
    const std::string& name = files[next++];
    if (!runs) {
      folder.bad = true;
      return;
    }
    if (runs->empty()) {
      Say(name + ": no run in it");
      folder.bad = true;
    }
    for (const Run& run : *runs) {
      if (!Benchmark(run.kind)) {
        Say(name + ": a " + std::string(KindName(run.kind)) + " run, not a speed or memspeed run");
        folder.bad = true;
        break;
      }
      folder.machine.runs.push_back(ReduceRun(run, input->figures));
    }
  });
  if (status != 0) good = false;

  for (MachineFolder& folder : folders) {
    if (folder.bad) {
      good = false;
      if (!options.lenient) continue;
      Say(folder.path + ": left out");
      continue;
    }
    input->machines.push_back(std::move(folder.machine));
  }
  std::map<std::string, size_t> byName;
  for (size_t m = 0; m < input->machines.size(); ++m) byName.emplace(input->machines[m].name, m);
  for (const std::string& path : lines) good = ReadJsonLines(path, input, &byName) && good;

  std::string clash = FleetNameClash(input->machines);
  if (!clash.empty()) {
    Say("two folders claim one machine: " + clash);
    return kBadInput;
  }
  return good || options.lenient ? 0 : kBadInput;
}

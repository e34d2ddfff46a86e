// `-o DIR/` for speed and memspeed: the folder of one machine, as the
// fleet's screen reads it. DIR/machine.json is the machine's record, made
// by the first set; each run goes into a file of its own beside it,
// COMMAND-YYYYMMDD-HHMMSS-N.txt (the set's start in UTC, N the run), so
// that a timer can write into the same folder day after day. A folder that
// holds other files, or the record of another machine, is refused.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/core/arguments.h"
#include "results/model/machine.h"

// What the folder needs of the system.
struct RunFolderSystem {
  std::function<marnoscope::results::Machine(bool withIds)> facts;
  std::function<bool(const std::string& path, const std::string& text, std::string* error)> writeWhole;
  // The names in `folder` (without . and ..); false where it is no folder
  // that can be read.
  std::function<bool(const std::string& folder, std::vector<std::string>* names)> list;
  // Creates `folder` (its parent must exist); false with the reason.
  std::function<bool(const std::string& folder, std::string* error)> make;
  // The bytes of a regular file; false where there is none.
  std::function<bool(const std::string& path, std::string* text)> read;
  // "YYYYMMDD-HHMMSS" of now, in UTC.
  std::function<std::string()> stamp;
};

struct RunFolder {
  bool active = false;
  std::string folder;                // DIR, with one separator at its end
  std::vector<std::string> files;    // per run: DIR/COMMAND-STAMP-N.txt
  std::string command;
  // The command-line text of run `run` (from 1).
  std::string RunText(int run) const { return command + " -o " + files[size_t(run - 1)]; }
};

// Whether `name` names a folder: it ends in a separator.
bool IsFolderName(const std::string& name);

// Where the last -o of `host` names a folder: checks it, makes it and its
// machine.json where they are not there yet, and names the runs' files.
// Returns -1 to go on (folder->active where it is a folder), or the status
// to end with, after one line on standard error.
int PrepareRunFolder(const HostRun& host, const RunFolderSystem& system, RunFolder* folder);

// `-o DIR/` for speed and memspeed: the folder of one machine, as the
// fleet's screen reads it. DIR/machine.json is the machine's record, made
// by the first set; a set that finds the machine changed since the
// folder's latest record (another kernel, say) adds the record it finds as
// DIR/machine-YYYYMMDD-HHMMSS.json, its own start; each run goes into a file of its own beside it,
// COMMAND-YYYYMMDD-HHMMSS-N.txt (the set's start in UTC, N the run), so
// that a timer can write into the same folder day after day. A folder that
// holds other files, or the record of another machine, is refused.
//
// One set at a time: a set holds the folder's lock (marnoscope.lock) from
// before it looks at the folder until it ends, and a second set is refused
// while the first runs. The system lets go of the lock when its holder
// ends, however it ends. Each run's file is created new, just before the
// run; a name that is taken (whoever took it) is left alone for the next
// number.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/core/arguments.h"
#include "results/model/machine.h"

// What the set's lock gave.
enum class SetLock { kTaken, kHeld, kFailed };

// Whether a file could be created new.
enum class NewFile { kMade, kTaken, kFailed };

// What the folder needs of the system.
struct RunFolderSystem {
  std::function<marnoscope::results::Machine(bool withIds)> facts;
  std::function<bool(const std::string& path, const std::string& text, std::string* error)> writeWhole;
  // The names in `folder` (without . and ..); false where it is no folder
  // that can be read.
  std::function<bool(const std::string& folder, std::vector<std::string>* names)> list;
  // Makes `folder` (its parent must exist); true also where a folder of
  // that name is there already. False with the reason.
  std::function<bool(const std::string& folder, std::string* error)> make;
  // Up to `limit` bytes of a regular file (one more where it is longer);
  // false where there is none.
  std::function<bool(const std::string& path, size_t limit, std::string* text)> read;
  // "YYYYMMDD-HHMMSS" of now, in UTC.
  std::function<std::string()> stamp;
  // This process's id.
  std::function<long()> processId;
  // Takes the lock file `path`, kept until the process ends or unlock, and
  // writes `holder` into it: kTaken. kHeld where another process holds it,
  // with what that one wrote in *text ("" where it wrote nothing yet);
  // kFailed with the reason in *text.
  std::function<SetLock(const std::string& path, const std::string& holder, std::string* text)> lock;
  // Removes the lock file taken and lets go of it.
  std::function<void()> unlock;
  // Creates the empty file `path`, new: kTaken where a file, a link or
  // anything else of that name is there already; kFailed with the reason.
  std::function<NewFile(const std::string& path, std::string* error)> create;
};

struct RunFolder {
  bool active = false;
  std::string folder;                // DIR, with one separator at its end
  std::vector<std::string> files;    // per run made so far: DIR/COMMAND-STAMP-N.txt
  std::string command;
  std::string stamp;                 // the set's start, as its files are named
  int last = 0;                      // the highest N taken in the folder
  // The command-line text of run `run` (from 1).
  std::string RunText(int run) const { return command + " -o " + files[size_t(run - 1)]; }
};

// Whether `name` names a folder: it ends in a separator.
bool IsFolderName(const std::string& name);

// Where the last -o of `host` names a folder: makes it where it is not
// there yet, takes its lock, checks it, and makes its machine.json where
// there is none. Returns -1 to go on (folder->active where it is a
// folder), or the status to end with, after one line on standard error.
int PrepareRunFolder(const HostRun& host, const RunFolderSystem& system, RunFolder* folder);

// Creates the file of the next run, new, under the next number that is
// free, and adds it to folder->files. Returns -1 to go on, or the status to
// end the set with, after one line on standard error.
int CreateRunFile(const RunFolderSystem& system, RunFolder* folder);

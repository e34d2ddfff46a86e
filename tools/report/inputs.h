// Reading the FILE arguments of a subcommand into runs: "-" is standard
// input, read as it streams; each file is read in pieces and fed to the
// parser, and gives its runs (one or more, one after another in the file).
// A file with a line that fits no rule gives one message per such line on
// standard error and no run (or, lenient, warnings and its runs).
//
// Files are converted by several threads at once and handed over in the
// order of the arguments.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "results/model/model.h"

// Exit status of a subcommand whose input had a bad line or an unreadable
// file.
inline constexpr int kBadInput = 2;

struct InputOptions {
  bool lenient = false;
  unsigned jobs = 1;
};

// The processors of this machine (1 where there are no threads).
unsigned DefaultJobs();

// Converts each file and hands the runs of every good file to `take`, file
// by file in order (each file's runs in their order, numbered from 1).
// Returns 0, or kBadInput when any file failed.
int ConvertFiles(const std::vector<std::string>& files, const InputOptions& options,
                 const std::function<void(std::vector<marnoscope::results::Run>&&)>& take);

// The same for every file, the failed ones too: `take` gets each file's
// runs in order, or nullptr for a file that failed, each run first given
// to `trim` on the thread that converted it (to let go there of what
// `take` does not read).
int ConvertEachFile(const std::vector<std::string>& files, const InputOptions& options,
                    const std::function<void(marnoscope::results::Run&)>& trim,
                    const std::function<void(std::vector<marnoscope::results::Run>*)>& take);

// The same, with each run of a good file turned into text by `render` on
// the thread that converted it; `write` gets each file's texts, joined, in
// order.
int ConvertAndRender(const std::vector<std::string>& files, const InputOptions& options,
                     const std::function<std::string(const marnoscope::results::Run&)>& render,
                     const std::function<void(const std::string&)>& write);

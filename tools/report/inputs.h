// Reading the FILE arguments of a subcommand into runs: "-" is standard
// input, read as it streams; each file is read in pieces and fed to the
// parser. A file with a line that fits no rule gives one message per such
// line on standard error and no run (or, lenient, warnings and the run).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "results/model.h"

// Exit status of a subcommand whose input had a bad line or an unreadable
// file.
inline constexpr int kBadInput = 2;

// Converts each file in order and hands every good run to `take`. Returns
// 0, or kBadInput when any file failed.
int ConvertFiles(const std::vector<std::string>& files, bool lenient,
                 const std::function<void(marnoscope::results::Run&&)>& take);

// Adds the FILE... argument that every subcommand takes.
namespace CLI {
class App;
}
void AddFilesArgument(CLI::App* command, std::vector<std::string>* files);

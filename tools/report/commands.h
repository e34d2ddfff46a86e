// The subcommands of marnoscope-report, one file each (json_command.cpp,
// csv_command.cpp, ...): plain functions of the parsed arguments that write
// to standard output and return the exit status. main.cpp alone knows the
// command line; it parses it into these structures and calls the one named.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "inputs.h"
#include "results/comparison/compare.h"
#include "results/fleet/fleet.h"

// The options before the subcommand: --lenient, --jobs.
using ReportOptions = InputOptions;

// The help of -o, which every subcommand that writes takes.
inline constexpr const char* kOutputHelp = "the file to write (replaced whole, or not at all)";

// json, jsonl, csv, prom: FILE... [-o FILE]
struct FilesArguments {
  std::vector<std::string> files;
  std::string out;      // -o: "" for standard output
  std::string machine;  // prom --machine: the record whose info series goes with the runs'
};

// --alpha, --threshold, --paired and --sample of compare, html and plot.
struct VerdictArguments {
  double alpha = marnoscope::results::kDefaultAlpha;
  double threshold = marnoscope::results::kDefaultThreshold;
  bool paired = false;
  bool perRepetition = false;  // --sample repetition
};

// compare BASE [OTHER...] [--json] [-o FILE]
struct CompareArguments {
  std::string base;
  std::vector<std::string> others;  // none: BASE's own table
  std::string out;
  bool json = false;
  VerdictArguments verdicts;
};

// html OUT.html FILE..., plot OUT.svg FILE..., or with -o OUT, FILE... alone
struct ChartArguments {
  std::string out;
  std::vector<std::string> files;
  std::string outOption;  // -o: then every positional is a FILE
  VerdictArguments verdicts;
};

// fleet DIR|FILE... [--json | --prom | --html] [-o FILE]
struct FleetArguments {
  std::vector<std::string> inputs;
  bool json = false, prom = false, html = false;
  std::string out;
  double alpha = marnoscope::results::kDefaultFleetAlpha;
  double threshold = marnoscope::results::kDefaultFleetThreshold;
  std::map<marnoscope::results::Subsystem, std::vector<marnoscope::results::PeerField>> groupBy;
};

int RunJsonCommand(const ReportOptions& options, const FilesArguments& arguments);
int RunJsonLinesCommand(const ReportOptions& options, const FilesArguments& arguments);
int RunCsvCommand(const ReportOptions& options, const FilesArguments& arguments);
int RunPromCommand(const ReportOptions& options, const FilesArguments& arguments);
int RunCompareCommand(const ReportOptions& options, const CompareArguments& arguments);
int RunHtmlCommand(const ReportOptions& options, const ChartArguments& arguments);
int RunPlotCommand(const ReportOptions& options, const ChartArguments& arguments);
int RunFleetCommand(const ReportOptions& options, const FleetArguments& arguments);
// history DIR|FILE... [--json | --prom | --html] [-o FILE]: the fleet's inputs and options.
using HistoryArguments = FleetArguments;
int RunHistoryCommand(const ReportOptions& options, const HistoryArguments& arguments);

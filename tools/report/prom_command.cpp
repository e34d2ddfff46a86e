// marnoscope-report prom FILE...: the figures in Prometheus' text format,
// for node_exporter's textfile collector.
#include <iostream>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "commands.h"
#include "system/file_names.h"
#include "inputs.h"
#include "results/writers/writers.h"

using namespace marnoscope::results;

namespace {

// The record named by --machine; none, with one line said, where it cannot
// be read.
std::optional<Machine> ReadRecord(const std::string& path) {
  std::FILE* file = OpenToRead(path);
  std::string text, error;
  if (file) {
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    std::fclose(file);
    // With exceptions turned off, bad JSON, an empty file included, comes back as a discarded
    // value, which the next line turns into a message.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded()) error = "not JSON";
    else if (std::optional<Machine> machine = ReadMachine(j, &error)) return machine;
  } else {
    error = std::strerror(errno);
  }
  std::cerr << "marnoscope-report: prom --machine " << path << ": " << error << '\n';
  return std::nullopt;
}

}  // namespace

int RunPromCommand(const ReportOptions& options, const FilesArguments& arguments) {
  std::optional<Machine> machine;
  // An empty name skips the read and leaves machine unset. A record that cannot be read ends the
  // command before any file is converted, so standard output stays empty.
  if (!arguments.machine.empty() && !(machine = ReadRecord(arguments.machine))) return kBadInput;
  std::vector<Run> runs;
  // The status is kept, not acted on: whatever runs were gathered are still printed, and the
  // caller gets the status afterwards.
  int status = ConvertFiles(arguments.files, options, [&](std::vector<Run>&& file) {
    // Runs of all files are collected first because the text format wants the lines of one metric
    // together.
    for (Run& run : file) runs.push_back(std::move(run));
  });
  WritePrometheus(std::cout, runs);
  if (machine) WriteMachineInfo(std::cout, *machine);
  std::cout.flush();
  return status;
}

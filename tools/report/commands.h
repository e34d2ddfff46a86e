// The subcommands of marnoscope-report, one file each (json_command.cpp,
// csv_command.cpp, ...). Each adds itself to the program's command line
// with its own options and --help; main.cpp calls every Add function.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "inputs.h"

// The options before the subcommand: --lenient, --jobs.
using ReportOptions = InputOptions;

void AddJsonCommand(CLI::App& app, const ReportOptions& options);
void AddJsonLinesCommand(CLI::App& app, const ReportOptions& options);
void AddCsvCommand(CLI::App& app, const ReportOptions& options);
void AddPromCommand(CLI::App& app, const ReportOptions& options);
void AddCompareCommand(CLI::App& app, const ReportOptions& options);
void AddHtmlCommand(CLI::App& app, const ReportOptions& options);
void AddPlotCommand(CLI::App& app, const ReportOptions& options);

// marnoscope-report csv FILE...: the long CSV form, one figure per row.
#include <iostream>
#include <memory>
#include <sstream>

#include "commands.h"
#include "inputs.h"
#include "results/csv_writer.h"

using namespace marnoscope::results;

void AddCsvCommand(CLI::App& app, const ReportOptions& options) {
  auto files = std::make_shared<std::vector<std::string>>();
  CLI::App* command = app.add_subcommand(
      "csv", "CSV, one figure per row: source,kind,subsystem,figure,quantity,repetition,value,unit");
  AddFilesArgument(command, files.get());
  command->callback([files, &options] {
    WriteCsvHeader(std::cout);
    int status = ConvertAndRender(
        *files, options,
        [](const Run& run) {
          std::ostringstream rows;
          WriteCsvRows(rows, run);
          return rows.str();
        },
        [](const std::string& rows) { std::cout << rows; });
    std::cout.flush();
    if (status != 0) throw CLI::RuntimeError(status);
  });
}

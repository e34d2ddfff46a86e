// marnoscope-report csv FILE...: the long CSV form, one figure per row.
#include <iostream>
#include <memory>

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
    int status = ConvertFiles(*files, options.lenient, [](Run&& run) { WriteCsvRows(std::cout, run); });
    std::cout.flush();
    if (status != 0) throw CLI::RuntimeError(status);
  });
}

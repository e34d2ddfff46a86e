// marnoscope-report csv FILE...: the long CSV form, one figure per row.
#include <iostream>
#include <sstream>

#include "commands.h"
#include "inputs.h"
#include "results/writers/run_writers.h"

using namespace marnoscope::results;

int RunCsvCommand(const ReportOptions& options, const FilesArguments& arguments) {
  WriteCsvHeader(std::cout);
  int status = ConvertAndRender(
      arguments.files, options,
      [](const Run& run) {
        std::ostringstream rows;
        WriteCsvRows(rows, run);
        return rows.str();
      },
      [](const std::string& rows) { std::cout << rows; });
  std::cout.flush();
  return status;
}

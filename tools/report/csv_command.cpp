// marnoscope-report csv FILE...: the long CSV form, one figure per row.
#include <iostream>
#include <sstream>

#include "commands.h"
#include "inputs.h"
#include "output_file.h"
#include "results/writers/run_writers.h"

using namespace marnoscope::results;

// Writes the header first, then each run's rows, rendered into a string of their own before they
// reach the shared stream. A failed Finish returns 1 in place of the conversion's status.
int RunCsvCommand(const ReportOptions& options, const FilesArguments& arguments) {
  Output output(arguments.out);
  std::ostream& out = output.Stream();
  WriteCsvHeader(out);
  int status = ConvertAndRender(
      arguments.files, options,
      [](const Run& run) {
        std::ostringstream rows;
        WriteCsvRows(rows, run);
        return rows.str();
      },
      [&out](const std::string& rows) { out << rows; });
  std::cout.flush();
  return output.Finish() ? status : 1;
}

// marnoscope-report compare BASE OTHER...: the headline figures of the runs
// side by side with their ratios to BASE, as a text table or (--json) as
// data.
#include <iostream>

#include "commands.h"
#include "compared_inputs.h"
#include "inputs.h"
#include "output_file.h"
#include "results/writers/comparison_writers.h"

using namespace marnoscope::results;

int RunCompareCommand(const ReportOptions& options, const CompareArguments& arguments) {
  std::vector<std::string> files = {arguments.base};
  files.insert(files.end(), arguments.others.begin(), arguments.others.end());
  ComparedInputs inputs;
  int status = ReadComparedInputs(files, options, false, &inputs);
  // A comparison with a run left out would put the wrong run in its place.
  if (status != 0) return status;
  ComparisonReport report;
  status = CompareInputs("compare", inputs, arguments.verdicts, &report);
  if (status != 0) return status;
  Output output(arguments.out);
  (arguments.json ? WriteCompareJson : WriteCompareText)(output.Stream(), report);
  std::cout.flush();
  return output.Finish() ? 0 : 1;
}

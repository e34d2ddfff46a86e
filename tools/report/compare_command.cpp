// marnoscope-report compare BASE OTHER...: the headline figures of the runs
// side by side with their ratios to BASE, as a text table or (--json) as
// data.
#include <iostream>
#include <nlohmann/json.hpp>

#include "commands.h"
#include "compared_runs.h"
#include "inputs.h"
#include "results/comparison/compare.h"

using namespace marnoscope::results;

int RunCompareCommand(const ReportOptions& options, const CompareArguments& arguments) {
  std::vector<std::string> files = {arguments.base};
  files.insert(files.end(), arguments.others.begin(), arguments.others.end());
  ComparedInputs inputs;
  int status = ReadComparedInputs(files, options, false, &inputs);
  // A comparison with a run left out would put the wrong run in its place.
  if (status != 0) return status;
  Comparison comparison;
  status = CompareInputs("compare", inputs, arguments.verdicts, &comparison);
  if (status != 0) return status;
  if (arguments.json)
    std::cout << nlohmann::ordered_json(comparison).dump(2) << '\n';
  else
    WriteCompareText(std::cout, comparison);
  std::cout.flush();
  return 0;
}

// marnoscope-report compare BASE OTHER...: the headline figures of the runs
// side by side with their ratios to BASE, as a text table or (--json) as
// data.
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "commands.h"
#include "compared_runs.h"
#include "inputs.h"
#include "results/compare.h"

using namespace marnoscope::results;

void AddCompareCommand(CLI::App& app, const ReportOptions& options) {
  struct Arguments {
    std::string base;
    std::vector<std::string> others;
    bool json = false;
  };
  auto arguments = std::make_shared<Arguments>();
  CLI::App* command = app.add_subcommand(
      "compare", "the headline figures of speed or memspeed runs side by side, with ratios to BASE (higher is better)");
  command->add_option("BASE", arguments->base, "the run the others are compared with; - is standard input")
      ->required();
  command->add_option("OTHER", arguments->others, "the runs compared with BASE")->required();
  command->add_flag("--json", arguments->json, "the comparison as a JSON document");
  command->callback([arguments, &options] {
    std::vector<std::string> files = {arguments->base};
    files.insert(files.end(), arguments->others.begin(), arguments->others.end());
    ComparedInputs inputs;
    int status = ReadComparedInputs(files, options, false, &inputs);
    // A comparison with a run left out would put the wrong run in its place.
    if (status != 0) throw CLI::RuntimeError(status);
    Comparison comparison = Compare(inputs.benchmarks);
    if (arguments->json)
      std::cout << nlohmann::json(comparison).dump(2) << '\n';
    else
      WriteCompareText(std::cout, comparison);
    std::cout.flush();
  });
}

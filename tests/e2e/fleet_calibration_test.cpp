// The fleet screen's error rates on simulated fleets whose answer is
// known (fleet_sim, from the real speed runs of the source tree): the lean
// form of bench/fleet, which measures them over a hundred fleets of
// 10,000. Fleets of 2,000 machines in ten groups of 10 to 800, five runs
// each, 3% run-to-run noise, 1% between machines, 1% of runs at half
// speed; in three of them 0.5% of the machines 10% slower in one
// subsystem, in three others no fault at all.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <string>

#include "support/report_checks.h"
#include "support/test_support.h"

namespace {

class FleetCalibration : public TempDirTest {};

struct Score {
  int faulty = 0, found = 0, flagged = 0, healthyFlagged = 0;
};

// The screen of a simulated fleet against its truth.
Score ScreenFleet(const std::string& dir, uint64_t seed, double faultShare) {
  Score score;
  const std::string name = dir + "/f" + std::to_string(seed);
  CommandResult made = RunShell(ShellQuote(MARNOSCOPE_FLEET_SIM) + " --out " + ShellQuote(name) + " --truth " +
                                ShellQuote(name + ".truth.json") + " --machines 2000 --groups 10 --seed " + std::to_string(seed) +
                                " --fault-share " + std::to_string(faultShare));
  EXPECT_EQ(made.exitCode, 0) << made.err;
  CommandResult screen = RunReport("fleet --json -o " + ShellQuote(name + ".json") + " " + ShellQuote(name));
  EXPECT_EQ(screen.exitCode, 0) << screen.err;
  if (made.exitCode != 0 || screen.exitCode != 0) return score;
  std::map<std::string, nlohmann::json> truth;
  const nlohmann::json truthDoc = nlohmann::json::parse(std::ifstream(name + ".truth.json"));
  const nlohmann::json screened = nlohmann::json::parse(std::ifstream(name + ".json"));
  for (const auto& m : truthDoc["machines"]) {
    truth[m["name"]] = m;
    score.faulty += m["faulty"].get<bool>();
  }
  for (const auto& m : screened["machines"]) {
    bool flagged = false, found = false;
    const nlohmann::json& t = truth.at(m["name"]);
    for (const auto& s : m["subsystems"]) {
      if (s["verdict"] != "slower" && s["verdict"] != "faster") continue;
      flagged = true;
      found = found || (t["faulty"].get<bool>() && s["verdict"] == "slower" && s["subsystem"] == t["fault"]);
    }
    score.flagged += flagged;
    score.found += found;
    score.healthyFlagged += flagged && !t["faulty"].get<bool>();
  }
  return score;
}

}  // namespace

TEST_F(FleetCalibration, InjectedMachinesAreFoundFewFlagsAreHealthyAndFleetsWithoutFaultsFlagNothing) {
  Score all;
  for (uint64_t seed = 1; seed <= 3; ++seed) {
    Score s = ScreenFleet(dir_, seed, 0.005);
    EXPECT_EQ(s.faulty, 10) << "seed " << seed;
    all.faulty += s.faulty, all.found += s.found, all.flagged += s.flagged, all.healthyFlagged += s.healthyFlagged;
  }
  std::cout << "fleets of 2,000: " << all.found << " of " << all.faulty << " faulty machines found, "
            << all.healthyFlagged << " of " << all.flagged << " flagged machines healthy\n";
  EXPECT_GE(all.found, 0.9 * all.faulty);
  EXPECT_LE(all.healthyFlagged, 0.05 * all.flagged);
  for (uint64_t seed = 4; seed <= 6; ++seed) EXPECT_EQ(ScreenFleet(dir_, seed, 0).flagged, 0) << "seed " << seed;
}

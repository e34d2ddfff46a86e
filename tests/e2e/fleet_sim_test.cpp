// fleet_sim, the seeded fleet that the fleet screen is tested and timed
// with: the same seed writes the same bytes, in the host's folder layout,
// every record valid against its schema and every run read by the report
// program without a warning; with no noise a run is its template run, or
// that run at half speed where it was disturbed; and a faulty machine is
// the slowdown slower in its subsystem than the machines of its group.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/report_checks.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

class FleetSimTest : public TempDirTest {};

CommandResult FleetSim(const std::string& args) { return RunShell(ShellQuote(MARNOSCOPE_FLEET_SIM) + " " + args); }

// Every file under `dir`, by its path there, with its bytes.
std::map<std::string, std::string> Tree(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), dir).string()] = ReadWholeFile(entry.path());
  return files;
}

// Each machine's folder (its name) with the files in it, sorted.
std::map<std::string, std::vector<std::string>> Folders(const std::string& dir) {
  std::map<std::string, std::vector<std::string>> folders;
  for (const fs::directory_entry& machine : fs::directory_iterator(dir)) {
    std::vector<std::string>& names = folders[machine.path().filename().string()];
    for (const fs::directory_entry& file : fs::directory_iterator(machine.path()))
      names.push_back(file.path().filename().string());
    std::sort(names.begin(), names.end());
  }
  return folders;
}

// The run files of a fleet, machine by machine, in their order.
std::vector<std::string> RunFiles(const std::string& dir) {
  std::vector<std::string> files;
  for (const auto& [machine, names] : Folders(dir))
    for (const std::string& name : names)
      if (name != "machine.json") files.push_back(dir + "/" + machine + "/" + name);
  return files;
}

// The runs of `files` as the report program reads them (strictly: a line
// that fits no rule fails it), by source.
std::map<std::string, std::vector<nlohmann::json>> ReadRuns(const std::vector<std::string>& files) {
  std::string args = "json";
  for (const std::string& file : files) args += " " + ShellQuote(file);
  CommandResult read = RunReport(args);
  EXPECT_EQ(read.exitCode, 0) << read.err;
  EXPECT_EQ(read.err, "");
  std::map<std::string, std::vector<nlohmann::json>> runs;
  nlohmann::json all = nlohmann::json::parse(read.out, nullptr, false);
  if (!all.is_array()) all = nlohmann::json::array({all});
  for (const nlohmann::json& run : all) runs[run.value("source", "")].push_back(run);
  return runs;
}

// The machine a run file belongs to: its folder's name.
std::string MachineOf(const std::string& file) { return fs::path(file).parent_path().filename().string(); }

// N of a run file's name, COMMAND-YYYYMMDD-HHMMSS-N.txt.
int FileNumber(const std::string& file) { return std::stoi(file.substr(file.rfind('-') + 1)); }

// How fast a set of runs is in each headline figure of each subsystem (those
// that marnoscope-report compare weighs): the log of the median over the
// runs of each run's median, a time's negated, so that higher is faster.
using Speeds = std::map<std::string, std::map<std::string, double>>;  // subsystem -> figure -> log speed

Speeds SpeedsOf(const std::vector<nlohmann::json>& runs) {
  std::map<std::string, std::map<std::string, std::vector<double>>> samples;
  for (const nlohmann::json& run : runs)
    for (const nlohmann::json& m : run["medians"]) {
      std::string subsystem = m["subsystem"], name = m["name"], quantity = m["quantity"];
      bool time = name == "CPU.t1" && quantity == "time";
      bool rate = quantity == "blocks_per_second" || quantity == "operations_per_second" || quantity == "bandwidth" ||
                  quantity == "worker_bandwidth" || (subsystem == "io" && quantity == "rate");
      double value = m["median"];
      if ((time || rate) && value > 0)
        samples[subsystem][name + " " + quantity].push_back(time ? -std::log(value) : std::log(value));
    }
  Speeds speeds;
  for (auto& [subsystem, figures] : samples)
    for (auto& [figure, values] : figures) {
      std::sort(values.begin(), values.end());
      size_t n = values.size();
      speeds[subsystem][figure] = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    }
  return speeds;
}

// How fast `a` is against `b` in `subsystem`: the geometric mean of the
// ratios of its figures (0 where they share none).
double Ratio(const Speeds& a, const Speeds& b, const std::string& subsystem) {
  if (!a.count(subsystem) || !b.count(subsystem)) return 0;
  double sum = 0;
  int n = 0;
  for (const auto& [figure, speed] : a.at(subsystem))
    if (b.at(subsystem).count(figure)) sum += speed - b.at(subsystem).at(figure), ++n;
  return n ? std::exp(sum / n) : 0;
}

// The figure by figure median of several machines' speeds.
Speeds Typical(const std::vector<Speeds>& machines) {
  std::map<std::string, std::map<std::string, std::vector<double>>> samples;
  for (const Speeds& speeds : machines)
    for (const auto& [subsystem, figures] : speeds)
      for (const auto& [figure, speed] : figures) samples[subsystem][figure].push_back(speed);
  Speeds typical;
  for (auto& [subsystem, figures] : samples)
    for (auto& [figure, values] : figures) {
      std::sort(values.begin(), values.end());
      size_t n = values.size();
      typical[subsystem][figure] = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    }
  return typical;
}

const char* const kSubsystems[] = {"cpu", "file", "memory", "io"};

}  // namespace

TEST_F(FleetSimTest, TheSameSeedWritesTheSameFleetInTheHostsLayoutThatTheReportReadsClean) {
  SKIP_WITHOUT_JSONSCHEMA();
  const std::string fleet = "--seed 1 --machines 60 --groups 3 --runs 5 --runs-per-file 2";
  for (const char* name : {"a", "b"}) {
    CommandResult made = FleetSim(fleet + " --out " + name + " --truth " + name + ".json");
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(made.out + made.err, "");
  }
  EXPECT_TRUE(Tree("a") == Tree("b"));
  EXPECT_EQ(ReadWholeFile("a.json"), ReadWholeFile("b.json"));
  ASSERT_EQ(FleetSim("--seed 2 --machines 60 --groups 3 --runs 5 --runs-per-file 2 --out c").exitCode, 0);
  EXPECT_FALSE(Tree("a") == Tree("c"));

  // A folder per machine named as it, with its record and the run files of
  // one set: 5 runs, 2 to a file.
  std::map<std::string, std::vector<std::string>> folders = Folders("a");
  ASSERT_EQ(folders.size(), 60u);
  const std::regex runFile("speed-[0-9]{8}-[0-9]{6}-([0-9]+)\\.txt");
  std::vector<std::string> records;
  std::map<std::string, std::set<std::string>> hypervisorsByProcessor;
  std::map<std::string, int> machinesByKind;
  for (const auto& [machine, names] : folders) {
    ASSERT_EQ(names.size(), 4u) << machine;
    EXPECT_EQ(names[0], "machine.json") << machine;
    for (size_t f = 1; f < 4; ++f) {
      std::smatch match;
      ASSERT_TRUE(std::regex_match(names[f], match, runFile)) << machine << "/" << names[f];
      EXPECT_EQ(match[1], std::to_string(f)) << machine << "/" << names[f];
      EXPECT_EQ(names[f].substr(0, 22), names[1].substr(0, 22)) << "one set's stamp: " << machine;
    }
    records.push_back("a/" + machine + "/machine.json");
    nlohmann::json record = nlohmann::json::parse(ReadWholeFile(records.back()));
    EXPECT_EQ(record["host_name"], machine);
    const nlohmann::json& p = record["processor"];
    std::string processor = p["brand"].dump() + p["family"].dump() + p["model"].dump() + p["stepping"].dump();
    hypervisorsByProcessor[processor].insert(p["hypervisor"].dump());
    ++machinesByKind[processor + p["hypervisor"].dump()];
  }
  EXPECT_EQ(MachineRecordProblems(records), "");
  // Three kinds of machine of 10 or more each, one processor both bare and
  // under KVM.
  ASSERT_EQ(machinesByKind.size(), 3u);
  for (const auto& [kind, machines] : machinesByKind) EXPECT_GE(machines, 10) << kind;
  std::set<std::string> both = {"\"KVMKVMKVM\"", "null"};
  EXPECT_EQ(std::count_if(hypervisorsByProcessor.begin(), hypervisorsByProcessor.end(),
                          [&](const auto& kind) { return kind.second == both; }),
            1);

  nlohmann::json truth = nlohmann::json::parse(ReadWholeFile("a.json"));
  std::set<std::string> named;
  for (const nlohmann::json& m : truth["machines"]) named.insert(m["name"].get<std::string>());
  EXPECT_EQ(named.size(), 60u);
  for (const auto& [machine, names] : folders) EXPECT_EQ(named.count(machine), 1u) << machine;

  // Every file is read strictly and cleanly: its speed runs whole, 2, 2
  // and 1 to the files of a machine.
  std::vector<std::string> files = RunFiles("a");
  std::map<std::string, std::vector<nlohmann::json>> runs = ReadRuns(files);
  ASSERT_EQ(runs.size(), files.size());
  for (const std::string& file : files) {
    const std::vector<nlohmann::json>& read = runs[file];
    EXPECT_EQ(read.size(), FileNumber(file) < 3 ? 2u : 1u) << file;
    for (const nlohmann::json& run : read) {
      EXPECT_EQ(run["kind"], "speed") << file;
      EXPECT_EQ(run["cut_short"], false) << file;
      EXPECT_TRUE(run["warnings"].empty()) << file << ": " << run["warnings"];
      EXPECT_TRUE(run["absent"].empty()) << file << ": " << run["absent"];
    }
  }
}

TEST_F(FleetSimTest, WithoutNoiseARunIsItsTemplateRunAtItsGroupsSpeedOrAtHalfThatWhereDisturbed) {
  CommandResult made = FleetSim(
      "--out f --seed 4 --machines 60 --groups 3 --runs 5 --noise 0 --spread 0 --fault-share 0 --disturbed 0.2 "
      "--truth t.json");
  ASSERT_EQ(made.exitCode, 0) << made.err;
  nlohmann::json truth = nlohmann::json::parse(ReadWholeFile("t.json"));
  std::map<std::string, nlohmann::json> groups, machines;
  for (const nlohmann::json& g : truth["groups"]) groups[g["name"]] = g;
  for (const nlohmann::json& m : truth["machines"]) machines[m["name"]] = m;
  ASSERT_EQ(groups.size(), 3u);

  std::vector<std::string> files = RunFiles("f");
  ASSERT_EQ(files.size(), 300u);
  std::map<std::string, std::vector<nlohmann::json>> runs = ReadRuns(files);
  std::map<std::string, Speeds> templates;
  int disturbedRuns = 0;
  for (const std::string& file : files) {
    const nlohmann::json& machine = machines[MachineOf(file)];
    const nlohmann::json& group = groups[machine["group"]];
    // The default templates hold one run each.
    ASSERT_EQ(group["template_run"], 1) << group;
    std::string source = std::string(MARNOSCOPE_SOURCE_DIR) + "/" + group["template"].get<std::string>();
    if (!templates.count(source)) templates[source] = SpeedsOf(ReadRuns({source})[source]);
    int run = FileNumber(file);
    const nlohmann::json& listed = machine["disturbed_runs"];
    bool disturbed = std::find(listed.begin(), listed.end(), run) != listed.end();
    disturbedRuns += disturbed;
    bool bare = !group["virtual"].get<bool>();
    EXPECT_EQ(ReadWholeFile(file) == ReadWholeFile(source), bare && !disturbed) << file;
    ASSERT_EQ(runs[file].size(), 1u) << file;
    Speeds speeds = SpeedsOf(runs[file]);
    for (const char* subsystem : kSubsystems) {
      double expected = group["speed"][subsystem].get<double>() * (disturbed ? 0.5 : 1);
      EXPECT_NEAR(Ratio(speeds, templates[source], subsystem), expected, 0.02 * expected) << file << " " << subsystem;
    }
  }
  for (const auto& [name, machine] : machines)
    EXPECT_EQ(machine["disturbed"], machine["disturbed_runs"].size()) << name;
  // About a fifth of the runs; at least some, and never all.
  EXPECT_GT(disturbedRuns, 30);
  EXPECT_LT(disturbedRuns, 90);
}

TEST_F(FleetSimTest, AFaultyMachineIsTheSlowdownSlowerInItsSubsystemAndTheMachinesOfItsGroupAreNot) {
  const double slowdown = 0.2, tolerance = 0.4 * slowdown;  // under half: faulty and healthy never overlap
  CommandResult made = FleetSim("--out f --seed 1 --machines 60 --groups 3 --runs 5 --fault-share 0.05 "
                                "--fault-slowdown 0.2 --truth t.json");
  ASSERT_EQ(made.exitCode, 0) << made.err;
  nlohmann::json truth = nlohmann::json::parse(ReadWholeFile("t.json"));
  std::map<std::string, std::vector<nlohmann::json>> byMachine;
  for (const auto& [file, runs] : ReadRuns(RunFiles("f")))
    for (const nlohmann::json& run : runs) byMachine[MachineOf(file)].push_back(run);
  ASSERT_EQ(byMachine.size(), 60u);

  std::map<std::string, std::vector<Speeds>> healthy;  // by group
  int faulty = 0;
  for (const nlohmann::json& m : truth["machines"]) {
    faulty += m["faulty"].get<bool>();
    if (!m["faulty"].get<bool>()) healthy[m["group"]].push_back(SpeedsOf(byMachine[m["name"]]));
  }
  ASSERT_EQ(faulty, 3);
  std::map<std::string, Speeds> typical;
  for (const auto& [group, machines] : healthy) typical[group] = Typical(machines);

  for (const nlohmann::json& m : truth["machines"]) {
    Speeds speeds = SpeedsOf(byMachine[m["name"]]);
    for (const char* subsystem : kSubsystems) {
      double expected = m["fault"] == subsystem ? 1 - slowdown : 1;
      EXPECT_NEAR(Ratio(speeds, typical[m["group"]], subsystem), expected, tolerance)
          << m["name"] << " " << subsystem << ", faulty in " << m["fault"];
    }
  }
}

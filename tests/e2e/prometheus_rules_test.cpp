// The example rules of packaging/prometheus under promtool, on series as
// the weekly timer leaves them: each week's result file converted by
// marnoscope-report prom (with --machine and the machine's record, for the
// rules that set machines against their peers), its samples served
// unchanged until the next week's run, with the labels a scrape of
// node_exporter adds.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "support/noisy_runs.h"
#include "support/report_checks.h"
#include "support/test_support.h"

namespace {

class PrometheusRulesTest : public TempDirTest {};

const std::string kRules = std::string(MARNOSCOPE_SOURCE_DIR) + "/packaging/prometheus/marnoscope.rules.yml";

constexpr int kWeeks = 10;
constexpr int kHoursPerWeek = 168;

// A speed run whose plain sequential reads ran at `rate` MB/s.
std::string SpeedRun(int rate) {
  return "CPU.t1 399\nCPU.t2 1000 1319\nFILE.t1 283 5000\nFILE.t3 400 2396\nMEM.AllocClear 267 (749 MB/sec)\n"
         "MEM.General t1=20\n\nMEM.Para64.4B 11 9\n\nIO.RandomShortSmallWait 16 (0.03mS) (124999 kB/sec) (Error 0)\n"
         "IO.SeqBigWait 111 (1.11mS) (" + std::to_string(rate) + " MB/sec)\n"
         "IO.SeqBigWaitGap 131 (1.31mS) (3053 MB/sec)\n"
         "IO.RandomLongSmallWait 20 (0.04mS) (100000 kB/sec) (Error 0)\n"
         "IO.SeqBigQueue 104 (2.60mS) (3076 MB/sec) [0]\n";
}

// One machine: its scrape address and, week by week, the rates of the runs
// in its result file (one run, or several as --runs writes them).
struct Machine {
  std::string instance;
  std::vector<std::vector<int>> weeks;
};

std::vector<std::vector<int>> Weeks(std::vector<int> usual, std::map<int, std::vector<int>> changed) {
  std::vector<std::vector<int>> weeks(kWeeks, usual);
  for (auto& [week, rates] : changed) weeks[week] = rates;
  return weeks;
}

}  // namespace

TEST_F(PrometheusRulesTest, SequentialReadsSlowTwoWeeksRunningAlertOnceAndOnlyThen) {
  MARNOSCOPE_SKIP_WITHOUT(RunShell("command -v promtool").exitCode == 0, "needs promtool (Debian prometheus)");
  CommandResult check = RunShell("promtool check rules " + ShellQuote(kRules));
  ASSERT_EQ(check.exitCode, 0) << check.out << check.err;
  EXPECT_EQ(check.err, "");  // no lint warning either

  const std::vector<Machine> machines = {
      // Three runs a week, noisy; weeks 7 and 8 at 70%: the alert.
      {"a:9100", Weeks({980, 1000, 1020}, {{7, {690, 700, 710}}, {8, {690, 700, 710}}})},
      // One run a week; one slow week only.
      {"b:9100", Weeks({1000}, {{7, {600}}})},
      // Two weeks slower, but at 85%.
      {"c:9100", Weeks({1000}, {{7, {850}}, {8, {850}}})},
  };

  // Each machine's series of the rate families, week by week, as the report
  // writes them.
  std::map<std::string, std::string> values;  // series -> promtool's values
  std::map<std::string, std::string> files;   // instance -> its result file
  for (const Machine& machine : machines) {
    std::string dir = dir_ + "/" + machine.instance.substr(0, 1);
    ASSERT_EQ(RunShell("mkdir -p " + ShellQuote(dir)).exitCode, 0);
    files[machine.instance] = dir + "/speed.txt";
    for (const std::vector<int>& rates : machine.weeks) {
      std::string text;
      for (int rate : rates) text += SpeedRun(rate);
      std::ofstream(files[machine.instance], std::ios::binary) << text;
      CommandResult prom = RunReport("prom " + ShellQuote(files[machine.instance]));
      ASSERT_EQ(prom.exitCode, 0) << prom.err;
      for (const std::string& line : SplitLines(prom.out)) {
        if (line.rfind("marnoscope_rate_", 0) != 0) continue;
        size_t close = line.rfind("} ");
        ASSERT_NE(close, std::string::npos) << line;
        std::string series = line.substr(0, close) + ",instance=\"" + machine.instance + "\",job=\"node\"}";
        std::string value = line.substr(close + 2);
        ASSERT_EQ(value.find_first_not_of("0123456789."), std::string::npos) << line;
        values[series] += value + "+0x" + std::to_string(kHoursPerWeek - 1) + " ";
      }
    }
  }
  ASSERT_NE(values.size(), 0u);
  size_t seqBigWait = 0;
  for (const auto& [series, v] : values) seqBigWait += series.find("figure=\"IO.SeqBigWait\"") != std::string::npos;
  ASSERT_EQ(seqBigWait, 2u * (3 + 1 + 1));  // each run's figure and its median

  auto alert = [&](const std::string& instance, const char* share) {
    std::ostringstream out;
    out << "          - exp_labels:\n"
        << "              severity: warning\n"
        << "              figure: IO.SeqBigWait\n"
        << "              instance: \"" << instance << "\"\n"
        << "              job: node\n"
        << "              run: \"" << files[instance] << "\"\n"
        << "            exp_annotations:\n"
        << "              summary: \"Sequential reads on " << instance << " slow two weeks running\"\n"
        << "              description: \"IO.SeqBigWait of " << files[instance] << " on " << instance << " reads at "
        << share << " of its median over four weeks, and was below 80% of it a week ago too. Look at the "
        << "disk's health (smartctl -a) and at what else used it while the suite ran.\"\n";
    return out.str();
  };
  auto at = [](int week, int hours) { return std::to_string(week * kHoursPerWeek + hours) + "h"; };

  std::ostringstream test;
  test << "rule_files:\n  - " << kRules << "\nevaluation_interval: 1h\ntests:\n  - interval: 1h\n    input_series:\n";
  for (const auto& [series, v] : values) test << "      - series: '" << series << "'\n        values: '" << v << "'\n";
  test << "    promql_expr_test:\n"
       << "      - expr: marnoscope:seq_read_rate_bytes_per_second:median\n"
       << "        eval_time: " << at(2, 5) << "\n        exp_samples:\n";
  for (const Machine& machine : machines)
    test << "          - labels: 'marnoscope:seq_read_rate_bytes_per_second:median{figure=\"IO.SeqBigWait\",instance=\""
         << machine.instance << "\",job=\"node\",run=\"" << files[machine.instance] << "\"}'\n"
         << "            value: " << 1000 * 1048576 << "\n";
  test << "    alert_rule_test:\n";
  // Quiet weeks; the first slow week; the second, while the alert waits out
  // its "for"; then it fires, for the one machine; the week after, it is over.
  for (const std::string& time : {at(6, 100), at(7, 3), at(7, 150), at(8, 1)})
    test << "      - eval_time: " << time << "\n        alertname: MarnoscopeSequentialReadsSlow\n        exp_alerts: []\n";
  for (const std::string& time : {at(8, 3), at(8, 160)})
    test << "      - eval_time: " << time << "\n        alertname: MarnoscopeSequentialReadsSlow\n        exp_alerts:\n"
         << alert("a:9100", "70%");
  test << "      - eval_time: " << at(9, 3) << "\n        alertname: MarnoscopeSequentialReadsSlow\n        exp_alerts: []\n";
  std::ofstream("rules_test.yml") << test.str();

  CommandResult run = RunShell("promtool test rules rules_test.yml");
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("SUCCESS"), std::string::npos) << run.out << run.err;
}


// The peer rules on a fleet: machines of four kinds, each with its machine
// record, running the lines of a real speed run with seeded noise; two
// days of their scrapes as marnoscope-report prom --machine writes them,
// over which the week's runs replace last week's.
namespace {

constexpr int kFleetHours = 48;
constexpr int kRunsLand = 24;   // the hour of this week's runs (one machine in two an hour later)
constexpr int kLeastPeers = 8;  // the rules' least group for a share of the peers' median

nlohmann::json Processor(const char* brand, const char* vendor, int family, int model, int stepping, int threads,
                         const nlohmann::json& hypervisor) {
  return {{"brand", brand},     {"vendor", vendor},   {"family", family},   {"model", model},
          {"stepping", stepping}, {"microcode", "0x2b"}, {"logical_processors", threads},
          {"sockets", 1},         {"base_mhz", 2000},   {"max_mhz", 3500},    {"hypervisor", hypervisor}};
}

nlohmann::json Memory(int64_t totalBytes, int modules, int64_t moduleBytes, const char* type,
                      const nlohmann::json& speedMts) {
  nlohmann::json list = nlohmann::json::array();
  for (int i = 0; i < modules; ++i) list.push_back({{"size_bytes", moduleBytes}, {"type", type}, {"speed_mts", speedMts}});
  return {{"total_bytes", totalBytes}, {"numa_nodes", 1}, {"modules", list}};
}

nlohmann::json Volume(const char* device, const char* model, int64_t sizeBytes, bool rotational,
                      const char* fileSystem) {
  return {{"device", device}, {"model", model}, {"size_bytes", sizeBytes}, {"rotational", rotational},
          {"file_system", fileSystem}};
}

// A kind of machine: what its record says, and how fast it runs the real
// run's lines (a time multiplied by it).
struct Kind {
  const char* name;  // its hosts are name-01, name-02, ...
  int machines;
  int slowed;  // the host that slows down in this week's run (0: none)
  Slowdown speed, slowedBy;
  nlohmann::json processor, memory, volume;
};

// A series as a scrape serves it: promtool's text of it, its family and
// figure, its value as printed and as a number.
struct Sample {
  std::string series, family, figure, text;
  double value;
};

struct FleetMachine {
  std::string instance;
  std::map<std::string, std::string> info;  // the labels of its marnoscope_machine_info
  int lands;                                // the hour its run of this week lands
  std::vector<Sample> runs[2];              // its scrape with last week's run and with this week's
  const std::vector<Sample>& At(int hour) const { return runs[hour >= lands]; }
};

// The families of the peer rules: the figures they take and the labels of
// machine_info that make a machine's peers.
struct Covered {
  const char* family;
  const char* quantity;  // the label of its share of the peers' median
  const char* figures;   // the figure names' beginning
  std::vector<std::string> peers;
};

const std::vector<std::string> kCpuPeers = {"processor", "processor_signature", "hypervisor"};
const std::vector<std::string> kMemoryPeers = {"processor", "processor_signature", "hypervisor", "memory_bytes",
                                               "memory_modules"};
const Covered kCovered[] = {
    {"marnoscope_cpu_blocks_per_second", "blocks_per_second", "CPU.", kCpuPeers},
    {"marnoscope_memory_bandwidth_bytes_per_second", "bandwidth", "MEM.", kMemoryPeers},
    {"marnoscope_memory_worker_bandwidth_bytes_per_second", "worker_bandwidth", "MEM.", kMemoryPeers},
    {"marnoscope_rate_bytes_per_second", "rate", "IO.", {"volume_model", "volume_bytes", "hypervisor"}},
    {"marnoscope_file_operations_per_second", "operations_per_second", "FILE.",
     {"volume_model", "file_system", "hypervisor"}},
};

// The labels of a series' text, unescaped.
std::map<std::string, std::string> Labels(const std::string& series) {
  std::map<std::string, std::string> labels;
  for (size_t at = series.find('{') + 1; at < series.size() && series[at] != '}';) {
    size_t eq = series.find("=\"", at);
    std::string name = series.substr(at, eq - at), value;
    for (at = eq + 2; series[at] != '"'; ++at) {
      if (series[at] == '\\') ++at;
      value += series[at];
    }
    labels[name] = value;
    at += series[at + 1] == ',' ? 2 : 1;
  }
  return labels;
}

// A string in PromQL's and YAML's double quotes.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) out += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
  return out + "\"";
}

std::string SeriesText(const std::string& name, const std::map<std::string, std::string>& labels) {
  std::string text = name + "{";
  for (const auto& [label, value] : labels) text += (text.back() == '{' ? "" : ",") + label + "=" + Quoted(value);
  return text + "}";
}

std::string Exact(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

// PromQL's quantile(0.5, ...): the two middle values weighted as it weighs
// them, so that the result agrees to the last bit.
double PromMedian(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  double rank = 0.5 * double(values.size() - 1);
  size_t lower = size_t(std::floor(rank)), upper = std::min(values.size() - 1, lower + 1);
  double weight = rank - std::floor(rank);
  return values[lower] * (1 - weight) + values[upper] * weight;
}

// A machine's figures of `covered` at `hour`: each the median over its
// repetitions.
std::map<std::string, double> OwnFigures(const FleetMachine& machine, const Covered& covered, int hour) {
  std::map<std::string, std::vector<double>> values;
  for (const Sample& s : machine.At(hour))
    if (s.family == covered.family && s.figure.rfind(covered.figures, 0) == 0) values[s.figure].push_back(s.value);
  std::map<std::string, double> figures;
  for (const auto& [figure, v] : values) figures[figure] = PromMedian(v);
  return figures;
}

// The labels that make `machine`'s peers for `covered`; those its record
// left empty are no labels, as in Prometheus.
std::map<std::string, std::string> PeerLabels(const FleetMachine& machine, const Covered& covered) {
  std::map<std::string, std::string> labels;
  for (const std::string& name : covered.peers)
    if (!machine.info.at(name).empty()) labels[name] = machine.info.at(name);
  return labels;
}

struct Peers {
  int machines = 0;
  std::map<std::string, std::vector<double>> figures;  // by figure, each machine's
};

// The peer groups of `covered` at `hour`, by their labels.
std::map<std::map<std::string, std::string>, Peers> PeerGroups(const std::vector<FleetMachine>& fleet,
                                                               const Covered& covered, int hour) {
  std::map<std::map<std::string, std::string>, Peers> groups;
  for (const FleetMachine& machine : fleet) {
    Peers& group = groups[PeerLabels(machine, covered)];
    ++group.machines;
    for (const auto& [figure, value] : OwnFigures(machine, covered, hour)) group.figures[figure].push_back(value);
  }
  return groups;
}

}  // namespace

TEST_F(PrometheusRulesTest, AMachineBelowItsPeersAlertsForItsFiguresAndNoOtherMachineEverDoes) {
  MARNOSCOPE_SKIP_WITHOUT(RunShell("command -v promtool").exitCode == 0, "needs promtool (Debian prometheus)");
  SKIP_WITHOUT_JSONSCHEMA();
  const char* gold = "Intel(R) Xeon(R) Gold 6338 CPU @ 2.00GHz";
  const int64_t gib = int64_t(1) << 30;
  // "gold" and "vm" differ in their CPU labels by the hypervisor alone,
  // "gold" and "epyc" in their volume by its size and file system. A
  // "gold" machine's memory slows to 70% and its volume to 86%, in a group
  // of the least machines the rules take; a "w5" machine's memory to 70%,
  // in a group of one fewer.
  const Slowdown memoryAndVolume = {1, 1, 1 / 0.7, 1 / 0.86}, memory = {1, 1, 1 / 0.7, 1};
  const std::vector<Kind> kinds = {
      {"gold", kLeastPeers, 4, {1, 1, 1, 1}, memoryAndVolume, Processor(gold, "GenuineIntel", 6, 106, 6, 64, nullptr),
       Memory(270029221888, 16, 16 * gib, "DDR4", 3200),
       Volume("/dev/nvme0n1p2", "SAMSUNG MZQL21T9HCJR-00A07", 1919850725376, false, "ext4")},
      {"epyc", 24, 0, {0.8, 0.9, 0.85, 1}, {},
       Processor("AMD EPYC 7443P 24-Core Processor", "AuthenticAMD", 25, 1, 1, 48, nullptr),
       Memory(135090053120, 8, 16 * gib, "DDR4", 3200),
       Volume("/dev/nvme0n1p3", "SAMSUNG MZQL21T9HCJR-00A07", 1795296673792, false, "xfs")},
      {"vm", 18, 0, {1.1, 1.3, 1.2, 1.8}, {}, Processor(gold, "GenuineIntel", 6, 106, 6, 8, "KVMKVMKVM"),
       Memory(33654874112, 1, 32 * gib, "RAM", nullptr),
       Volume("/dev/sda1", "QEMU HARDDISK", 107372085248, true, "ext4")},
      {"w5", kLeastPeers - 1, 3, {0.7, 0.8, 0.6, 0.9}, memory,
       Processor("Intel(R) Xeon(R) w5-3435X", "GenuineIntel", 6, 143, 8, 32, nullptr),
       Memory(135014731776, 4, 32 * gib, "DDR5", 4800),
       Volume("/dev/nvme0n1p2", "KIOXIA KCD8XPUG1T92", 1919850725376, false, "ext4")},
  };
  const std::vector<std::string> lines =
      SplitLines(ReadWholeFile(std::string(MARNOSCOPE_SOURCE_DIR) + "/docs/compare-runs/linux-1.txt"));
  Noise repetitions(41, 0.02), levels(42, 0.02);

  std::vector<FleetMachine> fleet;
  std::vector<size_t> slowed;
  for (const Kind& kind : kinds) {
    for (int host = 1; host <= kind.machines; ++host) {
      char name[32];
      std::snprintf(name, sizeof name, "%s-%02d", kind.name, host);
      FleetMachine machine{std::string(name) + ":9100", {}, kRunsLand + int(fleet.size() % 2), {}};
      if (host == kind.slowed) slowed.push_back(fleet.size());
      const std::string dir = dir_ + "/" + name;
      ASSERT_EQ(RunShell("mkdir " + ShellQuote(dir)).exitCode, 0);
      nlohmann::json record = {
          {"schema", "marnoscope-machine/1"},
          {"host_name", name},
          {"os", {{"name", "Debian GNU/Linux 12 (bookworm)"}, {"kernel", "Linux 6.1.0-18-amd64"}}},
          {"processor", kind.processor},
          {"memory", kind.memory},
          {"volume", kind.volume},
          {"firmware", {{"vendor", "American Megatrends International, LLC."}, {"version", "2.1"}, {"date", "03/15/2023"}}}};
      std::ofstream(dir + "/machine.json") << record.dump(2) << "\n";
      if (host == 1) {
        ASSERT_EQ(MachineRecordProblems(dir + "/machine.json"), "") << kind.name;
      }
      for (int run = 0; run < 2; ++run) {
        Slowdown speed = kind.speed;
        if (host == kind.slowed && run == 1)
          speed = {speed.cpu * kind.slowedBy.cpu, speed.file * kind.slowedBy.file,
                   speed.memory * kind.slowedBy.memory, speed.io * kind.slowedBy.io};
        std::ofstream(dir + "/speed.txt") << NoisyRun(lines, repetitions, speed, &levels);
        CommandResult prom = RunShell("cd " + ShellQuote(dir) + " && " + ShellQuote(MARNOSCOPE_REPORT) +
                                      " prom --machine machine.json speed.txt");
        ASSERT_EQ(prom.exitCode, 0) << prom.err;
        for (const std::string& line : SplitLines(prom.out)) {
          if (line.empty() || line[0] == '#') continue;
          size_t close = line.rfind("} ");
          ASSERT_NE(close, std::string::npos) << line;
          ASSERT_EQ(line.find('\''), std::string::npos) << line;  // promtool's series go in single quotes
          Sample s{line.substr(0, close) + ",instance=\"" + machine.instance + "\",job=\"node\"}",
                   line.substr(0, line.find('{')), "", line.substr(close + 2), 0};
          s.figure = Labels(s.series)["figure"];
          s.value = std::stod(s.text);
          if (s.family == "marnoscope_machine_info") machine.info = Labels(s.series);
          machine.runs[run].push_back(s);
        }
      }
      ASSERT_EQ(machine.info["host_name"], name);
      ASSERT_EQ(machine.runs[1].size(), machine.runs[0].size()) << name;
      fleet.push_back(machine);
    }
  }
  ASSERT_GE(fleet.size(), 50u);
  ASSERT_EQ(slowed.size(), 2u);
  const FleetMachine& slow = fleet[slowed[0]];  // the one whose alerts fire
  // It runs an hour after half of the fleet: within that hour the peers'
  // median mixes both weeks.
  ASSERT_EQ(slow.lands, kRunsLand + 1);

  std::ostringstream test;
  test << "rule_files:\n  - " << kRules << "\nevaluation_interval: 1h\ntests:\n  - interval: 1h\n    input_series:\n";
  for (const FleetMachine& machine : fleet)
    for (size_t i = 0; i < machine.runs[0].size(); ++i) {
      const Sample &last = machine.runs[0][i], &latest = machine.runs[1][i];
      ASSERT_EQ(latest.series, last.series);
      test << "      - series: '" << last.series << "'\n        values: '" << last.text << "+0x"
           << machine.lands - 1 << " " << latest.text << "+0x" << kFleetHours - machine.lands - 1 << "'\n";
    }

  // Each group's median of every figure, in the hour that mixes both
  // weeks and after it, and how many shares of the peers' median there
  // are: one for each figure of each machine in a group of kLeastPeers or
  // more.
  test << "    promql_expr_test:\n";
  for (int hour : {kRunsLand, kFleetHours - 1}) {
    std::map<std::string, size_t> shares;
    for (const Covered& covered : kCovered) {
      test << "      - expr: 'peers:" << covered.family << ":median'\n        eval_time: " << hour
           << "h\n        exp_samples:\n";
      std::map<std::map<std::string, std::string>, Peers> groups = PeerGroups(fleet, covered, hour);
      ASSERT_EQ(groups.size(), kinds.size()) << covered.family;
      for (const auto& [labels, group] : groups) {
        ASSERT_NE(group.figures.size(), 0u) << covered.family;
        for (const auto& [figure, values] : group.figures) {
          std::map<std::string, std::string> series = labels;
          series["figure"] = figure;
          test << "          - labels: '" << SeriesText(std::string("peers:") + covered.family + ":median", series)
               << "'\n            value: " << Exact(PromMedian(values)) << "\n";
          if (group.machines >= kLeastPeers) shares[covered.quantity] += values.size();
        }
      }
    }
    test << "      - expr: 'count by (quantity) (instance:marnoscope_figure_per_peers:ratio)'\n        eval_time: "
         << hour << "h\n        exp_samples:\n";
    for (const auto& [quantity, count] : shares)
      test << "          - labels: '{quantity=\"" << quantity << "\"}'\n            value: " << count << "\n";
  }

  // The alerts at `hour`: one for each memory figure of the slowed
  // machine; none for its volume's.
  auto alerts = [&](int hour) {
    std::ostringstream out;
    for (const Covered& covered : kCovered) {
      Peers group = PeerGroups(fleet, covered, hour).at(PeerLabels(slow, covered));
      for (const auto& [figure, value] : OwnFigures(slow, covered, hour)) {
        double share = value / PromMedian(group.figures.at(figure));
        if (covered.peers != kMemoryPeers) {
          EXPECT_GT(share, 0.8) << figure << " at " << hour << "h: the noise of the fleet makes it an alert";
          continue;
        }
        EXPECT_LT(share, 0.8) << figure << " at " << hour << "h: the noise of the fleet hides the slowdown";
        char percent[32];
        std::snprintf(percent, sizeof percent, "%.4g%%", share * 100);
        std::map<std::string, std::string> labels = PeerLabels(slow, covered);
        labels.insert({{"severity", "warning"}, {"quantity", covered.quantity}, {"figure", figure},
                       {"instance", slow.instance}, {"job", "node"}, {"run", "speed.txt"}});
        out << "          - exp_labels:\n";
        for (const auto& [label, text] : labels) out << "              " << label << ": " << Quoted(text) << "\n";
        out << "            exp_annotations:\n"
            << "              summary: " << Quoted(figure + " on " + slow.instance + " slower than its peers") << "\n"
            << "              description: "
            << Quoted(std::string("The ") + covered.quantity + " of " + figure + " on " + slow.instance + " is " +
                      percent +
                      " of the median of its peers, the machines with its processor, memory, volume or file system "
                      "(the labels of this alert) under the same hypervisor. Compare its machine record with theirs "
                      "(firmware, memory modules, the volume's health) and look at what else ran while the suite did.")
            << "\n";
      }
    }
    return out.str();
  };
  // Quiet before the slowdown and in the hour when half of the fleet has
  // run; quiet while the alert waits out its "for" of two hours; then it
  // fires, for the slowed machine's figures only.
  const struct {
    int hour;
    bool fires;
  } times[] = {{1, false},             {kRunsLand - 1, false},   {kRunsLand, false},    {slow.lands, false},
               {slow.lands + 1, false}, {slow.lands + 2, true},  {kFleetHours - 1, true}};
  test << "    alert_rule_test:\n";
  for (const auto& t : times)
    test << "      - eval_time: " << t.hour << "h\n        alertname: MarnoscopeSlowerThanPeers\n        exp_alerts:"
         << (t.fires ? "\n" + alerts(t.hour) : std::string(" []\n"));
  std::ofstream("rules_test.yml") << test.str();

  CommandResult run = RunShell("promtool test rules rules_test.yml");
  EXPECT_EQ(run.exitCode, 0) << run.out.substr(0, 20000) << run.err.substr(0, 20000);
  EXPECT_NE(run.out.find("SUCCESS"), std::string::npos) << run.out.substr(0, 2000) << run.err.substr(0, 2000);
}

// The example alerting rules of packaging/prometheus under promtool, on
// series as the weekly timer leaves them: each week's result file converted
// by marnoscope-report prom, its samples served unchanged until the next
// week's run, with the labels a scrape of node_exporter adds.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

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

// marnoscope-report history over machine folders of runs made from real
// ones: a step with a new kernel found between its runs with the kernel
// beside it, and the same history from the folder's JSON Lines; a run at
// half speed that is no change; a fleet's roll-out found as one event with
// its field named; the document its schema holds, Prometheus series that
// promtool takes, a page that headless Chromium shows; and the bad input
// it refuses with one line each, writing nothing.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>

#include "support/browser.h"
#include "support/noisy_runs.h"
#include "support/report_checks.h"
#include "support/test_support.h"

namespace {

// The weeks of a year from Monday 4 January 2027, as run file stamps.
std::string WeekStamp(int week) {
  static const char* const kDays[] = {"0104", "0111", "0118", "0125", "0201", "0208", "0215", "0222", "0301",
                                      "0308", "0315", "0322", "0329", "0405", "0412", "0419", "0426", "0503",
                                      "0510", "0517", "0524", "0531", "0607", "0614", "0621", "0628"};
  return std::string("2027") + kDays[week] + "-030000";
}

class HistoryTest : public TempDirTest {
 public:
  // A record of this machine with `kernel`, as the host writes it.
  std::string Record(const std::string& host, const std::string& kernel) {
    if (record_.is_null()) {
      CommandResult r = RunHost("machine -o " + ShellQuote(dir_ + "/record.json"));
      EXPECT_EQ(r.exitCode, 0) << r.err;
      record_ = nlohmann::json::parse(std::ifstream(dir_ + "/record.json"));
    }
    nlohmann::json record = record_;
    record["host_name"] = host;
    record["os"]["kernel"] = kernel;
    return record.dump(2) + "\n";
  }
  // A machine's folder of `weeks` weekly runs made from a real run with
  // noise, each run's subsystems slowed by slowdown(week); its kernel
  // another from week `newKernel` on (none: never).
  void MakeMachine(const std::string& folder, const std::string& host, int weeks, Noise& noise,
                   const std::function<Slowdown(int)>& slowdown, int newKernel = -1) {
    ASSERT_EQ(RunShell("mkdir -p " + ShellQuote(folder)).exitCode, 0);
    std::ofstream(folder + "/machine.json") << Record(host, "Linux 6.1.0-18-amd64");
    if (newKernel >= 0)
      std::ofstream(folder + "/machine-" + WeekStamp(newKernel) + ".json") << Record(host, "Linux 6.1.0-21-amd64");
    const std::vector<std::string> lines =
        SplitLines(ReadWholeFile(std::string(MARNOSCOPE_SOURCE_DIR) + "/docs/compare-runs/linux-1.txt"));
    Noise level(noise.Factor() * 1e6);
    for (int w = 0; w < weeks; ++w)
      std::ofstream(folder + "/speed-" + WeekStamp(w) + "-1.txt") << NoisyRun(lines, noise, slowdown(w), &level);
  }
  nlohmann::json record_;
};

Slowdown Steady(int) { return {}; }

}  // namespace

// Memory 20% slower from week 12, when the kernel changed; week 5 at half
// speed in every subsystem. One change, memory's, between weeks 11 and 12,
// with the kernel beside it; the week at half speed is set aside in every
// subsystem, and no change; the folder and its JSON Lines give one history.
TEST_F(HistoryTest, AStepWithANewKernelIsFoundBetweenItsRunsAndTheHalfSpeedRunIsNone) {
  SKIP_WITHOUT_JSONSCHEMA();
  Noise noise(35, 0.02);
  MakeMachine(dir_ + "/runs", "host-a", 24, noise, [](int week) {
    Slowdown s;
    if (week >= 12) s.memory = 1.25;
    if (week == 5) s = {2, 2, 2, 2};
    return s;
  }, 12);
  CommandResult json = RunReport("history --json -o history.json runs");
  ASSERT_EQ(json.exitCode, 0) << json.err;
  EXPECT_EQ(json.err, "");
  CommandResult valid = RunShell("/usr/bin/python3 -c 'import json, sys, jsonschema; "
                                 "jsonschema.validate(json.load(open(sys.argv[2])), json.load(open(sys.argv[1])))' " +
                                 ShellQuote(std::string(MARNOSCOPE_SOURCE_DIR) + "/docs/marnoscope-history-1.schema.json") +
                                 " history.json 2>&1");
  EXPECT_EQ(valid.exitCode, 0) << valid.out;
  nlohmann::json doc = nlohmann::json::parse(ReadWholeFile("history.json"));
  ASSERT_EQ(doc["changes"].size(), 1u) << doc["changes"].dump(1);
  const nlohmann::json& change = doc["changes"][0];
  EXPECT_EQ(change["subsystem"], "memory");
  EXPECT_EQ(change["direction"], "slower");
  EXPECT_EQ(change["last_before"]["source"], "runs/speed-" + WeekStamp(11) + "-1.txt");
  EXPECT_EQ(change["first_after"]["source"], "runs/speed-" + WeekStamp(12) + "-1.txt");
  EXPECT_NEAR(change["ratio"].get<double>(), 0.8, 0.03);
  EXPECT_LE(change["interval"]["low"].get<double>(), change["ratio"].get<double>());
  EXPECT_GE(change["interval"]["high"].get<double>(), change["ratio"].get<double>());
  EXPECT_EQ(change["record"], nlohmann::json::parse(
                                  R"([{"field": "kernel", "before": "Linux 6.1.0-18-amd64", "after": "Linux 6.1.0-21-amd64"}])"));
  const nlohmann::json& machine = doc["machines"][0];
  EXPECT_EQ(machine["states"].size(), 2u);
  EXPECT_EQ(machine["states"][1]["since"], "2027-03-29T03:00:00Z");
  for (const auto& s : machine["series"]) {
    EXPECT_EQ(s["verdict"], s["subsystem"] == "memory" ? "changed" : "steady");
    EXPECT_EQ(s["set_aside"], nlohmann::json::array({5})) << s["subsystem"];  // the run at half speed
  }

  CommandResult text = RunReport("history runs");
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find("  host-a, memory: slower by "), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("    between runs/speed-20270322-030000-1.txt (2027-03-22) and runs/speed-20270329-030000-1.txt "
                          "(2027-03-29); 11 runs before, 12 after\n    kernel Linux 6.1.0-18-amd64 -> Linux 6.1.0-21-amd64\n"),
            std::string::npos)
      << text.out;

  // The folder's JSON Lines carry each run's record then and when it was
  // made: the same history.
  CommandResult lines = RunReport("jsonl -o runs.jsonl runs/");
  ASSERT_EQ(lines.exitCode, 0) << lines.err;
  CommandResult fromLines = RunReport("history --json runs.jsonl");
  ASSERT_EQ(fromLines.exitCode, 0) << fromLines.err;
  nlohmann::json again = nlohmann::json::parse(fromLines.out);
  ASSERT_EQ(again["changes"].size(), 1u);
  EXPECT_EQ(again["changes"][0]["ratio"], change["ratio"]);
  EXPECT_EQ(again["changes"][0]["record"], change["record"]);
  EXPECT_EQ(again["changes"][0]["first_after"]["set_start"], change["first_after"]["set_start"]);
}

// Twelve machines of one kind with 26 weekly runs; on four of them a new
// microcode in week 13 makes the CPU 25% slower, on one other the same
// microcode does nothing, and one machine's file churn is 30% slower
// from week 13 with nothing in its record. One event: the four, the
// microcode named; the file step alone, with nothing in the record; the
// forms: promtool takes the series, the page opens in Chromium, asks for
// nothing, and shows its charts.
TEST_F(HistoryTest, ARollOutIsOneEventWithItsFieldAndTheFormsHoldIt) {
  std::string why;
  MARNOSCOPE_SKIP_WITHOUT(HaveChromium(&why), why);
  MARNOSCOPE_SKIP_WITHOUT(RunShell("command -v promtool").exitCode == 0, "needs promtool (Debian prometheus)");
  Noise noise(36, 0.02);
  for (int m = 0; m < 12; ++m) {
    const std::string folder = dir_ + "/fleet/m" + std::to_string(m), host = "m" + std::to_string(m);
    MakeMachine(folder, host, 26, noise, [m](int week) {
      Slowdown s;
      if (m < 4 && week >= 13) s.cpu = 1.25;
      if (m == 6 && week >= 13) s.file = 1.3;
      return s;
    });
    if (m < 5) {
      nlohmann::json later = nlohmann::json::parse(Record(host, "Linux 6.1.0-18-amd64"));
      later["processor"]["microcode"] = "0xa0011d3";
      std::ofstream(folder + "/machine-" + WeekStamp(13) + ".json") << later.dump(2);
    }
  }
  CommandResult json = RunReport("history --json -o history.json fleet");
  ASSERT_EQ(json.exitCode, 0) << json.err;
  nlohmann::json doc = nlohmann::json::parse(ReadWholeFile("history.json"));
  ASSERT_EQ(doc["events"].size(), 1u) << doc["events"].dump(1);
  const nlohmann::json& event = doc["events"][0];
  EXPECT_EQ(event["subsystem"], "cpu");
  EXPECT_EQ(event["direction"], "slower");
  EXPECT_EQ(event["machines"], nlohmann::json::parse(R"(["m0", "m1", "m2", "m3"])"));
  EXPECT_EQ(event["group_machines"], 12);
  ASSERT_GE(event["fields"].size(), 1u);
  EXPECT_EQ(event["fields"][0]["field"], "microcode");
  EXPECT_EQ(event["fields"][0]["after"], "0xa0011d3");
  EXPECT_EQ(event["fields"][0]["changed"], 4);
  EXPECT_EQ(event["fields"][0]["others"], 8);
  EXPECT_EQ(event["fields"][0]["others_changed"], 1);
  size_t fileChanges = 0;
  for (const auto& c : doc["changes"]) {
    if (c["subsystem"] == "file") {
      ++fileChanges;
      EXPECT_EQ(c["machine"], "m6");
      EXPECT_EQ(c["record"], nlohmann::json::array());
    } else {
      EXPECT_EQ(c["subsystem"], "cpu");
    }
  }
  EXPECT_EQ(fileChanges, 1u);

  CommandResult text = RunReport("history fleet");
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find("Events, the most machines first:\n  event 1, cpu: hypervisor="), std::string::npos) << text.out;
  EXPECT_NE(text.out.find(": 4 of 12 machines slower by "), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("    microcode "), std::string::npos) << text.out;
  EXPECT_NE(text.out.find(" -> 0xa0011d3 on 4 of the 4, and on 1 of the 8 others, p adjusted "), std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("  m6, file: slower by "), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("    nothing in the record changed\n"), std::string::npos) << text.out;

  CommandResult prom = RunReport("history --prom -o history.prom fleet");
  ASSERT_EQ(prom.exitCode, 0) << prom.err;
  CommandResult check = RunShell("promtool check metrics < history.prom");
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
  EXPECT_NE(ReadWholeFile("history.prom").find("marnoscope_history_event_machines{group="), std::string::npos);

  CommandResult html = RunReport("history --html -o page.html fleet");
  ASSERT_EQ(html.exitCode, 0) << html.err;
  CommandResult browser = Screenshot("page.html", "shot.png", "net.json");
  ASSERT_EQ(browser.exitCode, 0) << browser.err;
  CommandResult page = RunShell("/usr/bin/python3 " +
                                ShellQuote(std::string(MARNOSCOPE_SOURCE_DIR) + "/tests/support/check_page.py") +
                                " --least 100 page.html shot.png net.json");
  EXPECT_EQ(page.exitCode, 0) << page.out << page.err;
  const std::string shown = ReadWholeFile("page.html");
  // The event's chart, then each changed series' (the fleet has more
  // machines than every series gets a chart for).
  EXPECT_NE(shown.find("<figure class=\"chart\" id=\"event-0\">"), std::string::npos);
  EXPECT_EQ(std::count_if(doc["machines"].begin(), doc["machines"].end(),
                          [](const nlohmann::json& m) {
                            return std::any_of(m["series"].begin(), m["series"].end(),
                                               [](const nlohmann::json& s) { return s["verdict"] == "changed"; });
                          }),
            5);
}

// Each bad input: one line on standard error that names it, status 2,
// nothing on standard output and no -o file.
TEST_F(HistoryTest, EachBadInputIsOneClearLineAndWritesNothing) {
  Noise noise(37, 0.02);
  struct Case {
    const char* what;
    std::function<std::string(HistoryTest&, const std::string&)> make;  // the input to read
    const char* says;
  };
  const Case cases[] = {
      {"a run file whose name does not give its order",
       [&noise](HistoryTest& t, const std::string& f) {
         t.MakeMachine(f, "a", 10, noise, Steady);
         EXPECT_EQ(RunShell("cp " + ShellQuote(f + "/speed-" + WeekStamp(0) + "-1.txt") + " " + ShellQuote(f + "/monday.txt")).exitCode, 0);
         return f;
       },
       "/monday.txt: its name does not say when it was made (COMMAND-YYYYMMDD-HHMMSS-N.txt)"},
      {"two runs with one stamp",
       [&noise](HistoryTest& t, const std::string& f) {
         t.MakeMachine(f, "a", 10, noise, Steady);
         EXPECT_EQ(RunReport("jsonl -o " + ShellQuote(f + ".jsonl") + " " + ShellQuote(f + "/")).exitCode, 0);
         // Its rows twice over: each run's start and number twice.
         EXPECT_EQ(RunShell("cat " + ShellQuote(f + ".jsonl") + " " + ShellQuote(f + ".jsonl") + " > " + ShellQuote(f + "-twice.jsonl")).exitCode, 0);
         return f + "-twice.jsonl";
       },
       "and number in its set (1), so their order cannot be told"},
      {"a record that names another machine mid-folder",
       [&noise](HistoryTest& t, const std::string& f) {
         t.MakeMachine(f, "a", 10, noise, Steady);
         std::ofstream(f + "/machine-" + WeekStamp(4) + ".json") << t.Record("b", "Linux 6.1.0-18-amd64");
         return f;
       },
       ".json is the record of another machine (b) than machine.json (a)"},
      {"a record of another schema",
       [&noise](HistoryTest& t, const std::string& f) {
         t.MakeMachine(f, "a", 10, noise, Steady);
         std::ofstream(f + "/machine-" + WeekStamp(4) + ".json") << "{\"schema\": \"marnoscope-result/1\"}";
         return f;
       },
       "-030000.json: not a machine record (marnoscope-machine/1)"},
      {"a record that cannot be read",
       [&noise](HistoryTest& t, const std::string& f) {
         t.MakeMachine(f, "a", 10, noise, Steady);
         EXPECT_EQ(mkdir((f + "/machine-" + WeekStamp(4) + ".json").c_str(), 0755), 0);
         return f;
       },
       "-030000.json: cannot read: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = dir_ + "/" + std::to_string(&c - cases);
    const std::string input = c.make(*this, folder);
    CommandResult r = RunReport("history -o out.txt " + ShellQuote(input));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.err.rfind("marnoscope-report: history: ", 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(FileExists("out.txt"));
  }
}

// The weekly service's unit: each run into the machine's folder, and the
// Prometheus file from the newest run with the folder's latest record,
// written by the unit's own shell line (its paths moved here), renamed into
// place.
TEST_F(HistoryTest, TheWeeklyServiceKeepsEachRunAndHandsOnTheNewestWithItsRecord) {
  const std::string unit =
      ReadWholeFile(std::string(MARNOSCOPE_SOURCE_DIR) + "/packaging/systemd/marnoscope-speed.service");
  EXPECT_NE(unit.find("\nExecStart=/usr/bin/marnoscope speed -o /var/lib/marnoscope/runs/\n"), std::string::npos);
  const size_t at = unit.find("ExecStart=/bin/sh -ec '");
  ASSERT_NE(at, std::string::npos);
  std::string line = unit.substr(at + 23, unit.find("'\n", at) - at - 23);
  // systemd's own expansions: "\<newline>" joins, "$$" is "$".
  for (size_t i; (i = line.find("\\\n")) != std::string::npos;) line.erase(i, 2);
  for (size_t i; (i = line.find("$$")) != std::string::npos;) line.erase(i, 1);
  auto replace = [&line](const std::string& from, const std::string& to) {
    for (size_t i; (i = line.find(from)) != std::string::npos;) line.replace(i, from.size(), to);
  };
  replace("/var/lib/marnoscope/runs/", dir_ + "/runs/");
  replace("/var/lib/prometheus/node-exporter", dir_ + "/textfile");
  replace("marnoscope-report ", ShellQuote(MARNOSCOPE_REPORT) + " ");
  Noise noise(38, 0.02);
  MakeMachine(dir_ + "/runs", "host-a", 10, noise, Steady, 6);
  ASSERT_EQ(mkdir("textfile", 0755), 0);
  CommandResult service = RunShell("sh -ec " + ShellQuote(line));
  ASSERT_EQ(service.exitCode, 0) << service.err << line;
  EXPECT_EQ(RunShell("ls -A textfile").out, "marnoscope.prom\n");  // nothing left beside it
  const std::string prom = ReadWholeFile("textfile/marnoscope.prom");
  CommandResult newest = RunReport("prom --machine " + ShellQuote(dir_ + "/runs/machine-" + WeekStamp(6) + ".json") + " " +
                                   ShellQuote(dir_ + "/runs/speed-" + WeekStamp(9) + "-1.txt"));
  ASSERT_EQ(newest.exitCode, 0) << newest.err;
  EXPECT_TRUE(prom == newest.out) << "the service's file is not the newest run's with the latest record";
  EXPECT_NE(prom.find("kernel=\"Linux 6.1.0-21-amd64\""), std::string::npos) << prom;
  EXPECT_NE(prom.find("run=\"" + dir_ + "/runs/speed-" + WeekStamp(9) + "-1.txt\""), std::string::npos);
}

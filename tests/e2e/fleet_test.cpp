// marnoscope-report fleet over folders of real runs and a real machine
// record: what it reads (folders, folders of folders, JSON Lines), what it
// writes (a document its schema holds, a page that headless Chromium
// shows), and the bad input it refuses with one line each.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "support/browser.h"
#include "support/noisy_runs.h"
#include "support/report_checks.h"
#include "support/test_support.h"

namespace {

class FleetTest : public TempDirTest {
 public:
  // This machine's record, with another host name and, where one is
  // given, another processor.
  void WriteRecord(const std::string& folder, const std::string& host, const std::string& brand = "") {
    if (record_.is_null()) {
      CommandResult r = RunHost("machine -o " + ShellQuote(dir_ + "/record.json"));
      ASSERT_EQ(r.exitCode, 0) << r.err;
      record_ = nlohmann::json::parse(std::ifstream(dir_ + "/record.json"));
    }
    nlohmann::json record = record_;
    record["host_name"] = host;
    if (!brand.empty()) record["processor"]["brand"] = brand;
    ASSERT_EQ(RunShell("mkdir -p " + ShellQuote(folder)).exitCode, 0);
    std::ofstream(folder + "/machine.json") << record.dump(2);
  }
  // A machine's folder: its record and the real speed runs of the source
  // tree, one file each, named as the host names them.
  void MakeMachine(const std::string& folder, const std::string& host) {
    WriteRecord(folder, host);
    for (int i = 1; i <= 3; ++i)
      ASSERT_EQ(RunShell("cp " + ShellQuote(std::string(MARNOSCOPE_SOURCE_DIR) + "/docs/compare-runs/linux-" +
                                            std::to_string(i) + ".txt") +
                         " " + ShellQuote(folder + "/speed-20261225-12000" + std::to_string(i) + "-1.txt"))
                    .exitCode,
                0);
  }
  // A machine's folder whose three runs are those real runs with noise,
  // its subsystems slowed by `slowdown`.
  void MakeNoisyMachine(const std::string& folder, const std::string& host, Noise& noise,
                        const Slowdown& slowdown = {}, const std::string& brand = "") {
    WriteRecord(folder, host, brand);
    for (int i = 1; i <= 3; ++i) {
      std::vector<std::string> lines = SplitLines(
          ReadWholeFile(std::string(MARNOSCOPE_SOURCE_DIR) + "/docs/compare-runs/linux-" + std::to_string(i) + ".txt"));
      std::ofstream(folder + "/speed-20261225-12000" + std::to_string(i) + "-1.txt") << NoisyRun(lines, noise, slowdown);
    }
  }
  nlohmann::json record_;
};

std::string Support(const std::string& name) {
  return ShellQuote(std::string(MARNOSCOPE_SOURCE_DIR) + "/tests/support/" + name);
}

// The ids of the page's charts, in their order.
std::vector<std::string> ChartIds(const std::string& page) {
  std::vector<std::string> ids;
  const std::string start = "<figure class=\"chart\" id=\"";
  for (size_t at = page.find(start); at != std::string::npos; at = page.find(start, at + 1))
    ids.push_back(page.substr(at + start.size(), page.find('"', at + start.size()) - at - start.size()));
  return ids;
}

// What check_page.py measured in each chart: its red pixels and red texts.
struct RedInCharts {
  std::vector<int> pixels;
  std::vector<std::vector<std::string>> texts;
};

RedInCharts RedOf(const std::string& printed) {
  RedInCharts red;
  size_t at = printed.find("red_pixels=");
  size_t texts = printed.find("\nred_texts=");
  if (at == std::string::npos || texts == std::string::npos) return red;
  for (const auto& n : nlohmann::json::parse(printed.substr(at + 11, printed.find(']', at) - at - 10)))
    red.pixels.push_back(n.get<int>());
  red.texts = nlohmann::json::parse(printed.substr(texts + 11)).get<std::vector<std::vector<std::string>>>();
  return red;
}

}  // namespace

// Ten machines of one kind in one folder: read as folders, as the folder of
// them and as JSON Lines, the same verdicts; the document holds to its
// schema and the text ends with one line per group.
TEST_F(FleetTest, FoldersTheirFolderAndJsonLinesGiveOneScreen) {
  SKIP_WITHOUT_JSONSCHEMA();
  std::string folders, lines;
  for (int m = 0; m < 10; ++m) {
    std::string name = "m" + std::to_string(m), folder = dir_ + "/fleet/" + name;
    MakeMachine(folder, name);
    folders += " " + ShellQuote(folder);
    CommandResult jsonl = RunReport("jsonl --machine " + ShellQuote(folder + "/machine.json") + " " + ShellQuote(folder) + "/*.txt >> fleet.jsonl");
    ASSERT_EQ(jsonl.exitCode, 0) << jsonl.err;
  }
  CommandResult whole = RunReport("fleet --json fleet");
  ASSERT_EQ(whole.exitCode, 0) << whole.err;
  EXPECT_EQ(whole.err, "");
  std::ofstream("fleet.json") << whole.out;
  CommandResult valid = RunShell("/usr/bin/python3 -c 'import json, sys, jsonschema; "
                                 "jsonschema.validate(json.load(open(sys.argv[2])), json.load(open(sys.argv[1])))' " +
                                 ShellQuote(std::string(MARNOSCOPE_SOURCE_DIR) + "/docs/marnoscope-fleet-1.schema.json") +
                                 " fleet.json 2>&1");
  EXPECT_EQ(valid.exitCode, 0) << valid.out;
  nlohmann::json doc = nlohmann::json::parse(whole.out);
  ASSERT_EQ(doc["machines"].size(), 10u);
  EXPECT_GT(doc["machines"][0]["figures"].size(), 10u);
  for (const auto& m : doc["machines"])
    for (const auto& f : m["figures"]) EXPECT_EQ(f["verdict"], "same") << m["name"] << " " << f["label"];
  EXPECT_EQ(doc["groups"].size(), 4u);  // one of each subsystem

  auto verdicts = [](const std::string& json) {
    std::string all;
    const nlohmann::json doc = nlohmann::json::parse(json);
    for (const auto& m : doc["machines"])
      for (const auto& f : m["figures"]) all += m["name"].get<std::string>() + f["label"].get<std::string>() + f["verdict"].get<std::string>() + "\n";
    return all;
  };
  CommandResult each = RunReport("fleet --json" + folders);
  CommandResult fromLines = RunReport("fleet --json fleet.jsonl");
  ASSERT_EQ(each.exitCode, 0) << each.err;
  ASSERT_EQ(fromLines.exitCode, 0) << fromLines.err;
  EXPECT_NE(verdicts(whole.out), "");
  EXPECT_EQ(verdicts(each.out), verdicts(whole.out));
  EXPECT_EQ(verdicts(fromLines.out), verdicts(whole.out));

  CommandResult text = RunReport("fleet fleet");
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find("No machine is slower or faster than its peers."), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("\nGroups:\n  0 cpu: hypervisor="), std::string::npos) << text.out;
}

// A file of JSON Lines of many batches (1,200 rows of 400 machines, 30 MB
// and more) is read in pieces on every thread: it screens as on one thread,
// its bad rows are said in order with their lines, and the rest screens as
// the file without them.
TEST_F(FleetTest, ALargeJsonLinesFileScreensAsOnOneThreadWithItsBadRowsSaidInOrder) {
  WriteRecord(dir_ + "/m", "m");
  std::vector<nlohmann::json> runs;
  for (int i = 1; i <= 3; ++i) {
    CommandResult row = RunReport("jsonl --machine " + ShellQuote(dir_ + "/m/machine.json") + " " +
                                  ShellQuote(std::string(MARNOSCOPE_SOURCE_DIR) + "/docs/compare-runs/linux-" +
                                             std::to_string(i) + ".txt"));
    ASSERT_EQ(row.exitCode, 0) << row.err;
    runs.push_back(nlohmann::json::parse(row.out));
  }
  // Lines (counted from 1) where the bad file has a bad row or a blank one.
  const std::map<size_t, std::string> bad = {
      {1, "["}, {12, ""}, {300, "{\"schema\": 5}"}, {301, "not json"}, {777, "[1,"}, {1206, "{}"}};
  std::ofstream clean("clean.jsonl"), withBad("bad.jsonl");
  size_t line = 0;
  auto put = [&](const std::string& row) {
    for (auto at = bad.find(++line); at != bad.end(); at = bad.find(++line)) withBad << at->second << '\n';
    withBad << row << '\n';
    clean << row << '\n';
  };
  for (int m = 0; m < 400; ++m)
    for (nlohmann::json run : runs) {
      run["machine"]["host_name"] = "m" + std::to_string(m);
      const double factor = 1 + 0.004 * double((m * 7 + int(run["run"].get<int>())) % 11 - 5);
      for (auto& median : run["medians"]) median["median"] = median["median"].get<double>() * factor;
      put(run.dump());
    }
  withBad << bad.rbegin()->second << '\n';
  clean.close();
  withBad.close();
  EXPECT_GT(std::stoll(RunShell("stat -c %s clean.jsonl").out), 30ll << 20);

  // The screen with the file each machine came from left out.
  auto WithoutSources = [](const std::string& json) {
    nlohmann::json doc = nlohmann::json::parse(json);
    for (auto& m : doc["machines"]) m.erase("source");
    return doc.dump();
  };
  CommandResult whole = RunReport("fleet --json clean.jsonl");
  ASSERT_EQ(whole.exitCode, 0) << whole.err;
  EXPECT_EQ(nlohmann::json::parse(whole.out)["machines"].size(), 400u);
  const std::string says = "marnoscope-report: fleet: bad.jsonl:1: not JSON\n"
                           "marnoscope-report: fleet: bad.jsonl:300: not a marnoscope-result/1 document\n"
                           "marnoscope-report: fleet: bad.jsonl:301: not JSON\n"
                           "marnoscope-report: fleet: bad.jsonl:777: not JSON\n"
                           "marnoscope-report: fleet: bad.jsonl:1206: not a marnoscope-result/1 document\n";
  for (const char* jobs : {"", "--jobs 1 ", "--jobs 3 "}) {
    SCOPED_TRACE(jobs);
    CommandResult one = RunReport(std::string(jobs) + "fleet --json clean.jsonl");
    EXPECT_EQ(one.exitCode, 0) << one.err;
    EXPECT_TRUE(one.out == whole.out);
    CommandResult lenient = RunReport(std::string(jobs) + "--lenient fleet --json bad.jsonl");
    EXPECT_EQ(lenient.exitCode, 0);
    EXPECT_EQ(lenient.err, says);
    EXPECT_TRUE(WithoutSources(lenient.out) == WithoutSources(whole.out));
    CommandResult strict = RunReport(std::string(jobs) + "fleet bad.jsonl");
    EXPECT_EQ(strict.exitCode, 2);
    EXPECT_EQ(strict.err, says);
    EXPECT_EQ(strict.out, "");
  }
}

// Each bad input: one line on standard error that names it, status 2, and
// nothing on standard output but what a screen of too few peers still
// shows.
TEST_F(FleetTest, EachBadInputIsOneClearLine) {
  struct Case {
    const char* what;
    std::function<void(FleetTest&, const std::string&)> make;
    const char* says;
  };
  const Case cases[] = {
      {"a folder without machine.json",
       [](FleetTest& t, const std::string& f) {
         t.MakeMachine(f + "/a", "a");
         ASSERT_EQ(RunShell("mkdir -p " + ShellQuote(f + "/b") + " && cp " + ShellQuote(f + "/a") + "/*.txt " + ShellQuote(f + "/b")).exitCode, 0);
       },
       "/b: no machine.json"},
      {"a record of another schema",
       [](FleetTest& t, const std::string& f) {
         t.MakeMachine(f + "/a", "a");
         std::ofstream(f + "/a/machine.json") << "{\"schema\": \"marnoscope-result/1\"}";
       },
       "/a/machine.json: "},
      {"two folders claiming one machine",
       [](FleetTest& t, const std::string& f) {
         t.MakeMachine(f + "/a", "same");
         t.MakeMachine(f + "/b", "same");
       },
       "two folders claim one machine: "},
      {"a run file of the wrong kind",
       [](FleetTest& t, const std::string& f) {
         t.MakeMachine(f + "/a", "a");
         ASSERT_EQ(RunShell("cd " + ShellQuote(f + "/a") + " && " + ShellQuote(MARNOSCOPE_HOST) + " cpuid > /dev/null && mv Marnoscope.txt cpuid-20261225-120009-1.txt").exitCode, 0);
       },
       "cpuid-20261225-120009-1.txt: a cpuid run, not a speed or memspeed run"},
      {"a fleet of one group of 3",
       [](FleetTest& t, const std::string& f) {
         for (const char* name : {"a", "b", "c"}) t.MakeMachine(f + "/" + name, name);
       },
       "no group can be screened: 4 of 4 groups have fewer than 8 machines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = dir_ + "/" + std::to_string(&c - cases);
    c.make(*this, folder);
    CommandResult r = RunReport("fleet " + ShellQuote(folder));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.err.rfind("marnoscope-report: fleet: ", 0), 0u) << r.err;
  }
}

// Eleven machines of one kind and one whose memory takes 25% longer, its
// host name hostile; three machines of another processor, too few to
// screen. The page opens in Chromium and asks for nothing; each chart has
// its dots; every dot and interval is where the screen puts it; the slower
// machine is red in its group's chart, and named there; no other chart
// holds red but those of the groups the screen flagged a machine in.
TEST_F(FleetTest, ThePageOpensInChromiumAsksForNothingAndTheSlowerMachineIsRedAndNamedInItsChart) {
  std::string why;
  MARNOSCOPE_SKIP_WITHOUT(HaveChromium(&why), why);
  const std::string hostile = "<script>alert(\"x\")</script> '`touch y`' \"; system(\"touch y\"); \"\nnext line";
  Noise noise(23);
  for (int m = 0; m < 11; ++m) MakeNoisyMachine(dir_ + "/fleet/m" + std::to_string(m), "m" + std::to_string(m), noise);
  MakeNoisyMachine(dir_ + "/fleet/slow", hostile, noise, {1, 1, 1.25, 1});
  for (int m = 0; m < 3; ++m)
    MakeNoisyMachine(dir_ + "/fleet/o" + std::to_string(m), "o" + std::to_string(m), noise, {}, "Other CPU");

  CommandResult html = RunReport("fleet --html -o page.html fleet");
  ASSERT_EQ(html.exitCode, 0) << html.err;
  EXPECT_NE(html.err.find("2 of 6 groups have fewer than 8 machines"), std::string::npos) << html.err;
  CommandResult json = RunReport("fleet --json -o fleet.json fleet");
  ASSERT_EQ(json.exitCode, 0) << json.err;
  nlohmann::json doc = nlohmann::json::parse(ReadWholeFile("fleet.json"));
  // The groups in which the screen flagged a machine; the slower one's
  // memory among them.
  std::set<std::string> flaggedCharts;
  std::string slowChart;
  for (const auto& m : doc["machines"])
    for (const auto& s : m["subsystems"])
      if (s["verdict"] == "slower" || s["verdict"] == "faster") {
        flaggedCharts.insert("group-" + std::to_string(s["group"].get<int>()));
        if (m["name"] == hostile && s["subsystem"] == "memory" && s["verdict"] == "slower")
          slowChart = "group-" + std::to_string(s["group"].get<int>());
      }
  ASSERT_NE(slowChart, "") << "the screen did not find the slower machine";
  EXPECT_FALSE(FileExists("y"));

  CommandResult strips = RunShell("/usr/bin/python3 " + Support("check_strips.py") + " page.html fleet.json");
  EXPECT_EQ(strips.exitCode, 0) << strips.out << strips.err;
  EXPECT_EQ(strips.out.rfind("charts_checked=4 ", 0), 0u) << strips.out;  // the kind of eleven, in each subsystem

  CommandResult browser = Screenshot("page.html", "shot.png", "net.json");
  ASSERT_EQ(browser.exitCode, 0) << browser.err;
  CommandResult check =
      RunShell("/usr/bin/python3 " + Support("check_page.py") + " --least 100 page.html shot.png net.json");
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
  const std::string page = ReadWholeFile("page.html");
  const std::vector<std::string> ids = ChartIds(page);
  RedInCharts red = RedOf(check.out);
  ASSERT_EQ(red.pixels.size(), ids.size()) << check.out;
  ASSERT_EQ(red.texts.size(), ids.size()) << check.out;
  const std::string shown = "<script>alert(\"x\")</script> '`touch y`' \"; system(\"touch y\"); \"?next line";
  for (size_t c = 0; c < ids.size(); ++c) {
    SCOPED_TRACE(ids[c]);
    if (ids[c] == slowChart) {
      EXPECT_GT(red.pixels[c], 100);
      bool named = false;
      for (const std::string& t : red.texts[c])
        named = named || (t.size() > 20 && shown.rfind(t.substr(0, t.size() - 3), 0) == 0);  // cut short with "…"
      EXPECT_TRUE(named) << check.out;
    } else if (!flaggedCharts.count(ids[c])) {
      EXPECT_EQ(red.pixels[c], 0);
      EXPECT_TRUE(red.texts[c].empty());
    }
  }
  // The table names it as text; the page has no script.
  EXPECT_NE(page.find("<td class=\"machine\">&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &#39;`touch y`&#39; "
                      "&quot;; system(&quot;touch y&quot;); &quot;?next line"),
            std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  KeepPageOnFailure({"page.html", "shot.png", "net.json", "fleet.json"}, check.out + check.err + strips.out);
  ASSERT_FALSE(HasFailure());

  // The same measure finds no red where the red is gone.
  std::string blue = page;
  for (const std::string& r : {std::string("rgb(214,39,40)"), std::string("rgb(214,  39,  40)")})
    for (size_t at = blue.find(r); at != std::string::npos; at = blue.find(r, at + 1)) blue.replace(at, r.size(), "rgb(31,119,180)");
  std::ofstream("blue.html") << blue;
  ASSERT_EQ(Screenshot("blue.html", "blue.png", "blue.json").exitCode, 0);
  RedInCharts none = RedOf(RunShell("/usr/bin/python3 " + Support("check_page.py") + " --least 100 blue.html blue.png blue.json").out);
  ASSERT_EQ(none.pixels.size(), ids.size());
  for (size_t c = 0; c < ids.size(); ++c) {
    EXPECT_EQ(none.pixels[c], 0) << ids[c];
    EXPECT_TRUE(none.texts[c].empty()) << ids[c];
  }
}

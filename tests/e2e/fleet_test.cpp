// marnoscope-report fleet over folders of real runs and a real machine
// record: what it reads (folders, folders of folders, JSON Lines), what it
// writes (a document its schema holds), and the bad input it refuses with
// one line each.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>

#include "support/report_checks.h"
#include "support/test_support.h"

namespace {

class FleetTest : public TempDirTest {
 public:
  // This machine's record, with another host name.
  void WriteRecord(const std::string& folder, const std::string& host) {
    if (record_.is_null()) {
      CommandResult r = RunHost("machine -o " + ShellQuote(dir_ + "/record.json"));
      ASSERT_EQ(r.exitCode, 0) << r.err;
      record_ = nlohmann::json::parse(std::ifstream(dir_ + "/record.json"));
    }
    nlohmann::json record = record_;
    record["host_name"] = host;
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
  nlohmann::json record_;
};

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

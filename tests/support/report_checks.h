// Running marnoscope-report in a test, and checking its JSON against the
// schema and against the result file's own lines (check_result.py, with
// Debian's python3-jsonschema).
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "support/prerequisite.h"
#include "support/test_support.h"

inline CommandResult RunReport(const std::string& args) {
  return RunShell(ShellQuote(MARNOSCOPE_REPORT) + " " + args);
}

inline bool HaveJsonSchema() {
  return RunShell("/usr/bin/python3 -c 'import jsonschema' 2>/dev/null").exitCode == 0;
}

#define SKIP_WITHOUT_JSONSCHEMA() \
  MARNOSCOPE_SKIP_WITHOUT(HaveJsonSchema(), "needs /usr/bin/python3 with python3-jsonschema")

// The run files of a machine's folder (`folder` ends in '/'), each checked
// to hold one whole run of `kind`: how many do.
inline size_t WholeRunsInFolder(const std::string& folder, const std::string& kind) {
  size_t runs = 0;
  for (const std::string& name : SplitLines(RunShell("ls -A " + ShellQuote(folder)).out)) {
    if (name == "machine.json") continue;
    EXPECT_EQ(name.rfind(kind + "-", 0), 0u) << folder << name;
    CommandResult json = RunReport("json " + ShellQuote(folder + name));
    EXPECT_EQ(json.exitCode, 0) << folder << name << ": " << json.err;
    if (json.exitCode != 0) continue;
    nlohmann::json run = nlohmann::json::parse(json.out);
    EXPECT_EQ(run["kind"], kind) << folder << name;
    EXPECT_EQ(run["cut_short"], false) << folder << name;
    ++runs;
  }
  return runs;
}

// Converts `resultFile` to `jsonFile` with `marnoscope-report json` and
// checks the document: "" when it holds, else what is wrong.
inline std::string ConvertAndCheck(const std::string& resultFile, const std::string& jsonFile) {
  CommandResult run = RunReport("json " + ShellQuote(resultFile) + " > " + ShellQuote(jsonFile));
  if (run.exitCode != 0) return "marnoscope-report failed: " + run.err;
  CommandResult check = RunShell("/usr/bin/python3 " +
                                 ShellQuote(std::string(MARNOSCOPE_SOURCE_DIR) + "/tests/support/check_result.py") + " " +
                                 ShellQuote(std::string(MARNOSCOPE_SOURCE_DIR) + "/docs/marnoscope-result-1.schema.json") +
                                 " " + ShellQuote(resultFile) + " " + ShellQuote(jsonFile));
  if (check.exitCode != 0) return check.out + check.err;
  return "";
}

// Checks machine records against docs/marnoscope-machine-1.schema.json
// (python3-jsonschema), in one process: "" when every one is valid, else
// what is wrong with the first that is not.
inline std::string MachineRecordProblems(const std::vector<std::string>& files) {
  std::string command = "/usr/bin/python3 -c 'import json, sys, jsonschema\n"
                        "schema = json.load(open(sys.argv[1]))\n"
                        "for name in sys.argv[2:]:\n"
                        "    try: jsonschema.validate(json.load(open(name)), schema)\n"
                        "    except Exception as e: sys.exit(name + \": \" + str(e))' " +
                        ShellQuote(std::string(MARNOSCOPE_SOURCE_DIR) + "/docs/marnoscope-machine-1.schema.json");
  for (const std::string& file : files) command += " " + ShellQuote(file);
  CommandResult valid = RunShell(command + " 2>&1");
  return valid.exitCode == 0 ? "" : valid.out + valid.err;
}

inline std::string MachineRecordProblems(const std::string& file) {
  return MachineRecordProblems(std::vector<std::string>{file});
}

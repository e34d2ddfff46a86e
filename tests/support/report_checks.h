// Running marnoscope-report in a test, and checking its JSON against the
// schema and against the result file's own lines (check_result.py, with
// Debian's python3-jsonschema).
#pragma once

#include <gtest/gtest.h>

#include <string>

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

// Checks a machine record against docs/marnoscope-machine-1.schema.json
// (python3-jsonschema): "" when valid, else what is wrong.
inline std::string MachineRecordProblems(const std::string& file) {
  CommandResult valid = RunShell("/usr/bin/python3 -c 'import json, sys, jsonschema; "
                                 "jsonschema.validate(json.load(open(sys.argv[2])), json.load(open(sys.argv[1])))' " +
                                 ShellQuote(std::string(MARNOSCOPE_SOURCE_DIR) +
                                            "/docs/marnoscope-machine-1.schema.json") +
                                 " " + ShellQuote(file) + " 2>&1");
  return valid.exitCode == 0 ? "" : valid.out + valid.err;
}

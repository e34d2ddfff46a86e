// marnoscope-report over the CRLF files that Marnoscope.dll writes under
// Wine: each checked against the schema and its own lines, and converted to
// the same JSON as the same lines with LF.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "support/report_checks.h"
#include "support/test_support.h"

class ReportDllTest : public WineTest {
 protected:
  // Checks `file` as written by the DLL and its LF copy.
  void CheckCrlfFile(const std::string& file) {
    std::string crlf = ReadWholeFile(file);
    ASSERT_NE(crlf.find("\r\n"), std::string::npos) << "the DLL wrote no CRLF";
    EXPECT_EQ(ConvertAndCheck(file, "crlf.json"), "");
    std::ofstream("lf.txt", std::ios::binary) << WithoutCarriageReturns(crlf);
    nlohmann::json fromCrlf = nlohmann::json::parse(RunReport("json " + ShellQuote(file)).out);
    nlohmann::json fromLf = nlohmann::json::parse(RunReport("json lf.txt").out);
    fromLf["source"] = fromCrlf["source"];
    EXPECT_EQ(fromCrlf, fromLf);
    EXPECT_EQ(fromCrlf["cut_short"], false);
  }
};

// Each command that writes a file, the file, and the kind of run it holds.
struct DllFile {
  const char* command;
  const char* file;
  const char* kind;
};

class ReportDllFileTest : public ReportDllTest, public testing::WithParamInterface<DllFile> {};

TEST_P(ReportDllFileTest, ConvertsAsItsLfCopy) {
  SKIP_WITHOUT_JSONSCHEMA();
  ASSERT_EQ(RunDll(GetParam().command).exitCode, 0);
  CheckCrlfFile(GetParam().file);
  nlohmann::json doc = nlohmann::json::parse(ReadWholeFile("crlf.json"));
  EXPECT_EQ(doc["kind"], GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(, ReportDllFileTest,
                         testing::Values(DllFile{"memspeed -o m.txt", "m.txt", "memspeed"},
                                         DllFile{"speed -o r.txt", "r.txt", "speed"},
                                         DllFile{"cpuid", "Marnoscope.txt", "cpuid"},
                                         DllFile{"timetest1", "Marnoscope.txt", "timetest1"}),
                         [](const testing::TestParamInfo<DllFile>& info) {
                           std::string command = info.param.command;
                           return command.substr(0, command.find(' '));
                         });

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

TEST_F(ReportDllTest, Memspeed) {
  SKIP_WITHOUT_JSONSCHEMA();
  ASSERT_EQ(RunDll("memspeed -o m.txt").exitCode, 0);
  CheckCrlfFile("m.txt");
}

TEST_F(ReportDllTest, Speed) {
  SKIP_WITHOUT_JSONSCHEMA();
  ASSERT_EQ(RunDll("speed -o r.txt").exitCode, 0);
  CheckCrlfFile("r.txt");
  nlohmann::json doc = nlohmann::json::parse(ReadWholeFile("crlf.json"));
  EXPECT_EQ(doc["kind"], "speed");
}

TEST_F(ReportDllTest, CpuidAndTimetest) {
  SKIP_WITHOUT_JSONSCHEMA();
  ASSERT_EQ(RunDll("cpuid").exitCode, 0);
  CheckCrlfFile("Marnoscope.txt");
  ASSERT_EQ(RunDll("timetest1").exitCode, 0);
  CheckCrlfFile("Marnoscope.txt");
}

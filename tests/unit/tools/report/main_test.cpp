// The report program's command table, called as the entry point calls it:
// -o of each form, html and plot with -o in the place of OUT, one set alone
// for compare, and what is required.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "support/test_support.h"
#include "system/entry.h"

namespace {

class ReportMainTest : public TempDirTest {};

struct Outcome {
  int status;
  std::string out, err;
};

Outcome Report(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "marnoscope-report");
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  // As the entry point has it, before the streams are captured: a later
  // change of it would put new buffers in the captured ones' place.
  std::ios::sync_with_stdio(false);
  std::ostringstream out, err;
  std::streambuf* oldOut = std::cout.rdbuf(out.rdbuf());
  std::streambuf* oldErr = std::cerr.rdbuf(err.rdbuf());
  int status = ReportMain(int(argv.size()), argv.data());
  std::cout.rdbuf(oldOut);
  std::cerr.rdbuf(oldErr);
  return {status, out.str(), err.str()};
}

const char kRun[] = "CPU.t1 399\nCPU.t2 1000 1319\nCPU.t1 401\nCPU.t2 1000 1320\n";

}  // namespace

TEST_F(ReportMainTest, DashOWritesWhatStandardOutputWouldShow) {
  std::ofstream("a.txt") << kRun;
  std::ofstream("b.txt") << kRun;
  for (std::vector<std::string> command : {std::vector<std::string>{"json", "a.txt"}, {"jsonl", "a.txt", "b.txt"},
                                           {"csv", "a.txt"}, {"prom", "a.txt"}, {"compare", "a.txt", "b.txt"},
                                           {"compare", "--json", "a.txt"}}) {
    Outcome shown = Report(command);
    ASSERT_EQ(shown.status, 0) << command[0] << shown.err;
    command.insert(command.end(), {"-o", "out"});
    Outcome written = Report(command);
    EXPECT_EQ(written.status, 0) << command[0] << written.err;
    EXPECT_EQ(written.out, "") << command[0];
    EXPECT_EQ(ReadWholeFile("out"), shown.out) << command[0];
  }
}

TEST_F(ReportMainTest, WhatEachFormRequires) {
  std::ofstream("a.txt") << kRun;
  const struct {
    std::vector<std::string> arguments;
    std::string err;
  } cases[] = {
      {{"html", "-o", "page.html"}, "FILE is required\nRun with --help for more information.\n"},
      {{"plot", "chart.svg"}, "FILE is required\nRun with --help for more information.\n"},
      {{"plot"}, "OUT.svg is required\nRun with --help for more information.\n"},
      {{"compare"}, "BASE is required\nRun with --help for more information.\n"},
  };
  for (const auto& c : cases) {
    Outcome o = Report(c.arguments);
    EXPECT_EQ(o.status, 106) << c.arguments[0];
    EXPECT_EQ(o.err, c.err) << c.arguments[0];
  }
  Outcome alone = Report({"compare", "a.txt"});
  EXPECT_EQ(alone.status, 0) << alone.err;
  EXPECT_EQ(alone.out.substr(0, 24), "Set: a.txt (speed, 1 run") << alone.out;
}

// The long CSV form: RFC 4180 rows under one header, derived figures after
// the printed ones, medians last, the run's number in the last column.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "results/reading/parser.h"
#include "results/writers/run_writers.h"

using namespace marnoscope::results;

namespace {

std::vector<std::string> Rows(const std::string& csv) {
  std::vector<std::string> rows;
  for (size_t start = 0; start < csv.size();) {
    size_t end = csv.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "a row without CRLF: " << csv.substr(start);
    if (end == std::string::npos) break;
    rows.push_back(csv.substr(start, end - start));
    start = end + 2;
  }
  return rows;
}

}  // namespace

TEST(CsvWriter, QuotedWhereRfc4180AsksDerivedAfterPrintedMediansLast) {
  // A file name with a comma, a double quote and a line end, and two runs.
  const std::string source = "a,\"b\"\nc.txt";
  std::vector<marnoscope::results::Run> runs = ParseRuns("CPU.t1 332\nCPU.t2 1000 450\nCPU.t1 300\nCPU.t2 1000 470\nFILE.t1 200 5000\nCPU.t1 280\n",
                                    source);
  ASSERT_EQ(runs.size(), 2u);
  std::ostringstream out;
  WriteCsv(out, runs);
  std::vector<std::string> rows = Rows(out.str());
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], "source,kind,subsystem,figure,quantity,repetition,value,unit,run");
  EXPECT_EQ(rows[1], "\"a,\"\"b\"\"\nc.txt\",speed,cpu,CPU.t1,time,1,332,ms,1");
  // Printed figures, then the derived rate, then the medians; the second
  // run's rows follow with its number.
  std::vector<std::string> firstRun(rows.begin() + 1, rows.end());
  auto at = [&](const std::string& tail) {
    for (size_t i = 0; i < firstRun.size(); ++i)
      if (firstRun[i].size() >= tail.size() && firstRun[i].compare(firstRun[i].size() - tail.size(), tail.size(), tail) == 0)
        return int(i);
    ADD_FAILURE() << "no row ending " << tail;
    return -1;
  };
  int printed = at("CPU.t2,blocks,2,470,count,1");
  int derived = at("CPU.t2,blocks_per_second,2,470,blocks/s,1");
  int median = at("CPU.t1,time,median,316,ms,1");
  int secondRun = at("CPU.t1,time,1,280,ms,2");
  EXPECT_LT(printed, derived);
  EXPECT_LT(derived, median);
  EXPECT_LT(median, secondRun);
  // Streamed run by run, the rows are the same.
  std::ostringstream streamed;
  WriteCsvHeader(streamed);
  for (const marnoscope::results::Run& run : runs) WriteCsvRows(streamed, run);
  EXPECT_EQ(streamed.str(), out.str());
}

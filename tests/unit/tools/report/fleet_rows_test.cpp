// A JSON Lines row read the fast way (simdjson) and through the tree: where
// the fast way answers, it answers as the tree does; where a row is bad or
// odd, it leaves the row to the tree, whose words every reader gives.
#include "fleet_rows.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "results/model/machine.h"
#include "results/reading/parser.h"
#include "results/writers/run_writers.h"
#include "support/test_support.h"

using namespace marnoscope::results;

namespace {

// A real speed run as the report writes it, with a machine's record.
std::string RealRow(const std::string& extra = "") {
  Run run = ParseText(ReadWholeFile(std::string(MARNOSCOPE_SOURCE_DIR) + "/docs/compare-runs/linux-1.txt"), "r.txt");
  std::string why;
  std::optional<Machine> machine = ReadMachine(
      nlohmann::json::parse(ReadWholeFile(std::string(MARNOSCOPE_SOURCE_DIR) + "/tests/data/history/g00-m0000/machine.json")),
      &why);
  EXPECT_TRUE(machine) << why;
  run.made = RunMade{"20270103-050607", 2};
  std::string row = JsonLine(run, &*machine);
  row.pop_back();  // the line end
  if (!extra.empty()) row.insert(row.size() - 1, "," + extra);
  return row;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// What the screen takes of a row, to compare two readings by.
std::string Summary(const ReadLine& read) {
  if (!read.run) return "error: " + read.error;
  const Run& run = read.run->run;
  nlohmann::ordered_json record = read.run->record;
  nlohmann::json medians = run.medians;
  std::string made = run.made ? run.made->stamp + "#" + std::to_string(run.made->number) : "-";
  return std::string(KindName(run.kind)) + " " + run.source + " " + std::to_string(run.index) + " " + made + " " +
         medians.dump() + " " + record.dump() + " " + read.record;
}

}  // namespace

TEST(FleetRows, FastReadingAgreesWithTheTreeOrLeavesTheRowToIt) {
  const std::string row = RealRow();
  const std::string median = R"("medians":[{"name":"CPU.t1","subsystem":"cpu","quantity":"time","unit":"ms",)"
                             R"("derived":false,"count":4,"median":)";
  struct Case {
    const char* what;
    std::string row;
    bool fast;  // the fast way answers it
  };
  const Case cases[] = {
      {"a real row", row, true},
      {"no made", Replaced(row, R"("made":{"set_start":"2027-01-03T05:06:07Z","run_in_set":2},)", ""), true},
      {"a run number written whole with a fraction", Replaced(row, R"("run":1,)", R"("run":1.0,)"), true},
      {"an unknown kind", Replaced(row, R"("kind":"speed")", R"("kind":"other")"), true},
      {"members after the record", RealRow(R"("later":[1,{"a":null}])"), true},
      {"spaces between tokens", Replaced(row, R"("run":1,)", " \"run\" :\t1 ,"), true},
      {"a median given as an integer", Replaced(row, median, median + R"(7,"x":)"), true},
      // Left to the tree, which says why or reads it its own way.
      {"schema given twice", RealRow(R"("schema":"other")"), false},
      {"medians given twice", RealRow(R"("medians":[])"), false},
      {"a record of another type", Replaced(row, R"("machine":{)", R"("machine":[{)") + "]", false},
      {"a median that is true", Replaced(row, median, median + R"(true,"x":)"), false},
      {"a median of an unknown unit", Replaced(row, median, Replaced(median, R"("unit":"ms")", R"("unit":"parsecs")")), false},
      {"medians as an object", Replaced(Replaced(row, R"("medians":[)", R"("medians":{"a":)"), R"(],"failures")", R"(},"failures")"), false},
      {"a run number beyond int", Replaced(row, R"("run":1,)", R"("run":4294967296,)"), false},
      {"a set's start of no time", Replaced(row, "2027-01-03T05:06:07Z", "yesterday"), false},
      {"an escaped code point", Replaced(row, R"("vendor":"AuthenticAMD")", R"("vendor":"Authentic\u0041MD")"), false},
      {"a lone surrogate", Replaced(row, R"("vendor":"AuthenticAMD")", R"("vendor":"\udc00")"), false},
      {"bytes that are not UTF-8", Replaced(row, R"("vendor":"AuthenticAMD")", "\"vendor\":\"X\xff\""), false},
      {"not JSON in a member the screen skips", Replaced(row, R"("figures":[)", R"("figures":[tru,)"), false},
      {"text after the document", row + " x", false},
      {"a number too large for any type", Replaced(row, R"("numa_nodes":1)", R"("numa_nodes":1e999)"), false},
      {"no schema", Replaced(row, R"("schema":"marnoscope-result/1",)", ""), false},
  };
  for (const Case& c : cases) {
    std::optional<ReadLine> fast = ReadLineFast(c.row);
    ReadLine tree = ReadLineByTree(c.row);
    EXPECT_EQ(fast.has_value(), c.fast) << c.what << ": " << (fast ? "" : Summary(tree));
    if (fast) {
      EXPECT_EQ(Summary(*fast), Summary(tree)) << c.what;
    }
    EXPECT_EQ(Summary(ReadOneLine(c.row)), Summary(tree)) << c.what;
  }
  // The real row keeps its headline medians, its record and when it was made.
  ReadLine read = ReadOneLine(row);
  ASSERT_TRUE(read.run);
  EXPECT_FALSE(read.run->run.medians.empty());
  EXPECT_EQ(read.run->record.hostName, "g00-m0000");
  EXPECT_EQ(read.run->run.made->number, 2);
}

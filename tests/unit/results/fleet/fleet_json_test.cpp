// The fleet document written a machine at a time reads as one document,
// written as nlohmann writes it with an indent of 2, byte for byte; and a
// run of JSON Lines is read back with its record and only its headline
// medians.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

#include "results/fleet/fleet.h"
#include "results/fleet/fleet_runs.h"

using namespace marnoscope::results;

TEST(FleetJson, TheStreamedDocumentIsTheWholeOnesDump) {
  FleetFigures figures;
  Median median;
  median.name = "IO.SeqBigWait";
  median.subsystem = Subsystem::kIo;
  median.quantity = "rate";
  median.unit = Unit::kMegabytesPerSecond;
  const size_t id = figures.Id(RunKind::kSpeed, *HeadlineOf(median), median);
  for (size_t count : {0, 1, 12}) {
    std::vector<FleetMachine> machines;
    for (size_t m = 0; m < count; ++m) {
      FleetMachine machine;
      machine.name = machine.source = "m\"" + std::to_string(m);  // a name that JSON escapes
      for (int r = 0; r < 4; ++r) machine.runs.push_back({machine.source, r + 1, {{id, 1000.0 + double(m * 7 % 5) + r}}, {}});
      machines.push_back(machine);
    }
    Fleet fleet = Screen(machines, figures);
    std::ostringstream streamed;
    WriteFleetDocument(streamed, fleet);
    EXPECT_EQ(streamed.str(), nlohmann::ordered_json::parse(streamed.str()).dump(2) + "\n") << count << " machines";
    EXPECT_EQ(nlohmann::json::parse(streamed.str())["machines"].size(), count);
  }
}

TEST(FleetJson, ARunOfJsonLinesKeepsItsRecordAndItsHeadlineMedians) {
  nlohmann::json line = {
      {"schema", "marnoscope-result/1"}, {"source", "a.txt"}, {"run", 2}, {"kind", "speed"},
      {"medians",
       {{{"name", "CPU.t1"}, {"subsystem", "cpu"}, {"quantity", "time"}, {"unit", "ms"}, {"derived", false}, {"count", 4}, {"median", 330.0}},
        {{"name", "FILE.t1"}, {"subsystem", "file"}, {"quantity", "time"}, {"unit", "ms"}, {"derived", false}, {"count", 4}, {"median", 195.0}}}},
      {"machine", {{"schema", "marnoscope-machine/1"}, {"host_name", "a"}}}};
  std::string error;
  std::optional<FleetJsonRun> read = ReadFleetJsonRun(line, &error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(read->record.hostName, "a");
  EXPECT_EQ(read->run.kind, RunKind::kSpeed);
  EXPECT_EQ(read->run.index, 2);
  ASSERT_EQ(read->run.medians.size(), 1u);  // FILE.t1's time is no headline figure
  EXPECT_EQ(read->run.medians[0].name, "CPU.t1");
  EXPECT_EQ(read->run.medians[0].value, 330.0);
  // A record that its own reader refuses is the line's fault.
  line["machine"]["host_name"] = 5;
  EXPECT_FALSE(ReadFleetJsonRun(line, &error));
  EXPECT_NE(error.find("its machine record: "), std::string::npos) << error;
  line.erase("machine");
  EXPECT_FALSE(ReadFleetJsonRun(line, &error));
  EXPECT_NE(error.find("no machine record"), std::string::npos) << error;
  line["schema"] = "marnoscope-result/2";
  EXPECT_FALSE(ReadFleetJsonRun(line, &error));
  EXPECT_NE(error.find("not a marnoscope-result/1 document"), std::string::npos) << error;
}

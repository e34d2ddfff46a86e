// The fleet document written a machine at a time reads as one document,
// written as nlohmann writes it with an indent of 2, byte for byte; and a
// run of JSON Lines is read back with its record and only its headline
// medians.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <sstream>
#include <thread>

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

// The screen's figures done in another order, or on several threads, give
// the same fleet, byte for byte: each group's figures are screened on their
// own and added in one order.
TEST(FleetJson, TheScreenIsTheSameInAnyOrderAndOnThreads) {
  FleetFigures figures;
  std::vector<size_t> ids;
  for (const char* name : {"IO.SeqBigWait", "IO.RandomQueue", "CPU.t2"}) {
    Median median;
    median.name = name;
    median.subsystem = std::string(name).rfind("IO.", 0) == 0 ? Subsystem::kIo : Subsystem::kCpu;
    median.quantity = median.subsystem == Subsystem::kIo ? "rate" : "blocks_per_second";
    median.unit = median.subsystem == Subsystem::kIo ? Unit::kMegabytesPerSecond : Unit::kBlocksPerSecond;
    if (const HeadlineFigure* headline = HeadlineOf(median)) ids.push_back(figures.Id(RunKind::kSpeed, *headline, median));
  }
  ASSERT_GE(ids.size(), 2u);
  std::vector<FleetMachine> machines;
  for (size_t m = 0; m < 90; ++m) {
    FleetMachine machine;
    machine.name = machine.source = "m" + std::to_string(m);
    machine.record.processor.brand = m % 3 ? "A" : "B";  // two groups
    for (int r = 0; r < 5; ++r) {
      FleetRun run{machine.source, r + 1, {}, {}};
      for (size_t id : ids) run.values.push_back({id, 1000.0 * (m == 7 ? 0.8 : 1.0) + double((m * 13 + r * 7 + id) % 11)});
      machine.runs.push_back(run);
    }
    machines.push_back(machine);
  }
  auto document = [&](const FleetOptions& options) {
    std::ostringstream out;
    WriteFleetDocument(out, Screen(machines, figures, options));
    return out.str();
  };
  const std::string inOrder = document(FleetOptions());
  FleetOptions backwards;
  backwards.parallel = [](size_t n, const std::function<void(size_t)>& body) {
    for (size_t i = n; i-- > 0;) body(i);
  };
  FleetOptions threads;
  threads.parallel = [](size_t n, const std::function<void(size_t)>& body) {
    std::vector<std::thread> pool;
    for (size_t i = 0; i < n; ++i) pool.emplace_back(body, i);
    for (std::thread& t : pool) t.join();
  };
  EXPECT_EQ(document(backwards), inOrder);
  EXPECT_EQ(document(threads), inOrder);
  EXPECT_NE(inOrder.find("\"slower\""), std::string::npos);  // the slow machine is found, so the test screens
}

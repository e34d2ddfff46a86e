// Prometheus' text format: each family's HELP and TYPE once, before all of
// its samples; label values escaped; a source given twice told apart.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "results/reading/parser.h"
#include "results/writers/run_writers.h"

using namespace marnoscope::results;

TEST(PromWriter, EveryFamilyStandsTogetherUnderItsHelpAndTypeWithEscapedLabels) {
  const std::string source = "r\\un \"1\"\n.txt";
  // Interleaved repeats stay in one run with two repetitions. The second parse gives a separate
  // run under the same source name.
  std::vector<marnoscope::results::Run> runs = ParseRuns("CPU.t1 332\nCPU.t2 1000 450\nCPU.t1 300\nCPU.t2 1000 470\n", source);
  std::vector<marnoscope::results::Run> again = ParseRuns("CPU.t1 310\n", source);
  runs.insert(runs.end(), again.begin(), again.end());
  std::ostringstream out;
  WritePrometheus(out, runs);

  std::istringstream lines(out.str());
  std::string line, family;
  // A family moves here when the next HELP line appears, so a sample under a repeated HELP fails
  // even though its name matches the current family.
  std::set<std::string> ended;   // families whose samples have ended
  std::map<std::string, int> help, type;
  int samples = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("# HELP ", 0) == 0) {
      // The name starts at 7, the length of the "# HELP " prefix, and ends at the next space.
      std::string name = line.substr(7, line.find(' ', 7) - 7);
      ++help[name];
      if (!family.empty()) ended.insert(family);
      family = name;
      continue;
    }
    if (line.rfind("# TYPE ", 0) == 0) {
      std::string name = line.substr(7, line.find(' ', 7) - 7);
      ++type[name];
      EXPECT_EQ(name, family);
      EXPECT_EQ(line, "# TYPE " + name + " gauge");
      continue;
    }
    // A sample without labels has no brace, so the whole line would be taken as its name and fail
    // the comparison below.
    std::string name = line.substr(0, line.find('{'));
    EXPECT_EQ(name, family) << "a sample outside its family: " << line;
    EXPECT_EQ(ended.count(name), 0u) << "the family " << name << " again after another";
    ++samples;
  }
  // Output without samples would otherwise pass, since the checks above run per line.
  EXPECT_GT(samples, 0);
  for (const auto& [name, count] : help) {
    EXPECT_EQ(count, 1) << name;
    // Indexing inserts 0 for a family that has no TYPE line, which fails the check.
    EXPECT_EQ(type[name], 1) << name;
  }
  // Backslash, double quote and line end escaped; the second file of the
  // same name is "#2".
  EXPECT_NE(out.str().find("marnoscope_time_seconds{figure=\"CPU.t1\",repetition=\"1\",run=\"r\\\\un \\\"1\\\"\\n.txt\","
                           "run_index=\"1\"} 0.332\n"),
            std::string::npos)
      << out.str();
  // Both runs have index 1 and a first repetition of CPU.t1, so without the suffix their samples
  // would share one label set with two values, 0.332 and 0.31 (milliseconds turned into seconds).
  EXPECT_NE(out.str().find("run=\"r\\\\un \\\"1\\\"\\n.txt#2\",run_index=\"1\"} 0.31\n"), std::string::npos);
}

TEST(PromWriter, TheMachinesInfoSeriesCarriesWhatMakesItsPeers) {
  Machine machine;
  machine.hostName = "rack1-07";
  machine.processor.brand = "Intel(R) Xeon(R) \"Gold\" 6230";
  machine.processor.family = 6, machine.processor.model = 85, machine.processor.stepping = 7;
  // The cast comes before the shift because 40 << 30 does not fit a 32-bit int. The result is the
  // 42949672960 expected below.
  machine.memory.totalBytes = int64_t(40) << 30;
  MemoryModule big{int64_t(16) << 30, "DDR4", 2933, std::nullopt};
  MemoryModule small{int64_t(8) << 30, "DDR4", 2933, std::nullopt};
  // The equal modules are deliberately not neighbours: they must still be counted together as "2 x
  // 16384 MiB", 16 GiB being 16384 MiB.
  machine.memory.modules = std::vector<MemoryModule>{big, small, big};
  machine.volume.fileSystem = "xfs";
  std::ostringstream out;
  WriteMachineInfo(out, machine);
  // The whole text is compared, which also fixes the order of the labels and requires fields left
  // unset, such as the kernel or the volume's size, to appear as empty labels rather than be
  // dropped.
  EXPECT_EQ(out.str(),
            "# HELP marnoscope_machine_info The machine that made the runs, from its record (always 1)\n"
            "# TYPE marnoscope_machine_info gauge\n"
            "marnoscope_machine_info{host_name=\"rack1-07\",os=\"\",kernel=\"\","
            "processor=\"Intel(R) Xeon(R) \\\"Gold\\\" 6230\",processor_signature=\"family 6 model 85 stepping 7\","
            "hypervisor=\"\",memory_bytes=\"42949672960\","
            "memory_modules=\"2 x 16384 MiB DDR4 2933 MT/s, 1 x 8192 MiB DDR4 2933 MT/s\",volume_model=\"\","
            "volume_bytes=\"\",file_system=\"xfs\"} 1\n");
}

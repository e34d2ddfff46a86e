// A real history of this machine, into one folder: eight speed runs from a
// directory on an ext4 loop volume, eight from one on an XFS volume, then
// eight more there capped at half a processor (a cgroup's CPU quota). The
// folder keeps both records; history places an IO or FILE change at the
// first XFS run with file_system ext4 -> xfs beside it; and a CPU change
// at the first capped run with nothing in the record changed. What else
// changes at either step, and a change at neither, is printed, not judged:
// on the shared machine of a CI run the tests beside this one load its
// processor and disks while a set runs (one run in four of this test saw a
// CPU and an IO change at the file system's step that way). The quota throttles
// the whole process, so the file churn, which is CPU work too, slows with
// it: what history says of FILE and memory at the cap is printed, not
// judged. Every run in a cgroup that outweighs the rest of the machine, on
// its last allowed processor.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sched.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "support/cpu_group.h"
#include "support/loop_volume.h"
#include "support/prerequisite.h"
#include "support/test_support.h"

#if !MARNOSCOPE_SANITIZED
namespace {

// Runs a set: eight runs, each its own timed run, from a directory on the
// volume into the folder. Eight a side: a step of the CPU with no record
// change is found by the search over every split, whose p for eight runs
// that all rank beyond eight is about 1e-3.
constexpr int kRuns = 8;

std::string LastCpu() {
  cpu_set_t set;
  CPU_ZERO(&set);
  int last = 0;
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &set)) last = c;
  return std::to_string(last);
}

}  // namespace

TEST(HistoryVolume, AFileSystemChangeAndACpuCapArePlacedWithWhatChangedInTheRecord) {
  const std::string tag = std::to_string(getpid());
  CpuGroup quiet("marnoscope-history-quiet-" + tag, nullptr), capped("marnoscope-history-capped-" + tag, "50000");
  MARNOSCOPE_SKIP_WITHOUT(quiet.available(), "no writable cgroup with the cpu controller (root)");
  ASSERT_TRUE(quiet.made() && capped.made()) << capped.path();
  char name[] = "/tmp/marnoscope-history-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const std::string dir = name, runs = dir + "/runs/";
  const std::string pin = "taskset -c " + LastCpu() + " ";
  struct Set {
    const char* fileSystem;
    const CpuGroup* group;
  } sets[] = {{"ext4", &quiet}, {"xfs", &quiet}, {"xfs", &capped}};
  LoopVolume volume;
  std::string mounted;  // the file system of `volume`
  for (const Set& set : sets) {
    if (mounted != set.fileSystem) {
      RemoveLoopVolume(&volume);
      mounted = set.fileSystem;
      LoopVolumeOptions options{13 * kGiB, {}};
      options.fileSystem = set.fileSystem;
      MAKE_LOOP_VOLUME_OR_SKIP(volume, options);
      ASSERT_EQ(RunShell("mkdir " + ShellQuote(volume.mountPoint + "/work")).exitCode, 0);
    }
    CommandResult run = RunShell("cd " + ShellQuote(volume.mountPoint + "/work") + " && " +
                                 set.group->Run(pin + ShellQuote(MARNOSCOPE_HOST) + " speed --runs " +
                                                std::to_string(kRuns) + " -o " + ShellQuote(runs)) +
                                 " > /dev/null");
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
  RemoveLoopVolume(&volume);

  CommandResult json = RunShell(ShellQuote(MARNOSCOPE_REPORT) + " history --json " + ShellQuote(runs));
  ASSERT_EQ(json.exitCode, 0) << json.err;
  CommandResult text = RunShell(ShellQuote(MARNOSCOPE_REPORT) + " history " + ShellQuote(runs));
  std::cout << text.out;
  nlohmann::json doc = nlohmann::json::parse(json.out);
  ASSERT_EQ(doc["machines"].size(), 1u);
  const nlohmann::json& machine = doc["machines"][0];
  EXPECT_EQ(machine["runs"], 3 * kRuns);
  ASSERT_EQ(machine["states"].size(), 2u);  // the capped set saw the XFS record again
  EXPECT_EQ(machine["states"][0]["record"]["volume"]["file_system"], "ext4");
  EXPECT_EQ(machine["states"][1]["record"]["volume"]["file_system"], "xfs");

  bool fileSystemStep = false, cpuStep = false;
  for (const auto& c : doc["changes"]) {
    const std::string subsystem = c["subsystem"];
    const int after = c["first_after"]["state"];
    const bool atXfs = c["last_before"]["state"] == 0 && after == 1;
    SCOPED_TRACE(subsystem + " at " + c["first_after"]["source"].get<std::string>());
    if (atXfs) {
      bool named = false;
      for (const auto& f : c["record"]) named = named || (f["field"] == "file_system" && f["before"] == "ext4" && f["after"] == "xfs");
      EXPECT_TRUE(named) << c["record"].dump();
      if (subsystem == "io" || subsystem == "file") fileSystemStep = true;
      else std::cout << "at the file system's step: " << subsystem << " " << c["direction"] << " " << c["ratio"] << "\n";
    }
    // From the last run of the XFS set to the first of the capped one:
    // one state, two sets.
    const bool atCap = c["last_before"]["state"] == 1 && after == 1 &&
                       c["first_after"]["set_start"] != c["last_before"]["set_start"];
    if (atCap) {
      if (subsystem == "cpu") {
        EXPECT_EQ(c["direction"], "slower");
        EXPECT_EQ(c["record"], nlohmann::json::array());
        EXPECT_LT(c["ratio"].get<double>(), 0.7);
        cpuStep = true;
      } else {
        std::cout << "at the cap: " << subsystem << " " << c["direction"] << " " << c["ratio"] << "\n";
      }
    }
    // Between the steps, what the machine did meanwhile (the tests beside
    // this one read and write disks too): said, not judged.
    if (!atXfs && !atCap)
      std::cout << "a change at neither step: " << subsystem << " " << c["direction"] << " " << c["ratio"] << " at "
                << c["first_after"]["source"] << "\n";
  }
  EXPECT_TRUE(fileSystemStep) << "no IO or FILE change at the first XFS run";
  EXPECT_TRUE(cpuStep) << "no CPU change at the first capped run";
  if (!HasFailure()) RunShell("rm -rf " + ShellQuote(dir));
  else std::cout << "the runs are kept in " << runs << "\n";
}
#endif

// Sets of runs compared on this machine: memspeed runs beside a memory
// bandwidth load (bandwidth_load on every other processor, waited for
// until it has measurably slowed a copy where the runs are) come out worse
// in memory, and speed runs capped at half a processor (a cgroup's CPU
// quota) come out worse in CPU; the two conditions' runs interleaved, so
// that a drift of the machine falls on both sides, and both in cgroups
// that outweigh the rest of the machine, so that tests running beside
// these take nothing of their processor. A failed comparison keeps its
// runs (kept-runs/ in the build's folder) and prints its table. And the
// README's example, three single speed runs of one machine, tells no IO
// difference and names its noisy figures.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/cpu_group.h"
#include "support/test_support.h"

namespace {

const std::string kReport = ShellQuote(MARNOSCOPE_REPORT);
const std::string kHost = ShellQuote(MARNOSCOPE_HOST);
// The runs per set of the CPU comparison and of the memory comparison, and
// the memory figures that must come out worse: chosen from the
// distributions of the deciding figures over repeated tries
// (bench/real-machine-tests.sh). A run is one sample, and on a shared
// machine one run in a few is slowed as a whole by its host: eight a side
// keep the test's p far below alpha with two such runs among them, where
// five fail with one. The memory figures are coarser and the memory's
// bandwidth moves more: twelve.
constexpr int kRuns = 8;
constexpr int kMemoryRuns = 12;
constexpr int kMemoryWorseAtLeast = 1;

// The processors this process may use.
[[maybe_unused]] std::vector<int> AllowedCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &set)) cpus.push_back(c);
  return cpus;
}

// The runs of a memory test beside the bandwidth load: on the last allowed
// processor (the tests that pin themselves take the first, and the runs'
// group would outweigh them there), the load on every other.
struct RunAndLoad {
  int runCpu;
  std::string others;  // "0,1,2"
  std::string pin;     // "taskset -c 3 "
};
[[maybe_unused]] RunAndLoad SplitForLoad(const std::vector<int>& cpus) {
  RunAndLoad split{cpus.back(), "", "taskset -c " + std::to_string(cpus.back()) + " "};
  for (size_t i = 0; i + 1 < cpus.size(); ++i) split.others += (i ? "," : "") + std::to_string(cpus[i]);
  return split;
}

// The bandwidth load, running from construction until destruction, and
// whether it took effect (its line "loaded QUIET LOADED", or its error).
class BandwidthLoad {
 public:
  BandwidthLoad(const std::string& cpus, int probe, const std::string& errors) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(in[0], 0);
      dup2(out[1], 1);
      if (err >= 0) dup2(err, 2);
      const std::string cpu = std::to_string(probe);
      execl(MARNOSCOPE_BANDWIDTH_LOAD, MARNOSCOPE_BANDWIDTH_LOAD, cpus.c_str(), cpu.c_str(), nullptr);
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line_ += c;
    close(out[0]);
    inEffect_ = line_.rfind("loaded ", 0) == 0;
    if (!inEffect_) {
      End();
      error_ = ReadWholeFile(errors);
    }
  }
  ~BandwidthLoad() { End(); }
  bool inEffect() const { return inEffect_; }
  const std::string& line() const { return line_; }
  const std::string& error() const { return error_; }

 private:
  void End() {
    if (input_ >= 0) close(input_);
    input_ = -1;
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  pid_t pid_ = -1;
  int input_ = -1;
  bool inEffect_ = false;
  std::string line_, error_;
};

nlohmann::json CompareJson(const std::string& files) {
  CommandResult r = RunShell(kReport + " compare --json " + files);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return r.exitCode == 0 ? nlohmann::json::parse(r.out) : nlohmann::json::object();
}

[[maybe_unused]] const nlohmann::json* Summary(const nlohmann::json& comparison, const std::string& subsystem) {
  for (const auto& s : comparison["summaries"])
    if (s["subsystem"] == subsystem) return &s;
  return nullptr;
}

// Runs in a directory on tmpfs: the volume lines may be missing, the rest
// is quick.
class CompareSetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/dev/shm/marnoscope-sets-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override {
    if (dir_.empty()) return;
    // A comparison that failed keeps its runs, so that they tell why.
    if (HasFailure()) {
      const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
      const std::string top = std::string(MARNOSCOPE_BUILD_DIR) + "/kept-runs";
      const std::string kept = top + "/" + test->name() + "-" + std::to_string(getpid());
      if (RunShell("mkdir -p " + ShellQuote(top) + " && cp -r " + ShellQuote(dir_) + " " + ShellQuote(kept)).exitCode == 0)
        std::cout << "the runs are kept in " << kept << "\n";
    }
    RunShell("rm -rf " + ShellQuote(dir_));
  }
  std::string In() const { return "cd " + ShellQuote(dir_) + " && "; }
  std::string dir_;
};

}  // namespace

// Under a sanitizer every access of the passes and the loop is checked: the
// runs time the checks rather than the memory or the processor, so these
// two are for the builds that time the real work. The statistics they rest
// on are tested in every build (statistics and calibration unit tests).
#if !MARNOSCOPE_SANITIZED
TEST_F(CompareSetsTest, MemspeedBesideAMemoryBandwidthLoadComesOutWorseInMemory) {
  std::vector<int> cpus = AllowedCpus();
  // One processor for the runs, the load on every other: on a few
  // processors the load does not take enough of the memory's bandwidth.
  MARNOSCOPE_SKIP_ON_SMALL_MACHINE(cpus.size() >= 4, "fewer than four processors (" << cpus.size()
                                                       << "): one for the runs, three for the load");
  const std::string tag = std::to_string(getpid());
  CpuGroup runs("marnoscope-sets-runs-" + tag, nullptr);
  MARNOSCOPE_SKIP_WITHOUT(runs.available(), "no writable cgroup with the cpu controller (root)");
  ASSERT_TRUE(runs.made()) << runs.path();
  const RunAndLoad split = SplitForLoad(cpus);
  const int runCpu = split.runCpu;
  const std::string &others = split.others, &pin = split.pin;
  // Quiet means as quiet as the machine was: before each quiet run, a copy
  // where it runs is within 10% of its speed just before the last load
  // started (the load's own end, freeing its memory, or anything else on
  // the machine may still be taking the bandwidth). A machine that does
  // not settle within seconds is said, not waited for.
  const std::string tool = ShellQuote(MARNOSCOPE_BANDWIDTH_LOAD);
  double reference = 0;
  int unsettled = 0;
  auto waitForQuiet = [&] {
    CommandResult q = RunShell(tool + " --quiet " + std::to_string(runCpu) + " " + std::to_string(reference));
    double mibs = 0;
    if (q.exitCode != 0 || std::sscanf(q.out.c_str(), "quiet %lf", &mibs) != 1) ++unsettled;
    else if (reference == 0) reference = mibs;
  };
  std::vector<std::string> loads;
  for (int i = 1; i <= kMemoryRuns; ++i) {
    waitForQuiet();
    CommandResult quiet = RunShell(In() + runs.Run(pin + kHost + " memspeed -o quiet" + std::to_string(i) + ".txt"));
    ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
    // The load runs, and has slowed a copy where the run will be, before
    // the run starts; it stops right after. Where the machine is slow
    // already (its host busy), the load may not slow the copy further: it
    // is tried again once the machine has settled, three times in all.
    std::unique_ptr<BandwidthLoad> started;
    for (int attempt = 0; attempt < 3 && !(started && started->inEffect()); ++attempt) {
      if (attempt > 0) {
        started.reset();
        waitForQuiet();
      }
      started = std::make_unique<BandwidthLoad>(others, runCpu, dir_ + "/load-errors.txt");
    }
    const BandwidthLoad& load = *started;
    if (!load.inEffect() && i == 1)
      MARNOSCOPE_SKIP_ON_SMALL_MACHINE(false, load.error());
    ASSERT_TRUE(load.inEffect()) << "run " << i << ", three tries: " << load.error();
    loads.push_back(load.line());
    double before = 0;  // "loaded QUIET LOADED": the copy just before the load
    if (std::sscanf(load.line().c_str(), "loaded %lf", &before) == 1) reference = before;
    CommandResult loaded = RunShell(In() + runs.Run(pin + kHost + " memspeed -o loaded" + std::to_string(i) + ".txt"));
    ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
  }
  std::string quietFiles, loadedFiles;
  for (int i = 1; i <= kMemoryRuns; ++i) {
    quietFiles += " quiet" + std::to_string(i) + ".txt";
    loadedFiles += " loaded" + std::to_string(i) + ".txt";
  }
  ASSERT_EQ(RunShell(In() + "cat" + quietFiles + " > quiet.txt && cat" + loadedFiles + " > loaded.txt").exitCode, 0);
  const std::string files = ShellQuote(dir_ + "/quiet.txt") + " " + ShellQuote(dir_ + "/loaded.txt");
  nlohmann::json c = CompareJson(files);
  ASSERT_EQ(c["sets"][1]["runs"], kMemoryRuns);
  const nlohmann::json* memory = Summary(c, "memory");
  ASSERT_NE(memory, nullptr) << c.dump(1);
  const nlohmann::json& loaded = (*memory)["sets"][1];
  std::cout << "memspeed beside bandwidth_load on " << cpus.size() - 1 << " processors (" << loads.front() << ", ...): memory geometric mean "
            << loaded["geometric_mean"] << ", " << loaded["worse"] << " worse, " << loaded["same"] << " ~, "
            << loaded["better"] << " better; " << unsettled << " of " << kMemoryRuns
            << " quiet runs started before the machine had settled\n";
  // The table, where the comparison fails.
  auto table = [&] { return RunShell(kReport + " compare " + files).out; };
  EXPECT_GE(loaded["worse"].get<int>(), kMemoryWorseAtLeast) << table();
  EXPECT_EQ(loaded["better"].get<int>(), 0) << table();
  EXPECT_LT(loaded["geometric_mean"].get<double>(), 1.0);
  // Every figure that is worse is slower by more than the noise threshold.
  for (const auto& f : c["figures"])
    if (f["sets"][1].value("verdict", "") == "worse") {
      EXPECT_LT(f["sets"][1]["ratio"].get<double>(), 1 / 1.05) << f["label"];
      EXPECT_LE(f["sets"][1]["p_adjusted"].get<double>(), 0.05) << f["label"];
    }
  // The quiet runs followed by the loaded ones in one file drift. (Whether
  // the interleaved sets do is the machine's: its bandwidth moves within a
  // minute, and both sets see it. That is printed, not required.)
  ASSERT_EQ(RunShell(In() + "cat quiet.txt loaded.txt > stepped.txt").exitCode, 0);
  nlohmann::json stepped = CompareJson(ShellQuote(dir_ + "/stepped.txt") + " " + ShellQuote(dir_ + "/quiet.txt"));
  ASSERT_FALSE(stepped["drift"].empty()) << table();
  EXPECT_EQ(stepped["drift"][0]["source"], dir_ + "/stepped.txt");
  // The same sets, each loaded run against the quiet run made before it.
  nlohmann::json paired = CompareJson("--paired " + files);
  const nlohmann::json* pairedMemory = Summary(paired, "memory");
  ASSERT_NE(pairedMemory, nullptr);
  // For the record, not a condition: eight pairs reach p = 0.0078 at best,
  // where one pair of a coarse figure that ties or turns round is enough to
  // miss the adjusted alpha.
  std::cout << "paired: memory " << (*pairedMemory)["sets"][1]["worse"] << " worse, quiet then loaded in one file: "
            << stepped["drift"][0]["figures"].size() << " figures drift, the interleaved sets: " << c["drift"].dump()
            << "\n";
}

TEST_F(CompareSetsTest, SpeedRunsCappedAtHalfAProcessorComeOutWorseInCpu) {
  // Both conditions' runs outweigh whatever else runs on their processor;
  // the capped ones get at most half of each period of it.
  const std::string tag = std::to_string(getpid());
  CpuGroup quietGroup("marnoscope-sets-quiet-" + tag, nullptr), cappedGroup("marnoscope-sets-capped-" + tag, "50000");
  MARNOSCOPE_SKIP_WITHOUT(quietGroup.available(), "no writable cgroup with the cpu controller (root)");
  ASSERT_TRUE(quietGroup.made() && cappedGroup.made()) << cappedGroup.path();
  // The last allowed processor: the tests that pin themselves take the
  // first, and these groups would outweigh them there.
  std::vector<int> cpus = AllowedCpus();
  ASSERT_FALSE(cpus.empty());
  const std::string pin = "taskset -c " + std::to_string(cpus.back()) + " ";
  for (int i = 1; i <= kRuns; ++i) {
    CommandResult quiet = RunShell(In() + quietGroup.Run(pin + kHost + " speed -o quiet" + std::to_string(i) + ".txt"));
    ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
    CommandResult capped =
        RunShell(In() + cappedGroup.Run(pin + kHost + " speed -o capped" + std::to_string(i) + ".txt"));
    ASSERT_EQ(capped.exitCode, 0) << capped.err;
  }
  ASSERT_EQ(RunShell(In() + "cat quiet?.txt > quiet.txt && cat capped?.txt > capped.txt").exitCode, 0);
  nlohmann::json c = CompareJson(ShellQuote(dir_ + "/quiet.txt") + " " + ShellQuote(dir_ + "/capped.txt"));
  int cpuFigures = 0;
  double highestBound = 0;
  for (const auto& f : c["figures"]) {
    if (f["subsystem"] != "cpu") continue;
    ++cpuFigures;
    const auto& capped = f["sets"][1];
    EXPECT_EQ(capped["n"], kRuns) << f["label"];  // one sample a run
    EXPECT_EQ(capped["verdict"], "worse") << f["label"] << " " << capped.dump();
    ASSERT_TRUE(capped["ratio_interval"].is_array()) << capped.dump();
    EXPECT_LT(capped["ratio_interval"][1].get<double>(), 0.9) << f["label"];
    highestBound = std::max(highestBound, capped["ratio_interval"][1].get<double>());
  }
  EXPECT_EQ(cpuFigures, 2);
  const nlohmann::json* cpu = Summary(c, "cpu");
  ASSERT_NE(cpu, nullptr);
  std::cout << "speed capped at half a processor: CPU geometric mean " << (*cpu)["sets"][1]["geometric_mean"]
            << ", highest ratio interval bound " << highestBound << "\n";
  EXPECT_LT((*cpu)["sets"][1]["geometric_mean"].get<double>(), 0.8);
}

// A mini-fleet of this machine: 24 machine folders of three memspeed runs
// each, made in rounds, the machines in a new order each round, two of
// them each time beside the bandwidth load. The fleet screen flags those
// two slower in memory, and no other machine in anything.
TEST_F(CompareSetsTest, AFleetOfTwentyFourFlagsTheTwoMadeBesideABandwidthLoadAndNoOther) {
  std::vector<int> cpus = AllowedCpus();
  MARNOSCOPE_SKIP_ON_SMALL_MACHINE(cpus.size() >= 4, "fewer than four processors (" << cpus.size()
                                                       << "): one for the runs, three for the load");
  const std::string tag = std::to_string(getpid());
  CpuGroup runs("marnoscope-fleet-runs-" + tag, nullptr);
  MARNOSCOPE_SKIP_WITHOUT(runs.available(), "no writable cgroup with the cpu controller (root)");
  ASSERT_TRUE(runs.made()) << runs.path();
  const RunAndLoad split = SplitForLoad(cpus);
  const int runCpu = split.runCpu;
  const std::string &others = split.others, &pin = split.pin;
  CommandResult record = RunShell(In() + kHost + " machine -o record.json");
  ASSERT_EQ(record.exitCode, 0) << record.err;
  const nlohmann::json machine = nlohmann::json::parse(ReadWholeFile(dir_ + "/record.json"));

  constexpr int kMachines = 24, kRounds = 3;
  const std::set<int> loaded = {7, 18};
  auto name = [](int m) { return std::string(m < 10 ? "mini-0" : "mini-") + std::to_string(m); };
  for (int m = 0; m < kMachines; ++m) {
    ASSERT_EQ(RunShell(In() + "mkdir -p fleet/" + name(m)).exitCode, 0);
    nlohmann::json own = machine;
    own["host_name"] = name(m);
    std::ofstream(dir_ + "/fleet/" + name(m) + "/machine.json") << own.dump(2);
  }
  std::mt19937 order(20261225);
  std::vector<int> machines(kMachines);
  for (int m = 0; m < kMachines; ++m) machines[m] = m;
  std::vector<std::string> loads;
  for (int round = 1; round <= kRounds; ++round) {
    std::shuffle(machines.begin(), machines.end(), order);
    for (int m : machines) {
      const std::string file = "fleet/" + name(m) + "/memspeed-20261225-12000" + std::to_string(round) + "-1.txt";
      std::unique_ptr<BandwidthLoad> load;
      if (loaded.count(m)) {
        for (int attempt = 0; attempt < 3 && !(load && load->inEffect()); ++attempt)
          load = std::make_unique<BandwidthLoad>(others, runCpu, dir_ + "/load-errors.txt");
        if (!load->inEffect() && loads.empty()) MARNOSCOPE_SKIP_ON_SMALL_MACHINE(false, load->error());
        ASSERT_TRUE(load->inEffect()) << name(m) << ", round " << round << ": " << load->error();
        loads.push_back(load->line());
      }
      CommandResult run = RunShell(In() + runs.Run(pin + kHost + " memspeed -o " + file));
      ASSERT_EQ(run.exitCode, 0) << run.err;
    }
  }
  CommandResult screen = RunShell(In() + kReport + " fleet --json fleet");
  ASSERT_EQ(screen.exitCode, 0) << screen.err;
  const nlohmann::json fleet = nlohmann::json::parse(screen.out);
  auto text = [&] { return RunShell(In() + kReport + " fleet fleet").out; };
  // The deciding figures, for the record: the loaded machines' memory
  // ratios and adjusted p, and the other machines' lowest ratio and
  // lowest adjusted p.
  double lowestRatio = 2, lowestP = 1;
  std::string beside;
  for (const auto& m : fleet["machines"]) {
    ASSERT_EQ(m["subsystems"].size(), 1u) << m.dump();
    const auto& memory = m["subsystems"][0];
    const bool load = loaded.count(std::stoi(m["name"].get<std::string>().substr(5)));
    EXPECT_EQ(memory["verdict"], load ? "slower" : "same") << m["name"] << " " << memory.dump() << "\n" << text();
    double ratio = memory["mean_ratio"].get<double>(), p = memory["p_adjusted"].is_number() ? memory["p_adjusted"].get<double>() : 1;
    for (const auto& f : m["figures"]) if (f["p_adjusted"].is_number()) p = std::min(p, f["p_adjusted"].get<double>());
    if (load)
      beside += " " + m["name"].get<std::string>() + " " + std::to_string(ratio) + " (p " + std::to_string(p) + ")";
    else
      lowestRatio = std::min(lowestRatio, ratio), lowestP = std::min(lowestP, p);
  }
  std::cout << "a fleet of " << kMachines << " beside bandwidth_load (" << loads.front() << ", ...): memory of"
            << beside << "; of the others, lowest " << lowestRatio << ", lowest adjusted p " << lowestP << "\n";
}

#endif  // !MARNOSCOPE_SANITIZED

TEST(CompareReadmeExample, ThreeRunsOfOneMachineTellNoIoDifferenceAndNameTheNoisyFigures) {
  const std::string docs = std::string(MARNOSCOPE_SOURCE_DIR) + "/docs/compare-runs/";
  const std::string files = ShellQuote(docs + "linux-1.txt") + " " + ShellQuote(docs + "linux-2.txt") + " " +
                            ShellQuote(docs + "linux-3.txt");
  nlohmann::json c = CompareJson(files);
  int io = 0;
  for (const auto& f : c["figures"]) {
    if (f["subsystem"] != "io") continue;
    for (size_t s = 1; s < 3; ++s) {
      ++io;
      std::string verdict = f["sets"][s]["verdict"];
      EXPECT_TRUE(verdict == "same" || verdict == "too_few") << f["label"] << " " << verdict;
    }
  }
  EXPECT_EQ(io, 10);
  CommandResult text = RunShell(kReport + " compare " + files);
  ASSERT_EQ(text.exitCode, 0) << text.err;
  // One run a set: each volume figure has one sample, and four runs would tell.
  EXPECT_NE(text.out.find("  IO.RandomShortSmallWait "), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("runs in each set could tell a difference (--runs)"), std::string::npos) << text.out;
  // One run a set has no spread between runs to be noisy in; its
  // repetitions pooled do.
  EXPECT_TRUE(c["noisy"].empty()) << c.dump(1);
  c = CompareJson("--sample repetition " + files);
  text = RunShell(kReport + " compare --sample repetition " + files);
  ASSERT_FALSE(c["noisy"].empty()) << c.dump(1);
  // The note, its lines joined.
  size_t start = text.out.find("\nNoisy: ");
  ASSERT_NE(start, std::string::npos) << text.out;
  std::string noisy = text.out.substr(start + 1, text.out.find("(--runs).", start) - start);
  std::replace(noisy.begin(), noisy.end(), '\n', ' ');
  for (const auto& label : c["noisy"]) EXPECT_NE(noisy.find(label.get<std::string>()), std::string::npos) << label;
  EXPECT_NE(noisy.find("quiet machine"), std::string::npos) << noisy;
}

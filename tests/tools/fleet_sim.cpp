// fleet_sim: a fleet of machines in the folders that `marnoscope speed -o
// DIR/` writes, made up from real speed runs, for the tests and benchmarks
// of the fleet screen (marnoscope-report fleet DIR...):
//
//   fleet_sim --out DIR --seed N [--machines 10000] [--groups 20] [--runs 5]
//             [--noise 0.03] [--spread 0.01] [--disturbed 0.01] [--fault-share 0.005]
//             [--fault-slowdown 0.10] [--template FILE]... [--truth FILE] [--runs-per-file 1]
//
// DIR/NAME/machine.json is each machine's record (marnoscope-machine/1, as
// the host writes it), and beside it speed-YYYYMMDD-HHMMSS-N.txt its runs,
// --runs-per-file of them in each file (the last file may hold fewer). DIR
// must be empty or not there yet. The same arguments give the same bytes.
//
// The machines come in --groups groups, from 10 to 2,000 machines each
// where the fleet allows (log-spaced sizes). A group is one kind of
// machine: its processor, memory, volume, firmware and system. With three
// groups or more, group g01 is a virtual machine (KVM) on the processor of
// group g00, and so is every fourth group from g03 on, each on a processor
// of its own. A virtual machine of a group runs at a fixed share of its
// processor's physical speed (kVirtualSpeed). Machines are named gGG-mMMMM.
//
// Each group takes one run of the templates (--template, by default
// docs/compare-runs/linux-1.txt, -2 and -3 of the source tree), in turn from
// a place the seed chooses. Every run of a machine is that run with each
// measured number at a speed factor of
//
//   group share * machine offset * fault * disturbance * noise
//
// - the machine's offset: exp(N(0, --spread)), one draw per machine and
//   subsystem (CPU, FILE, memory, IO);
// - a fault: --fault-share of the machines (at least one where the share is
//   above 0 and the fleet has 100 machines or more) run --fault-slowdown
//   slower in one subsystem, chosen at random, in every run;
// - a disturbed run, with probability --disturbed: the whole run at half
//   speed;
// - noise: exp(N(0, --noise)), one draw per measured number (each time of
//   a line, or the count of a line that counts what was done in a fixed
//   time), so the repetitions of a line vary apart.
//
// A speed factor f makes a time T take T / f and a count done in a fixed
// time C * f; a line whose count reached the benchmark's limit first (the
// file churn's 5,000 files, the CPU loop's 50,000 blocks) or whose time
// would now reach the limit is ended the other way, as the benchmark would
// have ended it. What a line derives from its time (MB/sec, kB/sec, the
// time per read) is computed from the new time by the probe's own rate
// rule and printed in its own formats; counts that measure nothing (failed
// reads, the far region) and failure lines stay as they are.
//
// Normal draws are Box-Muller over std::mt19937_64, never the standard
// library's distributions, so the fleet is the same whatever library it is
// built with. Each machine draws from an engine of its own, seeded from
// --seed and its number.
//
// Through time (--weekly): each run is a set of its own, a week after the
// last, so that a machine's folder is a year of a weekly timer's runs.
// Then:
// - run noise: exp(N(0, --run-noise)), one draw per run and line, the
//   spread of one figure's runs from week to week, and
//   exp(N(0, --run-shared-noise)), one draw per run and subsystem, what
//   the figures of a subsystem share of it;
// - a step: --step-share of the machines run one subsystem, chosen at
//   random, at a speed factor of 1 - size (a size drawn from --step-sizes,
//   slower or, for one step in four, faster by as much) from a week drawn
//   from [8, runs - 8) on (two sides of a change, and as many again); --step-record-share of those steps come with a
//   new kernel in the machine's record that week (machine-STAMP.json);
// - a roll-out: --rollout-share of group --rollout-group's machines get a
//   new microcode in week --rollout-week and run CPU --rollout-slowdown
//   slower from then on; --rollout-bystanders of the group's other
//   machines get the microcode too, and no slowdown.
//
// --truth FILE (outside DIR: the screen refuses files in a fleet's folder
// that it does not know) writes what was made as JSON: the settings, each
// group (its machines, whether virtual, its processor, template run and
// speed shares) and each machine (its group, its fault's subsystem or null,
// and which of its runs were disturbed).
#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <map>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/rate.h"
#include "results/model/machine.h"
#include "results/model/memory_families.h"
#include "results/reading/parser.h"
#include "storage/read_lines.h"
#include "storage/volume_reads.h"

namespace fs = std::filesystem;
using marnoscope::results::Machine;
using marnoscope::results::MemoryModule;

namespace {

// ---- Random draws ---------------------------------------------------------

uint64_t SplitMix(uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

const double kPi = 3.14159265358979323846;

class Draws {
 public:
  explicit Draws(uint64_t seed) : engine_(seed) {}

  // In [0, 1), 53 bits.
  double Uniform() { return double(engine_() >> 11) * 0x1.0p-53; }
  // In [0, n), n > 0.
  uint64_t Below(uint64_t n) { return engine_() % n; }
  // N(0, 1), Box-Muller; each pair of uniforms gives one draw.
  double Normal() {
    double u1 = double((engine_() >> 11) + 1) * 0x1.0p-53;  // (0, 1]: log(u1) is finite
    double u2 = Uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2);
  }
  // exp(N(0, sigma)): a log-normal factor around 1.
  double LogNormal(double sigma) { return std::exp(sigma * Normal()); }

 private:
  std::mt19937_64 engine_;
};

template <typename T>
void Shuffle(std::vector<T>& items, Draws& draws) {
  for (size_t i = items.size(); i > 1; --i) std::swap(items[i - 1], items[draws.Below(i)]);
}

// ---- Template runs: each line of a speed run, with what its numbers are ---

enum Subsystem { kCpu, kFile, kMemory, kIo, kSubsystems };
const char* const kSubsystemNames[kSubsystems] = {"cpu", "file", "memory", "io"};

enum class LineKind {
  kVerbatim,     // an empty line, a failure, the banner: copied
  kTime,         // PREFIX%d: one time
  kTwoTimes,     // PREFIX%d %d: the caller's time and the worker's
  kFixedTime,    // CPU.t2 %d %d: blocks done in about a second
  kChurn,        // FILE.tN %d %d: files made within 400 ms, at most 5,000
  kClear,        // MEM.AllocClear %d (%d MB/sec)
  kSmallReads,   // <key> %d (%.2fmS) (%d kB/sec) (Error %d)
  kBigReads,     // <key> %d (%.2fmS) (%d MB/sec)
  kQueuedReads,  // IO.SeqBigQueue %d (%.2fmS) (%d MB/sec) [%d]
};

struct LineRule {
  std::string pattern;  // literal text, %d an integer, %f a decimal
  LineKind kind;
  Subsystem subsystem;
};

// The memory benchmark's clear pass covers its 200 MiB buffer.
const double kClearedBytes = 209715200;
// The limits of the phases that run until a time or a count is reached.
const int64_t kBlockLimit = 50000, kBlockPhaseMs = 1000;  // CPU.t2: 50,000,000 sweeps of 1,000
const int64_t kFileLimit = 5000, kChurnPhaseMs = 400;     // FILE.tN

const std::vector<LineRule>& LineRules() {
  static const std::vector<LineRule> rules = [] {
    std::vector<LineRule> all = {
        {"CPU.t1 %d", LineKind::kTime, kCpu},
        {"CPU.t2 %d %d", LineKind::kFixedTime, kCpu},
        {"FILE.t1 %d %d", LineKind::kChurn, kFile},
        {"FILE.t2 %d %d", LineKind::kChurn, kFile},
        {"FILE.t3 %d %d", LineKind::kChurn, kFile},
        {"MEM.AllocClear %d (%d MB/sec)", LineKind::kClear, kMemory},
        {"IO.RandomShortSmallWait %d (%fmS) (%d kB/sec) (Error %d)", LineKind::kSmallReads, kIo},
        {"IO.RandomLongSmallWait %d (%fmS) (%d kB/sec) (Error %d)", LineKind::kSmallReads, kIo},
        {"IO.SeqBigWait %d (%fmS) (%d MB/sec)", LineKind::kBigReads, kIo},
        {"IO.SeqBigWaitGap %d (%fmS) (%d MB/sec)", LineKind::kBigReads, kIo},
        {"IO.SeqBigQueue %d (%fmS) (%d MB/sec) [%d]", LineKind::kQueuedReads, kIo},
    };
    using marnoscope::results::kMemoryFamilies;
    for (size_t f = 0; f < marnoscope::results::kMemoryFamilyCount; ++f)
      for (size_t p = 0; p < kMemoryFamilies[f].passCount; ++p)
        all.push_back({kMemoryFamilies[f].passes[p].pattern,
                       kMemoryFamilies[f].parallel ? LineKind::kTwoTimes : LineKind::kTime, kMemory});
    return all;
  }();
  return rules;
}

// Whether `line` fits `pattern`; its integers into `numbers`.
bool Fits(const std::string& line, const std::string& pattern, std::vector<int64_t>* numbers) {
  numbers->clear();
  size_t at = 0;
  for (size_t p = 0; p < pattern.size(); ++p) {
    if (pattern[p] == '%' && p + 1 < pattern.size() && (pattern[p + 1] == 'd' || pattern[p + 1] == 'f')) {
      bool decimal = pattern[++p] == 'f';
      size_t start = at;
      if (!decimal && at < line.size() && line[at] == '-') ++at;
      size_t digits = at;
      while (at < line.size() && isdigit(static_cast<unsigned char>(line[at]))) ++at;
      if (decimal && at < line.size() && line[at] == '.') {
        ++at;
        while (at < line.size() && isdigit(static_cast<unsigned char>(line[at]))) ++at;
      }
      if (at == digits || at - digits > 18) return false;
      if (!decimal) numbers->push_back(std::stoll(line.substr(start, at - start)));
      continue;
    }
    if (at >= line.size() || line[at] != pattern[p]) return false;
    ++at;
  }
  return at == line.size();
}

struct TemplateLine {
  LineKind kind = LineKind::kVerbatim;
  Subsystem subsystem = kCpu;
  std::string text;         // the key (up to the first number) or the whole verbatim line
  std::vector<int64_t> numbers;
};

struct TemplateRun {
  std::string name;  // "docs/compare-runs/linux-1.txt run 1", for the truth
  std::string file;
  int index = 1;
  std::vector<TemplateLine> lines;
  bool crlf = false;  // a Windows run: its lines end in CR LF
};

// What a line that is no figure may be: kept as it is.
bool IsVerbatim(const std::string& line) {
  return line.empty() || line.rfind("Marnoscope: ", 0) == 0 || line.find(" FAIL") != std::string::npos ||
         line.find(" failed gle=") != std::string::npos || line.rfind("ERROR.", 0) == 0;
}

// The speed runs of template file `path` (named `shown` in the truth) onto
// `runs`; false with why.
bool ReadTemplate(const std::string& path, const std::string& shown, std::vector<TemplateRun>* runs,
                  std::string* why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *why = path + ": cannot be read";
    return false;
  }
  std::stringstream whole;
  whole << in.rdbuf();
  std::string text = whole.str();
  if (text.empty() || text.back() != '\n') {
    *why = path + ": the last line has no line end";
    return false;
  }
  // The report program's reader says where each run begins.
  marnoscope::results::Parser parser(path);
  std::vector<std::string> lines;
  std::vector<bool> crs;
  std::vector<size_t> starts;  // the first line of each run
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    std::string line = text.substr(at, end - at);
    at = end + 1;
    bool cr = !line.empty() && line.back() == '\r';
    if (cr) line.pop_back();
    size_t before = parser.FinishedRuns();
    parser.FeedLine(line);
    if (parser.FinishedRuns() != before || lines.empty()) starts.push_back(lines.size());
    lines.push_back(line);
    crs.push_back(cr);
  }
  std::vector<marnoscope::results::Run> parsed = parser.FinishAll();
  if (parser.ErrorCount() > 0) {
    *why = marnoscope::results::FormatDiagnostic(parser.Errors().front());
    return false;
  }
  if (parsed.size() != starts.size()) {
    *why = path + ": its runs cannot be told apart";
    return false;
  }
  for (size_t r = 0; r < parsed.size(); ++r) {
    if (parsed[r].kind != marnoscope::results::RunKind::kSpeed) {
      *why = path + ": run " + std::to_string(r + 1) + " is no speed run";
      return false;
    }
    TemplateRun run;
    run.file = shown;
    run.index = int(r + 1);
    run.name = shown + " run " + std::to_string(r + 1);
    run.crlf = crs[starts[r]];
    size_t end = r + 1 < starts.size() ? starts[r + 1] : lines.size();
    for (size_t l = starts[r]; l < end; ++l) {
      TemplateLine line;
      const LineRule* rule = nullptr;
      for (const LineRule& candidate : LineRules())
        if (Fits(lines[l], candidate.pattern, &line.numbers)) {
          rule = &candidate;
          break;
        }
      if (rule) {
        line.kind = rule->kind;
        line.subsystem = rule->subsystem;
        line.text = rule->pattern.substr(0, rule->pattern.find('%'));
        if (line.kind == LineKind::kSmallReads || line.kind == LineKind::kBigReads) line.text.pop_back();  // the key
      } else if (IsVerbatim(lines[l])) {
        line.text = lines[l];
      } else {
        *why = path + ":" + std::to_string(l + 1) + ": a line whose numbers cannot be scaled: " + lines[l];
        return false;
      }
      run.lines.push_back(line);
    }
    runs->push_back(run);
  }
  return true;
}

// ---- One run at its speeds -------------------------------------------------

int32_t Clamped(double value) {
  if (!(value < 2147483647.0)) return 2147483647;
  return int32_t(std::max(0.0, std::floor(value + 0.5)));
}

// A time at speed factor `f`.
int32_t TimeAt(int64_t ms, double f) { return Clamped(double(ms) / f); }

// A phase that runs until `limitMs` have passed or `limitCount` things are
// done, whichever comes first, seen as `ms` and `count`: at speed factor f.
void PhaseAt(int64_t ms, int64_t count, double f, int64_t limitCount, int64_t limitMs, int32_t* newMs,
             int32_t* newCount) {
  *newMs = int32_t(ms);
  *newCount = int32_t(count);
  if (count <= 0 || ms <= 0) return;  // nothing done, or within one tick: no rate to scale
  double perMs = double(count) / double(ms) * f;
  if (count < limitCount) {
    // Ended by its time, which stays; unless it now reaches the count first.
    double done = double(count) * f;
    if (done < double(limitCount)) {
      *newCount = std::max(1, Clamped(done));
      return;
    }
    *newCount = int32_t(limitCount);
    *newMs = std::min(Clamped(double(limitCount) / perMs), int32_t(limitMs));
    return;
  }
  // Ended by its count; unless its time now reaches the limit first.
  double took = double(ms) / f;
  if (took < double(limitMs)) {
    *newMs = Clamped(took);
    return;
  }
  *newMs = int32_t(limitMs);
  *newCount = std::min(Clamped(perMs * double(limitMs)), int32_t(limitCount - 1));
}

// Writes `run` at the speed factors `speed` (per subsystem), each measured
// number with its own noise from `draws`.
void WriteRun(FILE* out, const TemplateRun& run, const std::array<double, kSubsystems>& speed, double noise,
              Draws& draws, double runNoise = 0) {
  // Each figure's factor of this run: one draw per line's key, the same for
  // its repetitions.
  std::map<std::string, double> figureFactor;
  for (const TemplateLine& line : run.lines) {
    const std::vector<int64_t>& n = line.numbers;
    double figure = 1;
    if (runNoise > 0 && line.kind != LineKind::kVerbatim) {
      auto [at, added] = figureFactor.emplace(line.text, 1.0);
      if (added) at->second = draws.LogNormal(runNoise);
      figure = at->second;
    }
    auto at = [&] { return speed[line.subsystem] * figure * draws.LogNormal(noise); };
    const char* key = line.text.c_str();
    switch (line.kind) {
      case LineKind::kVerbatim:
        fprintf(out, "%s\n", key);
        break;
      case LineKind::kTime:
        fprintf(out, "%s%d\n", key, TimeAt(n[0], at()));
        break;
      case LineKind::kTwoTimes: {
        int32_t own = TimeAt(n[0], at());
        fprintf(out, "%s%d %d\n", key, own, TimeAt(n[1], at()));
        break;
      }
      case LineKind::kFixedTime:
      case LineKind::kChurn: {
        bool blocks = line.kind == LineKind::kFixedTime;
        int32_t ms, count;
        PhaseAt(n[0], n[1], at(), blocks ? kBlockLimit : kFileLimit, blocks ? kBlockPhaseMs : kChurnPhaseMs, &ms,
                &count);
        fprintf(out, "%s%d %d\n", key, ms, count);
        break;
      }
      case LineKind::kClear: {
        int32_t ms = TimeAt(n[0], at());
        fprintf(out, "MEM.AllocClear %d (%d MB/sec)\n", ms, MegaBytesPerSecond(kClearedBytes, ms));
        break;
      }
      case LineKind::kSmallReads:
        WriteSmallReadsLine(out, key, TimeAt(n[0], at()), int32_t(n[2]));
        break;
      case LineKind::kBigReads:
        WriteBigReadsLine(out, key, TimeAt(n[0], at()));
        break;
      case LineKind::kQueuedReads:
        WriteQueuedReadsLine(out, TimeAt(n[0], at()), int32_t(n[2]));
        break;
    }
  }
}

// ---- The kinds of machine -------------------------------------------------

struct Processor {
  const char* brand;
  const char* vendor;
  uint32_t family, model, stepping;
  const char* microcode;
  int64_t logical, sockets;
  int64_t baseMhz, maxMhz;  // 0: not shown (AMD's cpufreq has no base frequency)
  const char* memoryType;
  int64_t memoryMts;
  bool server;
};

const Processor kProcessors[] = {
    {"Intel(R) Xeon(R) Gold 6248R CPU @ 3.00GHz", "GenuineIntel", 6, 85, 7, "0x5003604", 96, 2, 3000, 4000, "DDR4", 2933, true},
    {"Intel(R) Xeon(R) Platinum 8380 CPU @ 2.30GHz", "GenuineIntel", 6, 106, 6, "0xd0003a5", 160, 2, 2300, 3400, "DDR4", 3200, true},
    {"Intel(R) Xeon(R) Silver 4314 CPU @ 2.40GHz", "GenuineIntel", 6, 106, 6, "0xd0003a5", 64, 2, 2400, 3400, "DDR4", 2666, true},
    {"Intel(R) Xeon(R) Platinum 8480+", "GenuineIntel", 6, 143, 8, "0x2b000571", 224, 2, 2000, 3800, "DDR5", 4800, true},
    {"Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz", "GenuineIntel", 6, 79, 1, "0xb000040", 56, 2, 2400, 3300, "DDR4", 2400, true},
    {"Intel(R) Xeon(R) E-2288G CPU @ 3.70GHz", "GenuineIntel", 6, 158, 13, "0xf8", 16, 1, 3700, 5000, "DDR4", 2666, true},
    {"Intel(R) Xeon(R) W-2245 CPU @ 3.90GHz", "GenuineIntel", 6, 85, 7, "0x5003604", 16, 1, 3900, 4700, "DDR4", 2933, false},
    {"Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz", "GenuineIntel", 6, 158, 10, "0xf4", 12, 1, 3200, 4600, "DDR4", 2666, false},
    {"Intel(R) Core(TM) i9-9900K CPU @ 3.60GHz", "GenuineIntel", 6, 158, 12, "0xf8", 16, 1, 3600, 5000, "DDR4", 2666, false},
    {"Intel(R) Core(TM) i5-10500 CPU @ 3.10GHz", "GenuineIntel", 6, 165, 3, "0xfc", 12, 1, 3100, 4500, "DDR4", 2666, false},
    {"11th Gen Intel(R) Core(TM) i7-1185G7 @ 3.00GHz", "GenuineIntel", 6, 140, 1, "0xb4", 8, 1, 3000, 4800, "LPDDR4", 4266, false},
    {"12th Gen Intel(R) Core(TM) i7-12700", "GenuineIntel", 6, 151, 2, "0x2e", 20, 1, 2100, 4900, "DDR5", 4800, false},
    {"13th Gen Intel(R) Core(TM) i5-13500", "GenuineIntel", 6, 191, 2, "0x2e", 20, 1, 2500, 4800, "DDR5", 4800, false},
    {"AMD EPYC 7742 64-Core Processor", "AuthenticAMD", 23, 49, 0, "0x830107a", 256, 2, 0, 2250, "DDR4", 3200, true},
    {"AMD EPYC 7302P 16-Core Processor", "AuthenticAMD", 23, 49, 0, "0x8301055", 32, 1, 0, 3000, "DDR4", 3200, true},
    {"AMD EPYC 7543 32-Core Processor", "AuthenticAMD", 25, 1, 1, "0xa0011d1", 128, 2, 0, 3737, "DDR4", 3200, true},
    {"AMD EPYC 9654 96-Core Processor", "AuthenticAMD", 25, 17, 1, "0xa101148", 384, 2, 0, 3707, "DDR5", 4800, true},
    {"AMD EPYC 9124 16-Core Processor", "AuthenticAMD", 25, 17, 1, "0xa10113e", 32, 1, 0, 3711, "DDR5", 4800, true},
    {"AMD Ryzen 7 3700X 8-Core Processor", "AuthenticAMD", 23, 113, 0, "0x8701021", 16, 1, 0, 4426, "DDR4", 3200, false},
    {"AMD Ryzen 5 PRO 4650G with Radeon Graphics", "AuthenticAMD", 23, 96, 1, "0x8600106", 12, 1, 0, 4308, "DDR4", 3200, false},
    {"AMD Ryzen 9 5950X 16-Core Processor", "AuthenticAMD", 25, 33, 0, "0xa201016", 32, 1, 0, 5083, "DDR4", 3600, false},
    {"AMD Ryzen 9 7950X 16-Core Processor", "AuthenticAMD", 25, 97, 2, "0xa601203", 32, 1, 0, 5881, "DDR5", 5200, false},
};
const size_t kProcessorCount = sizeof kProcessors / sizeof kProcessors[0];

struct System {
  const char* name;
  const char* kernel;
};
const System kSystems[] = {
    {"Debian GNU/Linux 12 (bookworm)", "Linux 6.1.0-18-amd64"},
    {"Ubuntu 22.04.4 LTS", "Linux 5.15.0-105-generic"},
    {"Ubuntu 24.04 LTS", "Linux 6.8.0-31-generic"},
    {"Rocky Linux 9.3 (Blue Onyx)", "Linux 5.14.0-362.8.1.el9_3.x86_64"},
};

struct Disk {
  const char* device;
  const char* model;
  int64_t gib;
  bool rotational;
};
const Disk kDisks[] = {
    {"/dev/nvme0n1p2", "SAMSUNG MZVL2512HCJQ-00B00", 476, false},
    {"/dev/nvme0n1p3", "Samsung SSD 980 PRO 1TB", 930, false},
    {"/dev/nvme1n1p1", "INTEL SSDPE2KX020T8", 1863, false},
    {"/dev/sda2", "INTEL SSDSC2KB960G8", 893, false},
    {"/dev/sda3", "Micron_5300_MTFDDAK480TDS", 446, false},
    {"/dev/sdb1", "ST4000NM0035-1V4107", 3726, true},
};
const char* const kFileSystems[] = {"ext4", "xfs", "btrfs"};

struct Firmware {
  const char* vendor;
  const char* version;
  const char* date;
};
const Firmware kFirmware[] = {
    {"American Megatrends International, LLC.", "2.4", "08/12/2022"},
    {"Dell Inc.", "2.19.1", "11/07/2023"},
    {"HPE", "U46", "09/22/2023"},
    {"LENOVO", "M3AKT59A", "03/15/2024"},
    {"American Megatrends Inc.", "3.4", "05/04/2021"},
};
const Firmware kVirtualFirmware = {"SeaBIOS", "1.16.2-debian-1.16.2-1", "04/01/2014"};

// What a virtual machine keeps of its processor's physical speed, by
// subsystem: little of the CPU loop, more of the file churn's system calls
// and most of the volume's reads through virtio.
const std::array<double, kSubsystems> kVirtualSpeed = {0.98, 0.85, 0.95, 0.70};

template <typename T, size_t N>
const T& Pick(const T (&items)[N], Draws& draws) {
  return items[draws.Below(N)];
}

const int64_t kGiB = int64_t(1) << 30;

// What the system shows of `installed` bytes: MemTotal, in whole kB, less
// what the kernel and firmware keep.
int64_t UsableMemory(int64_t installed) { return installed / 1024 * 97 / 100 * 1024; }

struct Group {
  std::string name;
  size_t machines = 0;
  bool virtualMachine = false;
  Machine record;  // without its host name
  const TemplateRun* run = nullptr;
  std::array<double, kSubsystems> speed = {1, 1, 1, 1};
};

// The record of the machines of a group on processor `p`, `later`
// steppings on (groups beyond the list take its processors again so),
// whose runs come from template run `run`. The screen takes the machines
// of one disk model (or, virtual, of one disk size and file system) as
// peers in their file and volume figures, and those figures come from the
// template run: so the disk tells the template run, a physical one of two
// disks of its own, a virtual one a size and file system of its own.
Machine GroupRecord(const Processor& p, uint32_t later, bool virtualMachine, size_t run, Draws& draws) {
  Machine m;
  const System& system = Pick(kSystems, draws);
  m.osName = system.name;
  m.kernel = system.kernel;
  auto& mp = m.processor;
  mp.brand = p.brand;
  mp.vendor = p.vendor;
  mp.family = p.family;
  mp.model = p.model;
  mp.stepping = p.stepping + later;
  std::vector<MemoryModule> modules;
  if (virtualMachine) {
    // A KVM guest: a share of the host's processors, no frequency shown,
    // QEMU's memory devices (16 GiB each, of no type SMBIOS names).
    mp.microcode = "0x1";
    const int64_t vcpus[] = {4, 8, 16, 32};
    mp.logicalProcessors = std::min(p.logical, vcpus[draws.Below(4)]);
    mp.sockets = 1;
    mp.hypervisor = "KVMKVMKVM";
    const int64_t sizes[] = {16, 32, 64};
    int64_t gib = sizes[draws.Below(3)];
    for (int64_t left = gib; left > 0; left -= 16)
      modules.push_back({std::min<int64_t>(left, 16) * kGiB, std::nullopt, std::nullopt, std::nullopt});
    m.memory.totalBytes = UsableMemory(gib * kGiB);
    m.memory.numaNodes = 1;
    const char* const devices[] = {"/dev/vda1", "/dev/vda2", "/dev/sda1"};
    m.volume.device = devices[draws.Below(3)];
    const int64_t disks[] = {50, 100, 200, 500, 1000, 2000};
    m.volume.sizeBytes = disks[run % 6] * kGiB;
    m.volume.rotational = true;  // virtio disks say so
    m.firmware.vendor = kVirtualFirmware.vendor;
    m.firmware.version = kVirtualFirmware.version;
    m.firmware.date = kVirtualFirmware.date;
  } else {
    mp.microcode = p.microcode;
    mp.logicalProcessors = p.logical;
    mp.sockets = p.sockets;
    if (p.baseMhz) mp.baseMhz = p.baseMhz;
    mp.maxMhz = p.maxMhz;
    const int64_t perSocket[] = {4, 8, 12};
    const int64_t serverSizes[] = {16, 32, 64};
    const int64_t desktopSizes[] = {8, 16, 32};
    int64_t count = p.server ? perSocket[draws.Below(3)] * p.sockets : 2 * int64_t(1 + draws.Below(2));
    int64_t gib = p.server ? serverSizes[draws.Below(3)] : desktopSizes[draws.Below(3)];
    for (int64_t i = 0; i < count; ++i)
      modules.push_back({gib * kGiB, std::string(p.memoryType), p.memoryMts, std::nullopt});
    m.memory.totalBytes = UsableMemory(count * gib * kGiB);
    m.memory.numaNodes = p.sockets;
    const Disk& disk = kDisks[(2 * run + draws.Below(2)) % 6];
    m.volume.device = disk.device;
    m.volume.model = disk.model;
    m.volume.sizeBytes = disk.gib * kGiB;
    m.volume.rotational = disk.rotational;
    const Firmware& firmware = Pick(kFirmware, draws);
    m.firmware.vendor = firmware.vendor;
    m.firmware.version = firmware.version;
    m.firmware.date = firmware.date;
  }
  m.memory.modules = modules;
  m.volume.fileSystem = virtualMachine ? kFileSystems[run % 3] : Pick(kFileSystems, draws);
  return m;
}

// The sizes of `groups` groups of `machines` in all, smallest first,
// log-spaced: from 10 to 2,000 machines where the fleet allows (that range
// with its low end raised or its high end lowered until the sizes sum to
// the fleet); beyond 2,000 a group, from 2,000 up; as even as may be where
// the fleet has fewer than 10 a group.
std::vector<size_t> GroupSizes(size_t machines, size_t groups) {
  const double kLow = 10, kHigh = 2000;
  std::vector<size_t> sizes(groups, machines / groups);
  for (size_t g = 0; g < machines % groups; ++g) ++sizes[groups - 1 - g];
  if (groups < 2 || double(machines) < kLow * double(groups)) return sizes;
  auto spaced = [&](double low, double high, std::vector<double>* each) {
    double sum = 0;
    for (size_t g = 0; g < groups; ++g) {
      double size = low * std::pow(high / low, double(g) / double(groups - 1));
      if (each) (*each)[g] = size;
      sum += size;
    }
    return sum;
  };
  // Which end moves, between which bounds, with the other end where.
  double fixed, a, b;
  bool lowMoves;
  if (spaced(kLow, kHigh, nullptr) >= double(machines)) {
    lowMoves = false, fixed = kLow, a = kLow, b = kHigh;
  } else if (kHigh * double(groups) >= double(machines)) {
    lowMoves = true, fixed = kHigh, a = kLow, b = kHigh;
  } else {
    lowMoves = false, fixed = kHigh, a = kHigh, b = double(machines);
  }
  auto sum = [&](double moving) { return lowMoves ? spaced(moving, fixed, nullptr) : spaced(fixed, moving, nullptr); };
  for (int i = 0; i < 200; ++i) {
    double mid = (a + b) / 2;
    (sum(mid) < double(machines) ? a : b) = mid;
  }
  double low = lowMoves ? (a + b) / 2 : fixed, high = lowMoves ? fixed : (a + b) / 2;
  std::vector<double> exact(groups);
  spaced(low, high, &exact);
  // Whole machines: each size rounded down, then one more for those with
  // the largest fractions until the sum is the fleet's.
  size_t total = 0;
  std::vector<size_t> order(groups);
  for (size_t g = 0; g < groups; ++g) {
    sizes[g] = size_t(std::floor(exact[g]));  // at least the low end
    total += sizes[g];
    order[g] = g;
  }
  std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
    return exact[x] - std::floor(exact[x]) > exact[y] - std::floor(exact[y]);
  });
  for (size_t i = 0; total < machines; ++i, ++total) ++sizes[order[i % groups]];
  return sizes;
}

// "YYYYMMDD-HHMMSS" of `seconds` since 1970 in UTC.
std::string Stamp(int64_t seconds) {
  int64_t days = seconds / 86400, rest = seconds % 86400;
  // The civil date of a day count (days from 1970-01-01).
  int64_t z = days + 719468;
  int64_t era = z / 146097;
  int64_t dayOfEra = z - era * 146097;
  int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  int64_t mp = (5 * dayOfYear + 2) / 153;
  int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
  int64_t month = mp < 10 ? mp + 3 : mp - 9;
  int64_t year = yearOfEra + era * 400 + (month <= 2);
  char text[32];
  snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", int(year), int(month), int(day), int(rest / 3600),
           int(rest / 60 % 60), int(rest % 60));
  return text;
}

// The sets begin within two weeks from Monday 3 March 2025, 00:00 UTC.
const int64_t kFirstStamp = 1740960000;
const int64_t kStampSpread = 14 * 86400;

bool WriteWhole(const std::string& path, const char* bytes, size_t size, std::string* why) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  bool written = fd >= 0;
  while (written && size > 0) {
    ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) bytes += n, size -= size_t(n);
  }
  if (fd >= 0 && close(fd) != 0) written = false;
  if (!written) *why = path + ": " + strerror(errno);
  return written;
}

// A run file's bytes: the lines in memory, CR LF where the template's were.
class RunFile {
 public:
  RunFile() : stream_(open_memstream(&bytes_, &size_)) {}
  ~RunFile() {
    if (stream_) fclose(stream_);
    free(bytes_);
  }
  FILE* stream() { return stream_; }
  bool Write(const std::string& path, bool crlf, std::string* why) {
    fclose(stream_);
    stream_ = nullptr;
    if (!crlf) return WriteWhole(path, bytes_, size_, why);
    std::string text;
    text.reserve(size_ + size_ / 8);
    for (size_t i = 0; i < size_; ++i) {
      if (bytes_[i] == '\n') text += '\r';
      text += bytes_[i];
    }
    return WriteWhole(path, text.data(), text.size(), why);
  }

 private:
  char* bytes_ = nullptr;
  size_t size_ = 0;
  FILE* stream_;
};

// Whether `inner` is `outer` or lies within it.
bool Within(const fs::path& inner, const fs::path& outer) {
  fs::path a = fs::weakly_canonical(fs::absolute(inner)), b = fs::weakly_canonical(fs::absolute(outer));
  auto ai = a.begin(), bi = b.begin();
  for (; bi != b.end(); ++ai, ++bi) {
    if (bi->empty()) continue;  // the trailing separator
    if (ai == a.end() || *ai != *bi) return false;
  }
  return true;
}

int Fail(const std::string& why, int status = 1) {
  fprintf(stderr, "fleet_sim: %s\n", why.c_str());
  return status;
}

struct Settings {
  std::string out;
  uint64_t seed = 0;
  size_t machines = 10000, groups = 20, runs = 5, runsPerFile = 1;
  double noise = 0.03, spread = 0.01, disturbed = 0.01, faultShare = 0.005, faultSlowdown = 0.10;
  std::vector<std::string> templates;
  std::string truth;
  bool weekly = false;
  double runNoise = 0, runSharedNoise = 0, stepShare = 0, stepRecordShare = 0;
  std::vector<double> stepSizes{0.05, 0.10, 0.20};
  std::string rolloutGroup;
  double rolloutShare = 0.15, rolloutSlowdown = 0.08, rolloutBystanders = 0.01;
  size_t rolloutWeek = 26;
};

const int64_t kWeek = 7 * 86400;

// A machine's step through time, where it has one.
struct Step {
  int subsystem = -1;
  size_t week = 0;      // the first run at the new speed, from 0
  double factor = 1;    // the speed from then on
  bool record = false;  // with a new kernel that week
};

// The record of a later state, written as the host would.
bool WriteState(const std::string& folder, const std::string& stamp, const Machine& record, std::string* why) {
  std::string json =
      nlohmann::ordered_json(record).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  return WriteWhole(folder + "/machine-" + stamp + ".json", json.data(), json.size(), why);
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  CLI::App app{"fleet_sim: a seeded fleet of machines' speed runs, in the folders of marnoscope speed -o DIR/",
               "fleet_sim"};
  app.add_option("--out", s.out, "the fleet's folder: one folder per machine (made; must be empty)")->required();
  app.add_option("--seed", s.seed, "the seed: the same seed, the same fleet")->required();
  app.add_option("--machines", s.machines, "machines in the fleet")->check(CLI::Range(size_t(1), size_t(10000000)))
      ->capture_default_str();
  app.add_option("--groups", s.groups, "kinds of machine")->check(CLI::Range(size_t(1), size_t(100000)))
      ->capture_default_str();
  app.add_option("--runs", s.runs, "speed runs of each machine")->check(CLI::Range(size_t(1), size_t(1000)))
      ->capture_default_str();
  app.add_option("--noise", s.noise, "sigma of the log-normal noise of each measured number")
      ->check(CLI::Range(0.0, 1.0))->capture_default_str();
  app.add_option("--spread", s.spread, "sigma of each machine's log-normal offset per subsystem")
      ->check(CLI::Range(0.0, 1.0))->capture_default_str();
  app.add_option("--disturbed", s.disturbed, "probability that a run is disturbed: all of it at half speed")
      ->check(CLI::Range(0.0, 1.0))->capture_default_str();
  app.add_option("--fault-share", s.faultShare, "share of the machines slower in one subsystem")
      ->check(CLI::Range(0.0, 1.0))->capture_default_str();
  app.add_option("--fault-slowdown", s.faultSlowdown, "how much slower a fault makes its subsystem")
      ->check(CLI::Range(0.0, 0.99))->capture_default_str();
  app.add_option("--template", s.templates,
                 "a file of real speed runs to make the runs from (default: docs/compare-runs/linux-1.txt, -2, -3)");
  app.add_option("--truth", s.truth, "where to write what was made, as JSON (outside the fleet's folder)");
  app.add_option("--runs-per-file", s.runsPerFile, "runs in each run file")->check(CLI::Range(size_t(1), size_t(1000)))
      ->capture_default_str();
  app.add_flag("--weekly", s.weekly, "each run a set of its own, a week after the one before");
  app.add_option("--run-noise", s.runNoise, "with --weekly: sigma of each run's log-normal factor per subsystem")
      ->check(CLI::Range(0.0, 1.0))->capture_default_str();
  app.add_option("--run-shared-noise", s.runSharedNoise, "with --weekly: sigma of each run's factor per subsystem")
      ->check(CLI::Range(0.0, 1.0))->capture_default_str();
  app.add_option("--step-share", s.stepShare, "with --weekly: share of the machines with a step in one subsystem")
      ->check(CLI::Range(0.0, 1.0))->capture_default_str();
  app.add_option("--step-sizes", s.stepSizes, "the sizes a step is drawn from")->delimiter(',');
  app.add_option("--step-record-share", s.stepRecordShare, "share of the steps with a new kernel in the record")
      ->check(CLI::Range(0.0, 1.0))->capture_default_str();
  app.add_option("--rollout-group", s.rolloutGroup, "with --weekly: the group (gNN) a microcode roll-out slows");
  app.add_option("--rollout-share", s.rolloutShare, "share of the group's machines that it slows")
      ->check(CLI::Range(0.0, 1.0))->capture_default_str();
  app.add_option("--rollout-slowdown", s.rolloutSlowdown, "how much slower their CPU runs from then on")
      ->check(CLI::Range(0.0, 0.99))->capture_default_str();
  app.add_option("--rollout-bystanders", s.rolloutBystanders, "share of the group's others that get the microcode")
      ->check(CLI::Range(0.0, 1.0))->capture_default_str();
  app.add_option("--rollout-week", s.rolloutWeek, "the week of the roll-out, from 0")->capture_default_str();
  CLI11_PARSE(app, argc, argv);
  if (s.weekly) s.runsPerFile = 1;
  if (s.groups > s.machines) return Fail("--groups: more groups than machines", 2);

  // The templates.
  std::vector<TemplateRun> templates;
  std::string why;
  if (s.templates.empty()) {
    for (const char* name : {"docs/compare-runs/linux-1.txt", "docs/compare-runs/linux-2.txt",
                             "docs/compare-runs/linux-3.txt"})
      if (!ReadTemplate(std::string(MARNOSCOPE_SOURCE_DIR) + "/" + name, name, &templates, &why))
        return Fail(why + " (or give --template)");
  } else {
    for (const std::string& name : s.templates)
      if (!ReadTemplate(name, name, &templates, &why)) return Fail(why, 2);
  }

  // The folder, and the truth outside it.
  std::error_code error;
  if (fs::exists(s.out, error) && !fs::is_empty(s.out, error))
    return Fail("--out " + s.out + ": the folder is not empty", 2);
  if (!s.truth.empty() && Within(s.truth, s.out))
    return Fail("--truth " + s.truth + ": inside the fleet's folder, where the screen would refuse it", 2);
  fs::create_directories(s.out, error);
  if (error) return Fail(s.out + ": " + error.message());

  // The groups: sizes, processors, templates. Kind 0 serves groups g00
  // and its virtual twin g01.
  Draws fleet(SplitMix(s.seed));
  std::vector<size_t> sizes = GroupSizes(s.machines, s.groups);
  std::vector<size_t> processors(kProcessorCount);
  for (size_t p = 0; p < kProcessorCount; ++p) processors[p] = p;
  Shuffle(processors, fleet);
  const bool twins = s.groups >= 3;
  size_t firstTemplate = fleet.Below(templates.size());
  std::vector<Group> groups(s.groups);
  const int groupDigits = s.groups > 100 ? int(std::to_string(s.groups - 1).size()) : 2;
  for (size_t g = 0; g < s.groups; ++g) {
    Group& group = groups[g];
    size_t kind = twins && g >= 1 ? g - 1 : g;
    group.virtualMachine = twins && (g == 1 || (g >= 3 && g % 4 == 3));
    char name[32];
    snprintf(name, sizeof name, "g%0*zu", groupDigits, g);
    group.name = name;
    group.machines = sizes[g];
    const size_t run = (firstTemplate + kind) % templates.size();
    group.record = GroupRecord(kProcessors[processors[kind % kProcessorCount]], uint32_t(kind / kProcessorCount),
                               group.virtualMachine, run, fleet);
    group.run = &templates[run];
    if (group.virtualMachine) group.speed = kVirtualSpeed;
  }

  // The faulty machines, and the subsystem each is slower in.
  std::vector<int> fault(s.machines, -1);
  size_t faulty = size_t(std::floor(s.faultShare * double(s.machines) + 0.5));
  if (s.faultShare > 0 && s.machines >= 100) faulty = std::max<size_t>(faulty, 1);
  std::vector<size_t> everyone(s.machines);
  for (size_t m = 0; m < s.machines; ++m) everyone[m] = m;
  for (size_t i = 0; i < faulty; ++i) {
    std::swap(everyone[i], everyone[i + fleet.Below(s.machines - i)]);
    fault[everyone[i]] = int(fleet.Below(kSubsystems));
  }

  // The machines.
  size_t largest = *std::max_element(sizes.begin(), sizes.end());
  const int machineDigits = std::max(4, int(std::to_string(largest - 1).size()));
  nlohmann::ordered_json truthMachines = nlohmann::ordered_json::array();
  size_t number = 0;
  const size_t files = (s.runs + s.runsPerFile - 1) / s.runsPerFile;
  for (const Group& group : groups) {
    for (size_t i = 0; i < group.machines; ++i, ++number) {
      Draws draws(SplitMix(s.seed ^ SplitMix(number + 1)));
      char name[64];
      snprintf(name, sizeof name, "%s-m%0*zu", group.name.c_str(), machineDigits, i);
      std::string folder = s.out + "/" + name;
      if (mkdir(folder.c_str(), 0755) != 0) return Fail(folder + ": " + strerror(errno));
      Machine record = group.record;
      record.hostName = name;
      std::string json = nlohmann::ordered_json(record).dump(2, ' ', false,
                                                             nlohmann::ordered_json::error_handler_t::replace) + "\n";
      if (!WriteWhole(folder + "/machine.json", json.data(), json.size(), &why)) return Fail(why);

      std::array<double, kSubsystems> speed = group.speed;
      for (int k = 0; k < kSubsystems; ++k) {
        speed[size_t(k)] *= draws.LogNormal(s.spread);
        if (fault[number] == k) speed[size_t(k)] *= 1 - s.faultSlowdown;
      }
      const int64_t start = kFirstStamp + int64_t(draws.Below(kStampSpread));
      std::string head = folder + "/speed-" + Stamp(start) + "-";
      // Through time: the machine's step and its part in a roll-out, drawn
      // from its own engine whatever else it draws.
      Step step, rollout;
      bool bystander = false;
      if (s.weekly) {
        Draws when(SplitMix(s.seed ^ SplitMix(number + 1) ^ 0x5eed));
        if (when.Uniform() < s.stepShare && s.runs >= 17) {
          step.subsystem = int(when.Below(kSubsystems));
          step.week = 8 + size_t(when.Below(s.runs - 16));
          const double size = s.stepSizes[when.Below(s.stepSizes.size())];
          step.factor = when.Below(4) == 0 ? 1 / (1 - size) : 1 - size;
          step.record = when.Uniform() < s.stepRecordShare;
        }
        const double part = when.Uniform();
        if (group.name == s.rolloutGroup) {
          if (part < s.rolloutShare) rollout = {0, s.rolloutWeek, 1 - s.rolloutSlowdown, true};
          else bystander = when.Uniform() < s.rolloutBystanders;
        }
      }
      Machine state = record;
      nlohmann::ordered_json disturbedRuns = nlohmann::ordered_json::array();
      size_t run = 0;
      for (size_t f = 1; f <= files; ++f) {
        RunFile file;
        if (!file.stream()) return Fail(std::string("open_memstream: ") + strerror(errno));
        const std::string weekStamp = Stamp(start + int64_t(f - 1) * kWeek);
        if (s.weekly) {
          bool changed = false;
          if (step.subsystem >= 0 && step.record && f - 1 == step.week) {
            state.kernel = *state.kernel + "+1";
            changed = true;
          }
          if ((rollout.subsystem == 0 || bystander) && f - 1 == s.rolloutWeek) {
            state.processor.microcode = *state.processor.microcode + "a";
            changed = true;
          }
          if (changed && !WriteState(folder, weekStamp, state, &why)) return Fail(why);
        }
        for (size_t k = 0; k < s.runsPerFile && run < s.runs; ++k, ++run) {
          bool disturbed = draws.Uniform() < s.disturbed;
          std::array<double, kSubsystems> now = speed;
          if (s.weekly) {
            for (double& factor : now) factor *= draws.LogNormal(s.runSharedNoise);
            if (step.subsystem >= 0 && run >= step.week) now[size_t(step.subsystem)] *= step.factor;
            if (rollout.subsystem == 0 && run >= rollout.week) now[0] *= rollout.factor;
          }
          if (disturbed) {
            disturbedRuns.push_back(run + 1);
            for (double& factor : now) factor *= 0.5;
          }
          WriteRun(file.stream(), *group.run, now, s.noise, draws, s.weekly ? s.runNoise : 0);
        }
        const std::string file_name = s.weekly ? folder + "/speed-" + weekStamp + "-1.txt" : head + std::to_string(f) + ".txt";
        if (!file.Write(file_name, group.run->crlf, &why)) return Fail(why);
      }
      if (!s.truth.empty()) {
        nlohmann::ordered_json m;
        m["name"] = name;
        m["group"] = group.name;
        m["faulty"] = fault[number] >= 0;
        m["fault"] = fault[number] >= 0 ? nlohmann::ordered_json(kSubsystemNames[fault[number]]) : nullptr;
        m["disturbed"] = disturbedRuns.size();
        m["disturbed_runs"] = disturbedRuns;
        if (s.weekly) {
          nlohmann::ordered_json st = nullptr;
          if (step.subsystem >= 0)
            st = {{"subsystem", kSubsystemNames[step.subsystem]},
                  {"week", step.week},
                  {"factor", step.factor},
                  {"record", step.record}};
          m["step"] = st;
          m["rollout"] = rollout.subsystem == 0;
          m["bystander"] = bystander;
        }
        truthMachines.push_back(m);
      }
    }
  }

  if (!s.truth.empty()) {
    nlohmann::ordered_json settings;
    settings["seed"] = s.seed;
    settings["machines"] = s.machines;
    settings["groups"] = s.groups;
    settings["runs"] = s.runs;
    settings["runs_per_file"] = s.runsPerFile;
    settings["noise"] = s.noise;
    settings["spread"] = s.spread;
    settings["disturbed"] = s.disturbed;
    settings["fault_share"] = s.faultShare;
    settings["fault_slowdown"] = s.faultSlowdown;
    nlohmann::ordered_json truth;
    truth["settings"] = settings;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Group& group : groups) {
      nlohmann::ordered_json g;
      g["name"] = group.name;
      g["machines"] = group.machines;
      g["virtual"] = group.virtualMachine;
      g["brand"] = *group.record.processor.brand;
      g["template"] = group.run->file;
      g["template_run"] = group.run->index;
      nlohmann::ordered_json speed;
      for (int k = 0; k < kSubsystems; ++k) speed[kSubsystemNames[k]] = group.speed[size_t(k)];
      g["speed"] = speed;
      list.push_back(g);
    }
    truth["groups"] = list;
    truth["machines"] = truthMachines;
    std::string text = truth.dump(1) + "\n";
    std::string temporary = s.truth + ".part";
    unlink(temporary.c_str());
    if (!WriteWhole(temporary, text.data(), text.size(), &why)) return Fail(why);
    if (rename(temporary.c_str(), s.truth.c_str()) != 0) return Fail(s.truth + ": " + strerror(errno));
  }
  return 0;
}

// The typed model of one Marnoscope run: every figure a result file holds,
// the figures derived from them, their medians, the failures it reports and
// the decoded CPUID report. The parser (reading/parser.h) builds it; the
// writers (writers/run_writers.h and the others) read it, one file per output form.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace marnoscope::results {

// The version of the result document; its JSON Schema is
// docs/marnoscope-result-1.schema.json.
inline constexpr const char* kSchemaId = "marnoscope-result/1";

// What produced the run, recognised from its lines.
enum class RunKind { kUnknown, kSpeed, kMemspeed, kCpuid, kTimetest1, kVomode };

// The benchmark or report that printed a line.
enum class Subsystem { kCpu, kFile, kMemory, kIo, kTsc, kCpuid };

enum class Unit {
  kMilliseconds,         // "ms": ticks of the system clock
  kCount,                // "count": blocks, files, failed reads
  kMegabytesPerSecond,   // "MB/s": 2^20 bytes per second, as printed
  kKilobytesPerSecond,   // "kB/s": 1024 bytes per second, as printed
  kMillisecondsPerRead,  // "ms/read"
  kCounterTicks,         // "ticks": time-stamp counter ticks
  kIndex,                // "index": the far region of the queued reads
  kMask,                 // "mask": the vomode feature mask
  kMebibytesPerSecond,   // "MiB/s": derived memory pass bandwidth
  kBlocksPerSecond,      // "blocks/s": derived CPU loop rate
  kOperationsPerSecond,  // "ops/s": derived file churn rate
};

// One number of one line, or one number derived from such numbers.
struct Figure {
  std::string name;        // the line's key as printed: "CPU.t2", "MEM.General t1", "2t1"
  Subsystem subsystem = Subsystem::kCpu;
  std::string quantity;    // which number of the line: "time", "blocks", "rate", ...
  int repetition = 1;      // 1 for the first line with this name, 2 for the next, ...
  double value = 0;
  bool integral = true;    // printed (or kept) as an integer
  Unit unit = Unit::kMilliseconds;
  int64_t line = 0;        // 1-based line number in the source
};

// The median of one figure's repetitions (figures with the same name and
// quantity), computed once by ComputeMedians.
struct Median {
  std::string name;
  Subsystem subsystem = Subsystem::kCpu;
  std::string quantity;
  Unit unit = Unit::kMilliseconds;
  bool derived = false;
  int count = 0;           // how many repetitions
  double value = 0;
};

// A line that reports that something failed.
struct Failure {
  std::string name;        // "IO.t1", "IO.SeqBigQueue", "MEM", "MEM.Para64.4B", "CPUID"
  Subsystem subsystem = Subsystem::kIo;
  std::string text;        // what the line says, as printed
  std::optional<int64_t> gle;  // the system error code, where one is printed
  std::string meaning;     // the code's meaning ("access denied"), or a description
  int64_t line = 0;
};

// Why a benchmark or line is missing from a run.
enum class AbsenceCause {
  kNoLine,       // a benchmark that left no line at all
  kSmallVolume,  // a far-region volume read that a volume under 12 GiB skips
};

// A benchmark or line the run should hold but does not.
struct Absence {
  std::string name;        // "CPU", "FILE", "MEM", "IO", or an IO line's key
  std::string reason;
  AbsenceCause cause = AbsenceCause::kNoLine;
};

// A line that fits no rule (kept when the caller converts leniently).
struct Diagnostic {
  std::string source;
  int64_t line = 0;
  std::string message;     // "unknown line", "truncated line", "line too long", ...
  std::string text;        // the line, without its line end
};

// "source:line: message: text", with control bytes of the text escaped.
std::string FormatDiagnostic(const Diagnostic& diagnostic);

struct CpuidLeaf {
  uint32_t leaf = 0;
  int64_t index = 0;       // as printed: i for basic leaves, j for extended leaf 0x80000000+j
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
  int64_t line = 0;
};

// One category line of the cache and TLB descriptors.
struct CacheCategory {
  std::string label;       // as printed: "Prefetch", "iTLB", "Data Cache L1", ...
  std::string text;        // the value as printed
  std::vector<std::string> entries;
};

struct Signature {
  uint32_t processorType = 0;
  std::string processorTypeName;
  uint32_t family = 0, model = 0, stepping = 0, extendedFamily = 0, extendedModel = 0;
};

struct L2Cache {
  int64_t lineSize = 0;    // bytes
  int64_t sizeKiB = 0;
  uint32_t associativity = 0;
  std::string associativityName;
};

// The decoded Marnoscope.txt of the cpuid command.
struct CpuidReport {
  bool noCpuid = false;    // the processor has no CPUID
  std::optional<int64_t> maxBasic;         // "MaxMask="
  bool fewLeavesWarning = false;           // the WARNING line
  std::optional<int64_t> extendedCount;    // "MaxMaskE="
  std::vector<CpuidLeaf> basicLeaves;
  std::vector<CpuidLeaf> extendedLeaves;
  std::optional<std::string> vendor;
  std::optional<std::vector<std::string>> features1, features2, features3;
  bool hypervisor = false;
  std::optional<std::string> hypervisorVendor;
  std::optional<Signature> signature;
  std::optional<uint32_t> brandIndex;
  std::optional<int64_t> clflushLineSize;  // bytes
  std::optional<int64_t> maxAddressId;
  std::optional<uint32_t> initialApicId;
  bool cacheSection = false;
  std::string cacheAtOnce;                 // what the "Cache(1):" line itself carries
  std::vector<CacheCategory> cacheCategories;
  std::optional<std::string> brandString;
  std::optional<L2Cache> l2;
};

// One run: one command's output. A file or stream may hold several, one
// after another (as `cat` joins them, or as the hosts' --runs writes them).
// When a run was made, where that is known (a machine folder's run file
// names it): its set's start in UTC, "YYYYMMDD-HHMMSS", and which run of
// the set it is.
struct RunMade {
  std::string stamp;
  int64_t number = 1;
};

struct Run {
  std::string source;      // the file name as given, "-" for standard input
  int index = 1;           // which run of its source: 1 for the first
  std::optional<RunMade> made;
  RunKind kind = RunKind::kUnknown;
  bool cutShort = false;   // the last line had no line end and was not finished
  std::string unfinishedLine;
  std::optional<std::string> banner;       // "Marnoscope: ..." on standard output
  std::vector<Figure> figures;             // every number printed, in line order
  std::vector<Figure> derived;             // computed by DeriveFigures
  std::vector<Median> medians;             // computed by ComputeMedians
  std::vector<Failure> failures;
  std::vector<Absence> absent;
  std::optional<CpuidReport> cpuid;
  std::vector<Diagnostic> warnings;        // lines skipped by a lenient conversion
  int64_t warningsOmitted = 0;             // skipped lines beyond those kept
  int64_t lines = 0;                       // lines of the run, the unfinished one included
};

const char* KindName(RunKind kind);
const char* SubsystemName(Subsystem subsystem);
const char* UnitName(Unit unit);
// The meaning of a system error code printed after "gle=", or "" when the
// code is none that the probe is known to report.
const char* GleMeaning(int64_t code);
// The names of the set bits of the vomode feature mask, lowest bit first.
std::vector<std::string> CpuflagsNames(int64_t mask);

// The derived figures of `run.figures` (into run.derived).
void DeriveFigures(Run& run);
// The median of every figure and derived figure over its repetitions (into
// run.medians), in order of first appearance.
void ComputeMedians(Run& run);

// A whole number of JSON that fits int64_t, into *out; a number written
// with a fraction or an exponent counts where it is whole. False for any
// other value, where a conversion would be out of range.
bool WholeJsonNumber(const nlohmann::json& value, int64_t* out);

// A run as its document, streamed (model_json.cpp): WriteRun writes the
// whole object; WriteRunMembers its members only, into an object the caller
// opened, so that the caller may add members after them ("machine"), with
// `made` standing for the run's own where given.
class JsonStream;
void WriteRun(JsonStream& w, const Run& run);
void WriteRunMembers(JsonStream& w, const Run& run, const RunMade* made = nullptr);

// The same as trees, for the callers that need one.
void to_json(nlohmann::json& j, const Figure& figure);
void to_json(nlohmann::json& j, const Median& median);
void to_json(nlohmann::json& j, const Failure& failure);
void to_json(nlohmann::json& j, const Absence& absence);
void to_json(nlohmann::json& j, const Diagnostic& diagnostic);
void to_json(nlohmann::json& j, const CpuidLeaf& leaf);
void to_json(nlohmann::json& j, const CacheCategory& category);
void to_json(nlohmann::json& j, const Signature& signature);
void to_json(nlohmann::json& j, const L2Cache& l2);
void to_json(nlohmann::json& j, const CpuidReport& report);
void to_json(nlohmann::json& j, const Run& run);

// The same for nlohmann::ordered_json, whose objects keep their members in
// the order of the document ("schema" first).
void to_json(nlohmann::ordered_json& j, const Figure& figure);
void to_json(nlohmann::ordered_json& j, const Median& median);
void to_json(nlohmann::ordered_json& j, const Failure& failure);
void to_json(nlohmann::ordered_json& j, const Absence& absence);
void to_json(nlohmann::ordered_json& j, const Diagnostic& diagnostic);
void to_json(nlohmann::ordered_json& j, const CpuidLeaf& leaf);
void to_json(nlohmann::ordered_json& j, const CacheCategory& category);
void to_json(nlohmann::ordered_json& j, const Signature& signature);
void to_json(nlohmann::ordered_json& j, const L2Cache& l2);
void to_json(nlohmann::ordered_json& j, const CpuidReport& report);
void to_json(nlohmann::ordered_json& j, const Run& run);

}  // namespace marnoscope::results

// The parser of parser.h: splits the input into lines, matches each line
// against the table of line_forms.cpp, decides which run it belongs to and
// puts what it holds into that run.
#include "results/reading/parser.h"

#include "results/reading/line_forms.h"
#include "results/reading/line_pattern.h"
#include "results/model/run_format.h"

#include <utility>

namespace marnoscope::results {
namespace {

bool HasControlBytes(std::string_view line) {
  for (char c : line) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return true;
  }
  return false;
}

std::string_view WithoutCarriageReturn(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::vector<std::string> SplitOn(std::string_view text, std::string_view separator) {
  std::vector<std::string> parts;
  while (!text.empty()) {
    size_t at = text.find(separator);
    std::string_view part = text.substr(0, at);
    if (!part.empty()) parts.emplace_back(part);
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + separator.size());
  }
  return parts;
}

std::vector<std::string> CacheEntries(const std::string& label, std::string_view text) {
  if (label == "Prefetch") return SplitOn(text, " ");
  if (text.substr(0, 2) == ", ") text.remove_prefix(2);
  return SplitOn(text, ", ");
}

RunKind KindOf(LineFamily family) {
  switch (family) {
    case LineFamily::kReportStream: return RunKind::kMemspeed;
    case LineFamily::kCpuid: return RunKind::kCpuid;
    case LineFamily::kTimetest1: return RunKind::kTimetest1;
    case LineFamily::kVomode: return RunKind::kVomode;
    case LineFamily::kAny: break;
  }
  return RunKind::kUnknown;
}

bool Compatible(LineFamily run, LineFamily line) {
  return run == LineFamily::kAny || line == LineFamily::kAny || run == line;
}

// A 32-bit value printed with %d reads back negative from 0x80000000 on: it
// is taken modulo 2^32, as the printf that wrote it saw it.
uint32_t U32(const PatternValue& value) {
  return static_cast<uint32_t>(static_cast<int64_t>(value.number));
}
int64_t I64(const PatternValue& value) { return static_cast<int64_t>(value.number); }

}  // namespace

std::string FormatDiagnostic(const Diagnostic& diagnostic) {
  std::string out = diagnostic.source;
  if (diagnostic.line > 0) out += ":" + std::to_string(diagnostic.line);
  out += ": " + diagnostic.message;
  if (diagnostic.line > 0) {
    out += ": ";
    static const char kHex[] = "0123456789abcdef";
    for (char c : diagnostic.text) {
      unsigned char byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7f || byte == '\\') {
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
      } else {
        out += c;
      }
    }
  }
  return out;
}

Parser::Parser(std::string source) : source_(std::move(source)), steps_(StreamSteps().size(), 0) {
  run_.source = source_;
}

void Parser::NextLine() {
  ++line_;
  run_.lines = line_ - firstLine_ + 1;
  lineTaken_ = false;
}

void Parser::Feed(std::string_view bytes) {
  while (!bytes.empty()) {
    size_t end = bytes.find('\n');
    std::string_view piece = bytes.substr(0, end);
    if (!overlong_) {
      if (pending_.size() + piece.size() > kMaxLineBytes + 1) {  // +1: a CR before the LF
        NextLine();
        pending_.append(piece.substr(0, 201));
        Error("line too long", std::string_view(pending_).substr(0, 201));
        pending_.clear();
        overlong_ = true;
        sawContent_ = true;
      } else {
        pending_.append(piece);
      }
    }
    if (end == std::string_view::npos) return;
    bytes.remove_prefix(end + 1);
    if (overlong_) {
      overlong_ = false;
      continue;
    }
    std::string line = std::move(pending_);
    pending_.clear();
    NextLine();
    ParseLine(WithoutCarriageReturn(line), true);
  }
}

void Parser::FeedLine(std::string_view line) {
  NextLine();
  ParseLine(WithoutCarriageReturn(line), true);
}

std::vector<Run> Parser::FinishAll() {
  if (!overlong_ && !pending_.empty()) {
    NextLine();
    std::string line = std::move(pending_);
    pending_.clear();
    ParseLine(WithoutCarriageReturn(line), false);
  }
  overlong_ = false;
  if (!sawContent_) {
    ++errorCount_;
    errors_.push_back(Diagnostic{source_, 0, "no result lines", ""});
    ++warningCount_;
    warnings_.push_back(errors_.back());
  }
  Conclude(line_);
  done_.push_back(std::move(run_));
  return std::move(done_);
}

Run Parser::Finish() {
  std::vector<Run> runs = FinishAll();
  return std::move(runs.back());
}

void Parser::Error(std::string message, std::string_view line) {
  ++errorCount_;
  ++warningCount_;
  Diagnostic diagnostic{source_, line_, std::move(message),
                        std::string(line.substr(0, 200)) + (line.size() > 200 ? "..." : "")};
  if (warnings_.size() < kMaxKeptErrors) warnings_.push_back(diagnostic);
  if (errors_.size() < kMaxKeptErrors) errors_.push_back(std::move(diagnostic));
}

// Whether a line of this role can belong to the run being read.
bool Parser::Fits(const Role& role) const {
  if (role.family == LineFamily::kAny) return !took_;  // the banner comes first
  if (family_ == LineFamily::kAny) return true;
  if (role.family != family_) return false;
  if (role.family != LineFamily::kReportStream) return !role.opensRun;
  if (!role.step) return true;
  if (role.step->stage != stage_) return role.step->stage > stage_;
  return steps_[role.step - StreamSteps().data()] < role.step->times;
}

// A line that cannot continue the run but can begin one begins the next.
void Parser::Place(const Role& role) {
  if (role.opensRun && !Fits(role)) StartRun();
}

void Parser::Took(const Role& role) {
  took_ = true;
  lineTaken_ = true;
  if (role.step && family_ == LineFamily::kReportStream) {
    ++steps_[role.step - StreamSteps().data()];
    if (role.step->stage > stage_) stage_ = role.step->stage;
  }
}

void Parser::StartRun() {
  // A line that the last run's final text shares (the allocation failure
  // and the CPUID report's last line have no line end) belongs to both.
  Conclude(lineTaken_ ? line_ : line_ - 1);
  int index = run_.index + 1;
  done_.push_back(std::move(run_));
  run_ = Run();
  run_.source = source_;
  run_.index = index;
  firstLine_ = line_;
  run_.lines = 1;
  lineTaken_ = false;
  took_ = false;
  family_ = LineFamily::kAny;
  stage_ = -1;
  steps_.assign(StreamSteps().size(), 0);
  repetitions_.clear();
  warnings_.clear();
  warningCount_ = 0;
}

CpuidReport& Parser::Report() {
  if (!run_.cpuid) run_.cpuid.emplace();
  return *run_.cpuid;
}

bool Parser::TakeFamily(LineFamily family, std::string_view line) {
  if (family == LineFamily::kAny) return true;
  if (family_ == LineFamily::kAny) {
    family_ = family;
    run_.kind = KindOf(family);
    if (family == LineFamily::kCpuid) Report();
    return true;
  }
  if (family_ == family) return true;
  Error(std::string("a line of another kind of run in a ") + KindName(run_.kind) + " run", line);
  return false;
}

void Parser::ParseLine(std::string_view line, bool terminated) {
  if (line.size() > kMaxLineBytes) {
    sawContent_ = true;
    Error("line too long", line);
    return;
  }
  if (line.empty()) return;
  sawContent_ = true;
  const std::string_view whole = line;
  static const StreamStep* const kMemoryStep = FindStreamStep("MEM.AllocClear");
  const Role memory{LineFamily::kReportStream, kMemoryStep, true};
  if (!TakeAllocationFailure(&line, whole, memory)) return;
  TakeJoinedCacheLine(&line);

  Prefixes prefixes;
  const std::string_view allocationFailure(kAllocationFailure);
  if (allocationFailure.substr(0, line.size()) == line) {
    if (Fits(memory)) {
      prefixes.fits = true;
    } else {
      prefixes.opens = true;
      opener_ = memory;
    }
  }
  if (ParseForms(line, terminated, &prefixes)) return;
  if (!terminated && prefixes.Any()) {
    // The start of a line that only a new run can have: that run was cut short.
    if (!prefixes.fits && prefixes.opens) {
      StartRun();
      // Of the kind its first line says, as far as it says.
      TakeFamily(opener_.family, whole);
      if (opener_.step && std::string_view(opener_.step->name).substr(0, 4) != "MEM.") run_.kind = RunKind::kSpeed;
    }
    run_.cutShort = true;
    run_.unfinishedLine = std::string(whole);
    return;
  }
  Error(prefixes.Any() ? "truncated line" : HasControlBytes(whole) ? "garbage" : "unknown line", whole);
}

// The memory benchmark's allocation failure has no line end: the next
// benchmark's first line follows on the same line (or the next run's).
// Takes the failure off the front of *line; false when nothing is left to
// parse.
bool Parser::TakeAllocationFailure(std::string_view* line, std::string_view whole, const Role& memory) {
  const std::string_view allocationFailure(kAllocationFailure);
  if (line->substr(0, allocationFailure.size()) != allocationFailure) return true;
  Place(memory);
  if (!TakeFamily(LineFamily::kReportStream, whole)) return false;
  Failure failure;
  failure.name = "MEM";
  failure.subsystem = Subsystem::kMemory;
  failure.text = kAllocationFailure;
  failure.meaning = "the " + std::to_string(kMemoryBufferMiB) + " MiB buffer could not be allocated";
  failure.line = line_;
  run_.failures.push_back(std::move(failure));
  Took(memory);
  line->remove_prefix(allocationFailure.size());
  return !line->empty();
}

// So has the CPUID report's last line: a report joined to the next ends at
// the associativity's closing parenthesis. Takes that line off the front of
// *line.
void Parser::TakeJoinedCacheLine(std::string_view* line) {
  if (line->substr(0, 14) != "CacheLineSize=") return;
  size_t close = line->find(')');
  if (close == std::string_view::npos || close + 1 >= line->size()) return;
  std::vector<PatternValue> values;  // unused: the match decides
  std::string_view head = line->substr(0, close + 1);
  for (size_t i = 0; i < kTextFormCount; ++i)
    if (kTextForms[i].handler == TextLine::kL2Cache &&
        MatchPattern(kTextForms[i].pattern, head, &values) == PatternMatch::kFull) {
      Prefixes ignored;
      ParseForms(head, true, &ignored);
      line->remove_prefix(close + 1);
      return;
    }
}

// Whether a line that matched a form with `role` is a whole line of it;
// where it is only the start of one, what it could be the start of, into
// *prefixes.
bool Parser::Whole(PatternMatch match, const Role& role, bool terminated, bool endsWithoutLineEnd,
                   Prefixes* prefixes) {
  if (match != PatternMatch::kPrefix && (terminated || endsWithoutLineEnd)) return true;
  if (Fits(role)) {
    prefixes->fits = true;
  } else if (role.opensRun && !prefixes->opens) {
    prefixes->opens = true;
    opener_ = role;
  } else if (Compatible(family_, role.family)) {
    prefixes->other = true;
  }
  return false;
}

// True when the line was taken (or its error recorded); otherwise what it
// could be the start of is in *prefixes. A line's family decides whether
// it may be taken; the banner goes with any run.
bool Parser::ParseForms(std::string_view line, bool terminated, Prefixes* prefixes) {
  std::vector<PatternValue> values;
  auto matches = [&](const char* pattern) {
    values.clear();
    return MatchPattern(pattern, line, &values);
  };
  auto streamRole = [](LineFamily family, const char* name) {
    Role role{family, nullptr, false};
    if (family == LineFamily::kReportStream) role.step = FindStreamStep(name);
    role.opensRun = role.step && role.step->opensRun;
    return role;
  };

  for (const FigureForm& form : FigureForms()) {
    PatternMatch match = matches(form.pattern);
    if (match == PatternMatch::kNo) continue;
    Role role = streamRole(form.family, form.name);
    if (!Whole(match, role, terminated, false, prefixes)) continue;
    Place(role);
    if (TakeFamily(form.family, line)) {
      AddFigures(form, values);
      Took(role);
    }
    return true;
  }
  for (size_t i = 0; i < kFailureFormCount; ++i) {
    const FailureForm& form = kFailureForms[i];
    PatternMatch match = matches(form.pattern);
    if (match == PatternMatch::kNo) continue;
    Role role = streamRole(form.family, form.name);
    // Without CPUID, vomode and the report print one line: all of the run.
    if (form.family != LineFamily::kReportStream) role.opensRun = true;
    if (!Whole(match, role, terminated, false, prefixes)) continue;
    Place(role);
    if (!TakeFamily(form.family, line)) return true;
    Took(role);
    AddFailure(form, values, line);
    return true;
  }
  for (size_t i = 0; i < kTextFormCount; ++i) {
    const TextForm& form = kTextForms[i];
    PatternMatch match = matches(form.pattern);
    if (match == PatternMatch::kNo) continue;
    // The banner, the report's first line and vomode's only line begin
    // their runs; timetest1's first pass begins its own.
    Role role{form.family, nullptr,
              form.handler == TextLine::kBanner || form.handler == TextLine::kMaxMask ||
                  form.handler == TextLine::kCpuflags};
    if (!Whole(match, role, terminated, form.handler == TextLine::kL2Cache, prefixes)) continue;
    if (form.handler == TextLine::kTimetestPass) role.opensRun = values[0].number == 1;
    Place(role);
    if (TakeFamily(form.family, line)) {
      HandleText(form, values);
      Took(role);
    }
    return true;
  }
  return false;
}

void Parser::AddFailure(const FailureForm& form, const std::vector<PatternValue>& values, std::string_view line) {
  Failure failure;
  failure.name = form.name;
  failure.subsystem = form.subsystem;
  failure.text = std::string(line);
  failure.line = line_;
  failure.meaning = form.description;
  if (!values.empty()) {
    failure.gle = I64(values[0]);
    const char* meaning = GleMeaning(*failure.gle);
    failure.meaning = *meaning ? meaning : "unknown error code";
  }
  if (form.subsystem != Subsystem::kMemory && form.family == LineFamily::kReportStream) run_.kind = RunKind::kSpeed;
  if (form.family == LineFamily::kCpuid) Report().noCpuid = true;
  run_.failures.push_back(std::move(failure));
}

void Parser::AddFigures(const FigureForm& form, const std::vector<PatternValue>& values) {
  int repetition = ++repetitions_[form.name];
  for (size_t i = 0; i < form.count && i < values.size(); ++i) {
    Figure figure;
    figure.name = form.name;
    figure.subsystem = form.subsystem;
    figure.quantity = form.quantities[i].quantity;
    figure.unit = form.quantities[i].unit;
    figure.repetition = repetition;
    figure.value = values[i].number;
    figure.integral = values[i].integral;
    figure.line = line_;
    run_.figures.push_back(std::move(figure));
  }
  if (form.subsystem != Subsystem::kMemory) run_.kind = RunKind::kSpeed;
}

void Parser::HandleText(const TextForm& form, const std::vector<PatternValue>& v) {
  switch (form.handler) {
    case TextLine::kBanner:
      if (!run_.banner) run_.banner = v[0].text;
      break;
    case TextLine::kMaxMask: Report().maxBasic = I64(v[0]); break;
    case TextLine::kBasicLeaf:
      Report().basicLeaves.push_back(
          CpuidLeaf{U32(v[0]), I64(v[0]), U32(v[1]), U32(v[2]), U32(v[3]), U32(v[4]), line_});
      break;
    case TextLine::kFewLeavesWarning: Report().fewLeavesWarning = true; break;
    case TextLine::kMaxMaskE: Report().extendedCount = I64(v[0]); break;
    case TextLine::kExtendedLeaf:
      Report().extendedLeaves.push_back(
          CpuidLeaf{U32(v[0]), I64(v[1]), U32(v[2]), U32(v[3]), U32(v[4]), U32(v[5]), line_});
      break;
    case TextLine::kVendor: Report().vendor = v[0].text; break;
    case TextLine::kFeatures1: Report().features1 = SplitOn(v[0].text, " "); break;
    case TextLine::kFeatures2:
      Report().features2 = SplitOn(v[0].text, " ");
      for (const std::string& name : *Report().features2)
        if (name == "HYPERVISOR") Report().hypervisor = true;
      break;
    case TextLine::kHypervisorVendor: Report().hypervisorVendor = v[0].text; break;
    case TextLine::kSignature:
      Report().signature =
          Signature{U32(v[0]), v[1].text, U32(v[2]), U32(v[3]), U32(v[4]), U32(v[5]), U32(v[6])};
      break;
    case TextLine::kBrandIndex:
      Report().brandIndex = U32(v[0]);
      Report().clflushLineSize = I64(v[1]);
      Report().maxAddressId = I64(v[2]);
      Report().initialApicId = U32(v[3]);
      break;
    case TextLine::kCacheHeading:
      Report().cacheSection = true;
      Report().cacheAtOnce = v[0].text;
      break;
    case TextLine::kCacheCategory:
      Report().cacheCategories.push_back(CacheCategory{form.label, v[0].text, CacheEntries(form.label, v[0].text)});
      break;
    case TextLine::kFeatures3: Report().features3 = SplitOn(v[0].text, " "); break;
    case TextLine::kBrandString: Report().brandString = v[0].text; break;
    case TextLine::kL2Cache: Report().l2 = L2Cache{I64(v[0]), I64(v[1]), U32(v[2]), v[3].text}; break;
    case TextLine::kTimetestPass:
      for (int i = 0; i < 2; ++i) {
        Figure figure;
        figure.name = i == 0 ? "Elap1" : "Elap2";
        figure.subsystem = Subsystem::kTsc;
        figure.quantity = "ticks";
        figure.unit = Unit::kCounterTicks;
        figure.repetition = static_cast<int>(I64(v[0]));
        figure.value = v[1 + i].number;
        figure.line = line_;
        run_.figures.push_back(std::move(figure));
      }
      break;
    case TextLine::kCpuflags: {
      Figure figure;
      figure.name = "cpuflags";
      figure.subsystem = Subsystem::kCpuid;
      figure.quantity = "mask";
      figure.unit = Unit::kMask;
      figure.value = v[0].number;
      figure.repetition = ++repetitions_["cpuflags"];
      figure.line = line_;
      run_.figures.push_back(std::move(figure));
      break;
    }
  }
}

// Works out what the run lacks, derives its figures and medians; its last
// line is `lastLine` of the input.
void Parser::Conclude(int64_t lastLine) {
  run_.lines = lastLine >= firstLine_ ? lastLine - firstLine_ + 1 : 0;
  if (run_.kind == RunKind::kSpeed) {
    // The suite's four benchmarks, in their order. A benchmark that failed
    // before its first line left nothing; one cut off by the end of a
    // short run is not known to have failed.
    const std::vector<Benchmark>& benchmarks = SpeedBenchmarks();
    const int count = int(benchmarks.size());
    int last = -1;
    std::vector<bool> seen(benchmarks.size());
    for (int b = 0; b < count; ++b) {
      for (const Figure& f : run_.figures) seen[b] = seen[b] || f.subsystem == benchmarks[b].subsystem;
      for (const Failure& f : run_.failures) seen[b] = seen[b] || f.subsystem == benchmarks[b].subsystem;
      if (seen[b]) last = b;
    }
    for (int b = 0; b < count; ++b)
      if (!seen[b] && (b < last || !run_.cutShort))
        run_.absent.push_back(Absence{benchmarks[b].name, "the benchmark left no line", AbsenceCause::kNoLine});

    auto has = [&](const char* name) {
      for (const Figure& f : run_.figures)
        if (f.name == name) return true;
      for (const Failure& f : run_.failures)
        if (f.name == name) return true;
      return false;
    };
    if (!run_.cutShort && has("IO.SeqBigWaitGap") && !has("IO.RandomLongSmallWait") && !has("IO.SeqBigQueue")) {
      for (const char* name : {"IO.RandomLongSmallWait", "IO.SeqBigQueue"})
        run_.absent.push_back(Absence{name, "the volume is smaller than " + std::to_string(kFarReadsVolumeGiB) + " GiB",
                                      AbsenceCause::kSmallVolume});
    }
  }
  DeriveFigures(run_);
  ComputeMedians(run_);
  run_.warnings = std::move(warnings_);
  run_.warningsOmitted = warningCount_ - static_cast<int64_t>(run_.warnings.size());
}

std::vector<Run> ParseRuns(std::string_view text, const std::string& source, std::vector<Diagnostic>* errors,
                           int64_t* errorCount) {
  Parser parser(source);
  parser.Feed(text);
  std::vector<Run> runs = parser.FinishAll();
  if (errors) *errors = parser.Errors();
  if (errorCount) *errorCount = parser.ErrorCount();
  return runs;
}

Run ParseText(std::string_view text, const std::string& source, std::vector<Diagnostic>* errors,
              int64_t* errorCount) {
  std::vector<Run> runs = ParseRuns(text, source, errors, errorCount);
  return std::move(runs.back());
}

}  // namespace marnoscope::results

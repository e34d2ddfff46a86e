// The parser of parser.h: splits the input into lines, matches each line
// against the table of line_forms.cpp, decides which run it belongs to and
// puts what it holds into that run.
#include "results/reading/parser.h"

#include "results/reading/line_forms.h"
#include "results/reading/line_pattern.h"
#include "results/model/run_format.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>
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

// A number for each name that figures are counted by (the figure forms'
// names, and "cpuflags"), so that a run counts repetitions in an array.
struct FigureNames {
  std::unordered_map<std::string_view, int> ids;
  int Id(std::string_view name) const { return ids.at(name); }
};
const FigureNames& CountedNames() {
  static const FigureNames names = [] {
    FigureNames n;
    for (const FigureForm& form : FigureForms()) n.ids.emplace(form.name, int(n.ids.size()));
    n.ids.emplace("cpuflags", int(n.ids.size()));
    return n;
  }();
  return names;
}

// Every form a line can have, in the order they are tried: the figures',
// the failures', then the other texts'. Exactly one of figure, failure
// and text is set.
struct LineForm {
  const char* pattern;
  LineFamily family;
  const FigureForm* figure = nullptr;
  const FailureForm* failure = nullptr;
  const TextForm* text = nullptr;
  const StreamStep* step = nullptr;  // its step of the report stream, found once
  int nameId = -1;                   // a figure form's name's number (CountedNames)
  std::string_view literal = {};     // the pattern's text before its first conversion
};

const std::vector<LineForm>& LineForms() {
  static const std::vector<LineForm> forms = [] {
    std::vector<LineForm> all;
    for (const FigureForm& form : FigureForms()) all.push_back({form.pattern, form.family, &form, nullptr, nullptr});
    for (size_t i = 0; i < kFailureFormCount; ++i)
      all.push_back({kFailureForms[i].pattern, kFailureForms[i].family, nullptr, &kFailureForms[i], nullptr});
    for (size_t i = 0; i < kTextFormCount; ++i)
      all.push_back({kTextForms[i].pattern, kTextForms[i].family, nullptr, nullptr, &kTextForms[i]});
    for (LineForm& form : all) {
      form.literal = std::string_view(form.pattern);
      form.literal = form.literal.substr(0, form.literal.find('%'));
      if (!form.text && form.family == LineFamily::kReportStream)
        form.step = FindStreamStep(form.figure ? form.figure->name : form.failure->name);
      if (form.figure) form.nameId = CountedNames().Id(form.figure->name);
    }
    return all;
  }();
  return forms;
}

// The forms a line may have by its first byte, each list in the order of
// LineForms(): a form whose pattern begins with another byte cannot match
// a line that has one (MatchPattern says no at once), so it is not tried.
// Forms that begin with a conversion are in every list.
const std::array<std::vector<uint16_t>, 256>& FormsByFirstByte() {
  static const std::array<std::vector<uint16_t>, 256> lists = [] {
    std::array<std::vector<uint16_t>, 256> byByte;
    const std::vector<LineForm>& forms = LineForms();
    for (size_t i = 0; i < forms.size(); ++i) {
      unsigned char first = static_cast<unsigned char>(forms[i].pattern[0]);
      for (size_t b = 0; b < 256; ++b)
        if (first == '%' || first == '\0' || first == b) byByte[b].push_back(uint16_t(i));
    }
    return byByte;
  }();
  return lists;
}

// What a line of some form says about the run it belongs to.
struct Role {
  LineFamily family{};  // kAny
  const StreamStep* step = nullptr;  // for a line of the report stream
  bool opensRun = false;             // a run may begin with it
};

// What the start of a line could be the start of: a line that continues
// the run, one that only a new run could begin with, or one that the run
// may take out of order.
struct Prefixes {
  bool fits = false, opens = false, other = false;
  bool Any() const { return fits || opens || other; }
};

// What a line of `form` says about the run it belongs to.
Role RoleOf(const LineForm& form) {
  if (form.text) {
    // The banner, the report's first line and vomode's only line begin
    // their runs.
    const TextLine handler = form.text->handler;
    return Role{form.family, nullptr,
                handler == TextLine::kBanner || handler == TextLine::kMaxMask || handler == TextLine::kCpuflags};
  }
  Role role{form.family, nullptr, false};
  role.step = form.step;
  role.opensRun = role.step && role.step->opensRun;
  // Without CPUID, vomode and the report print one line: all of the run.
  if (form.failure && form.family != LineFamily::kReportStream) role.opensRun = true;
  return role;
}

}  // namespace

class Parser::Reader {
 public:
  explicit Reader(std::string source);
  void Feed(std::string_view bytes);
  void FeedLine(std::string_view line);
  std::vector<Run> FinishAll();
  const Run& Current() const { return r_.run; }
  size_t FinishedRuns() const { return done_.size(); }
  const std::vector<Diagnostic>& Errors() const { return errors_; }
  int64_t ErrorCount() const { return errorCount_; }


  void NextLine();
  void ParseLine(std::string_view line, bool terminated);
  bool TakeAllocationFailure(std::string_view* line, std::string_view whole, const Role& memory);
  void TakeJoinedCacheLine(std::string_view* line);
  bool ParseForms(std::string_view line, bool terminated, Prefixes* prefixes);
  bool Whole(PatternMatch match, const Role& role, bool terminated, bool endsWithoutLineEnd, Prefixes* prefixes);
  void AddFailure(const FailureForm& form, const std::vector<PatternValue>& values, std::string_view line);
  bool Fits(const Role& role) const;
  void Place(const Role& role);
  void Took(const Role& role);
  void StartRun();
  CpuidReport& Report();
  bool TakeFamily(LineFamily family, std::string_view line);
  void AddFigures(const FigureForm& form, int nameId, const std::vector<PatternValue>& values);
  void HandleText(const TextForm& form, const std::vector<PatternValue>& values);
  void HandleReportText(const TextForm& form, const std::vector<PatternValue>& values);
  void Error(std::string message, std::string_view line);
  void Conclude(int64_t lastLine);

  std::string source_;
  int64_t line_ = 0;             // lines of the input so far
  std::string pending_;          // the start of a line whose end has not come yet
  bool overlong_ = false;        // skipping the rest of a line that was too long
  bool sawContent_ = false;
  std::vector<Diagnostic> errors_;
  int64_t errorCount_ = 0;
  std::vector<Run> done_;        // the runs before the current one, concluded

  Role opener_;                  // the form of an unfinished line that only a new run can have

  // The run being read, and what the reading knows of it: set anew, in one
  // assignment, for each run.
  struct RunState {
    Run run;
    int64_t firstLine = 1;     // its first line in the input
    bool lineTaken = false;    // part of the line being read went into it
    bool took = false;         // it has taken a line
    LineFamily family = LineFamily::kAny;
    int stage = -1;            // the last stage of the report stream reached
    std::vector<int> steps = std::vector<int>(StreamSteps().size(), 0);  // lines of each step of the stream
    std::vector<int> repetitions = std::vector<int>(CountedNames().ids.size(), 0);  // by CountedNames' numbers
    std::vector<Diagnostic> warnings;
    int64_t warningCount = 0;
  };
  RunState r_;
};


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

Parser::Reader::Reader(std::string source) : source_(std::move(source)) { r_.run.source = source_; }

void Parser::Reader::NextLine() {
  ++line_;
  r_.run.lines = line_ - r_.firstLine + 1;
  r_.lineTaken = false;
}

void Parser::Reader::Feed(std::string_view bytes) {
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

void Parser::Reader::FeedLine(std::string_view line) {
  NextLine();
  ParseLine(WithoutCarriageReturn(line), true);
}

std::vector<Run> Parser::Reader::FinishAll() {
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
    ++r_.warningCount;
    r_.warnings.push_back(errors_.back());
  }
  Conclude(line_);
  done_.push_back(std::move(r_.run));
  return std::move(done_);
}

Run Parser::Finish() {
  std::vector<Run> runs = FinishAll();
  return std::move(runs.back());
}

void Parser::Reader::Error(std::string message, std::string_view line) {
  ++errorCount_;
  ++r_.warningCount;
  Diagnostic diagnostic{source_, line_, std::move(message),
                        std::string(line.substr(0, 200)) + (line.size() > 200 ? "..." : "")};
  if (r_.warnings.size() < kMaxKeptErrors) r_.warnings.push_back(diagnostic);
  if (errors_.size() < kMaxKeptErrors) errors_.push_back(std::move(diagnostic));
}

// Whether a line of this role can belong to the run being read.
bool Parser::Reader::Fits(const Role& role) const {
  if (role.family == LineFamily::kAny) return !r_.took;  // the banner comes first
  if (r_.family == LineFamily::kAny) return true;
  if (role.family != r_.family) return false;
  if (role.family != LineFamily::kReportStream) return !role.opensRun;
  if (!role.step) return true;
  if (role.step->stage != r_.stage) return role.step->stage > r_.stage;
  return r_.steps[role.step - StreamSteps().data()] < role.step->times;
}

// A line that cannot continue the run but can begin one begins the next.
void Parser::Reader::Place(const Role& role) {
  if (role.opensRun && !Fits(role)) StartRun();
}

void Parser::Reader::Took(const Role& role) {
  r_.took = true;
  r_.lineTaken = true;
  if (role.step && r_.family == LineFamily::kReportStream) {
    ++r_.steps[role.step - StreamSteps().data()];
    if (role.step->stage > r_.stage) r_.stage = role.step->stage;
  }
}

void Parser::Reader::StartRun() {
  // A line that the last run's final text shares (the allocation failure
  // and the CPUID report's last line have no line end) belongs to both.
  Conclude(r_.lineTaken ? line_ : line_ - 1);
  const int64_t index = r_.run.index + 1;
  done_.push_back(std::move(r_.run));
  r_ = RunState{};
  r_.run.source = source_;
  r_.run.index = index;
  r_.run.lines = 1;
  r_.firstLine = line_;
}

CpuidReport& Parser::Reader::Report() {
  if (!r_.run.cpuid) r_.run.cpuid.emplace();
  return *r_.run.cpuid;
}

bool Parser::Reader::TakeFamily(LineFamily family, std::string_view line) {
  if (family == LineFamily::kAny) return true;
  if (r_.family == LineFamily::kAny) {
    r_.family = family;
    r_.run.kind = KindOf(family);
    if (family == LineFamily::kCpuid) Report();
    return true;
  }
  if (r_.family == family) return true;
  Error(std::string("a line of another kind of run in a ") + KindName(r_.run.kind) + " run", line);
  return false;
}

void Parser::Reader::ParseLine(std::string_view line, bool terminated) {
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
      if (opener_.step && std::string_view(opener_.step->name).substr(0, 4) != "MEM.") r_.run.kind = RunKind::kSpeed;
    }
    r_.run.cutShort = true;
    r_.run.unfinishedLine = std::string(whole);
    return;
  }
  Error(prefixes.Any() ? "truncated line" : HasControlBytes(whole) ? "garbage" : "unknown line", whole);
}

// The memory benchmark's allocation failure has no line end: the next
// benchmark's first line follows on the same line (or the next run's).
// Takes the failure off the front of *line; false when nothing is left to
// parse.
bool Parser::Reader::TakeAllocationFailure(std::string_view* line, std::string_view whole, const Role& memory) {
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
  r_.run.failures.push_back(std::move(failure));
  Took(memory);
  line->remove_prefix(allocationFailure.size());
  return !line->empty();
}

// So has the CPUID report's last line: a report joined to the next ends at
// the associativity's closing parenthesis. Takes that line off the front of
// *line.
void Parser::Reader::TakeJoinedCacheLine(std::string_view* line) {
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
bool Parser::Reader::Whole(PatternMatch match, const Role& role, bool terminated, bool endsWithoutLineEnd,
                   Prefixes* prefixes) {
  if (match != PatternMatch::kPrefix && (terminated || endsWithoutLineEnd)) return true;
  if (Fits(role)) {
    prefixes->fits = true;
  } else if (role.opensRun && !prefixes->opens) {
    prefixes->opens = true;
    opener_ = role;
  } else if (Compatible(r_.family, role.family)) {
    prefixes->other = true;
  }
  return false;
}

// True when the line was taken (or its error recorded); otherwise what it
// could be the start of is in *prefixes. A line's family decides whether
// it may be taken; the banner goes with any run.
bool Parser::Reader::ParseForms(std::string_view line, bool terminated, Prefixes* prefixes) {
  std::vector<PatternValue> values;
  const std::vector<LineForm>& forms = LineForms();
  // An empty line is a prefix of every form.
  static const std::vector<uint16_t> kEvery = [] {
    std::vector<uint16_t> every(LineForms().size());
    for (size_t i = 0; i < every.size(); ++i) every[i] = uint16_t(i);
    return every;
  }();
  const std::vector<uint16_t>& candidates =
      line.empty() ? kEvery : FormsByFirstByte()[static_cast<unsigned char>(line[0])];
  for (uint16_t index : candidates) {
    const LineForm& form = forms[index];
    // A line that differs from the form's text before its first conversion
    // is not of it (MatchPattern would say no), which most forms of a
    // line's first byte are not: told by one comparison.
    const size_t common = std::min(form.literal.size(), line.size());
    if (std::memcmp(form.literal.data(), line.data(), common) != 0) continue;
    values.clear();
    PatternMatch match = MatchPattern(form.pattern, line, &values);
    if (match == PatternMatch::kNo) continue;
    Role role = RoleOf(form);
    const bool endsWithoutLineEnd = form.text && form.text->handler == TextLine::kL2Cache;
    if (!Whole(match, role, terminated, endsWithoutLineEnd, prefixes)) continue;
    // timetest1's first pass begins its own run.
    if (form.text && form.text->handler == TextLine::kTimetestPass) role.opensRun = values[0].number == 1;
    Place(role);
    if (TakeFamily(form.family, line)) {
      if (form.figure) AddFigures(*form.figure, form.nameId, values);
      if (form.failure) AddFailure(*form.failure, values, line);
      if (form.text) HandleText(*form.text, values);
      Took(role);
    }
    return true;
  }
  return false;
}

void Parser::Reader::AddFailure(const FailureForm& form, const std::vector<PatternValue>& values, std::string_view line) {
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
  if (form.subsystem != Subsystem::kMemory && form.family == LineFamily::kReportStream) r_.run.kind = RunKind::kSpeed;
  if (form.family == LineFamily::kCpuid) Report().noCpuid = true;
  r_.run.failures.push_back(std::move(failure));
}

void Parser::Reader::AddFigures(const FigureForm& form, int nameId, const std::vector<PatternValue>& values) {
  int repetition = ++r_.repetitions[size_t(nameId)];
  if (r_.run.figures.empty()) r_.run.figures.reserve(128);  // a speed run's hundred, grown once at most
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
    r_.run.figures.push_back(std::move(figure));
  }
  if (form.subsystem != Subsystem::kMemory) r_.run.kind = RunKind::kSpeed;
}

// A line of the CPUID report, into the run's report.
void Parser::Reader::HandleReportText(const TextForm& form, const std::vector<PatternValue>& v) {
  CpuidReport& report = Report();
  switch (form.handler) {
    case TextLine::kMaxMask: report.maxBasic = I64(v[0]); break;
    case TextLine::kBasicLeaf:
      report.basicLeaves.push_back(
          CpuidLeaf{U32(v[0]), I64(v[0]), U32(v[1]), U32(v[2]), U32(v[3]), U32(v[4]), line_});
      break;
    case TextLine::kFewLeavesWarning: report.fewLeavesWarning = true; break;
    case TextLine::kMaxMaskE: report.extendedCount = I64(v[0]); break;
    case TextLine::kExtendedLeaf:
      report.extendedLeaves.push_back(
          CpuidLeaf{U32(v[0]), I64(v[1]), U32(v[2]), U32(v[3]), U32(v[4]), U32(v[5]), line_});
      break;
    case TextLine::kVendor: report.vendor = v[0].text; break;
    case TextLine::kFeatures1: report.features1 = SplitOn(v[0].text, " "); break;
    case TextLine::kFeatures2:
      report.features2 = SplitOn(v[0].text, " ");
      for (const std::string& name : *report.features2)
        if (name == "HYPERVISOR") report.hypervisor = true;
      break;
    case TextLine::kHypervisorVendor: report.hypervisorVendor = v[0].text; break;
    case TextLine::kSignature:
      report.signature =
          Signature{U32(v[0]), v[1].text, U32(v[2]), U32(v[3]), U32(v[4]), U32(v[5]), U32(v[6])};
      break;
    case TextLine::kBrandIndex:
      report.brandIndex = U32(v[0]);
      report.clflushLineSize = I64(v[1]);
      report.maxAddressId = I64(v[2]);
      report.initialApicId = U32(v[3]);
      break;
    case TextLine::kCacheHeading:
      report.cacheSection = true;
      report.cacheAtOnce = v[0].text;
      break;
    case TextLine::kCacheCategory:
      report.cacheCategories.push_back(CacheCategory{form.label, v[0].text, CacheEntries(form.label, v[0].text)});
      break;
    case TextLine::kFeatures3: report.features3 = SplitOn(v[0].text, " "); break;
    case TextLine::kBrandString: report.brandString = v[0].text; break;
    case TextLine::kL2Cache: report.l2 = L2Cache{I64(v[0]), I64(v[1]), U32(v[2]), v[3].text}; break;
    default: break;
  }
}

void Parser::Reader::HandleText(const TextForm& form, const std::vector<PatternValue>& v) {
  switch (form.handler) {
    case TextLine::kBanner:
      if (!r_.run.banner) r_.run.banner = v[0].text;
      break;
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
        r_.run.figures.push_back(std::move(figure));
      }
      break;
    case TextLine::kCpuflags: {
      Figure figure;
      figure.name = "cpuflags";
      figure.subsystem = Subsystem::kCpuid;
      figure.quantity = "mask";
      figure.unit = Unit::kMask;
      figure.value = v[0].number;
      static const size_t kCpuflags = size_t(CountedNames().Id("cpuflags"));
      figure.repetition = ++r_.repetitions[kCpuflags];
      figure.line = line_;
      r_.run.figures.push_back(std::move(figure));
      break;
    }
    default: HandleReportText(form, v);
  }
}

// Works out what the run lacks, derives its figures and medians; its last
// line is `lastLine` of the input.
void Parser::Reader::Conclude(int64_t lastLine) {
  r_.run.lines = lastLine >= r_.firstLine ? lastLine - r_.firstLine + 1 : 0;
  if (r_.run.kind == RunKind::kSpeed) {
    // The suite's four benchmarks, in their order. A benchmark that failed
    // before its first line left nothing; one cut off by the end of a
    // short run is not known to have failed.
    const std::vector<Benchmark>& benchmarks = SpeedBenchmarks();
    const int count = int(benchmarks.size());
    int last = -1;
    std::vector<bool> seen(benchmarks.size());
    for (int b = 0; b < count; ++b) {
      for (const Figure& f : r_.run.figures) seen[b] = seen[b] || f.subsystem == benchmarks[b].subsystem;
      for (const Failure& f : r_.run.failures) seen[b] = seen[b] || f.subsystem == benchmarks[b].subsystem;
      if (seen[b]) last = b;
    }
    for (int b = 0; b < count; ++b)
      if (!seen[b] && (b < last || !r_.run.cutShort))
        r_.run.absent.push_back(Absence{benchmarks[b].name, "the benchmark left no line", AbsenceCause::kNoLine});

    auto has = [&](const char* name) {
      for (const Figure& f : r_.run.figures)
        if (f.name == name) return true;
      for (const Failure& f : r_.run.failures)
        if (f.name == name) return true;
      return false;
    };
    if (!r_.run.cutShort && has("IO.SeqBigWaitGap") && !has("IO.RandomLongSmallWait") && !has("IO.SeqBigQueue")) {
      for (const char* name : {"IO.RandomLongSmallWait", "IO.SeqBigQueue"})
        r_.run.absent.push_back(Absence{name, "the volume is smaller than " + std::to_string(kFarReadsVolumeGiB) + " GiB",
                                      AbsenceCause::kSmallVolume});
    }
  }
  DeriveFigures(r_.run);
  ComputeMedians(r_.run);
  r_.run.warnings = std::move(r_.warnings);
  r_.run.warningsOmitted = r_.warningCount - static_cast<int64_t>(r_.run.warnings.size());
}

Parser::Parser(std::string source) : reader_(std::make_unique<Reader>(std::move(source))) {}
Parser::~Parser() = default;
Parser::Parser(Parser&&) noexcept = default;
Parser& Parser::operator=(Parser&&) noexcept = default;
void Parser::Feed(std::string_view bytes) { reader_->Feed(bytes); }
void Parser::FeedLine(std::string_view line) { reader_->FeedLine(line); }
std::vector<Run> Parser::FinishAll() { return reader_->FinishAll(); }
const Run& Parser::Current() const { return reader_->Current(); }
size_t Parser::FinishedRuns() const { return reader_->FinishedRuns(); }
const std::vector<Diagnostic>& Parser::Errors() const { return reader_->Errors(); }
int64_t Parser::ErrorCount() const { return reader_->ErrorCount(); }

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

// The reader of result files. Feed it bytes as they arrive (Feed), or whole
// lines (FeedLine), and call FinishAll at the end of the input: it
// recognises each run by its lines, fills the model of model.h and records
// every line that fits no rule. Lines may end in LF or CRLF.
//
// A file may hold several runs one after another. A line that cannot
// continue the run being read, but is one that a run begins with, begins
// the next: CPU.t1 after a later line of a speed run, MEM.AllocClear after
// the memory benchmark's last family, MaxMask= after a CPUID report, Pass #1
// after timetest1's passes, a second vomode line, a second banner. Line
// numbers count in the whole input; errors belong to the input, and each
// run lists those within its own lines as warnings.
//
//   Parser parser("r.txt");
//   while (... read chunk ...) parser.Feed(chunk);   // Current() grows as lines come
//   std::vector<Run> runs = parser.FinishAll();      // runs[i].index == i + 1
//   if (parser.ErrorCount() > 0) ... parser.Errors().front() ...
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "results/model/model.h"

namespace marnoscope::results {

// The line tables and patterns (line_forms.h, line_pattern.h) stay inside
// the reader.
enum class LineFamily;
enum class PatternMatch;
struct FailureForm;
struct FigureForm;
struct PatternValue;
struct StreamStep;
struct TextForm;

// No line the probe writes comes near this; a longer one is an error.
inline constexpr size_t kMaxLineBytes = 4096;

class Parser {
 public:
  explicit Parser(std::string source);

  // Bytes of the input, in any pieces: each complete line is parsed at once.
  void Feed(std::string_view bytes);
  // One complete line, without its line end (a CR at its end is dropped).
  void FeedLine(std::string_view line);
  // The input has ended: parses an unfinished last line, works out what
  // each run lacks, derives figures and medians, and hands the runs over in
  // their order (at least one, empty for an empty input). The parser is
  // spent afterwards.
  std::vector<Run> FinishAll();
  // The same for the output of one command: its run (the last, should the
  // input hold several).
  Run Finish();

  // The run being read, as far as it has been read (no derived figures, no
  // medians): the last of the input so far.
  const Run& Current() const { return run_; }
  // Runs before the current one (so far).
  size_t FinishedRuns() const { return done_.size(); }
  // Lines of the input that fit no rule: the first kMaxKeptErrors of them,
  // and the count.
  const std::vector<Diagnostic>& Errors() const { return errors_; }
  int64_t ErrorCount() const { return errorCount_; }

  static constexpr size_t kMaxKeptErrors = 100;

 private:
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
  void AddFigures(const FigureForm& form, const std::vector<PatternValue>& values);
  void HandleText(const TextForm& form, const std::vector<PatternValue>& values);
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

  // The run being read.
  Run run_;
  int64_t firstLine_ = 1;        // its first line in the input
  bool lineTaken_ = false;       // part of the line being read went into it
  bool took_ = false;            // it has taken a line
  LineFamily family_{};  // kAny
  int stage_ = -1;               // the last stage of the report stream reached
  std::vector<int> steps_;       // lines of each step of the report stream (kStreamSteps)
  std::map<std::string, int> repetitions_;
  std::vector<Diagnostic> warnings_;
  int64_t warningCount_ = 0;
};

// The whole of `text` as runs; errors into `errors` (may be null).
std::vector<Run> ParseRuns(std::string_view text, const std::string& source,
                           std::vector<Diagnostic>* errors = nullptr, int64_t* errorCount = nullptr);
// The same for the output of one command: its run (the last, should the
// text hold several).
Run ParseText(std::string_view text, const std::string& source, std::vector<Diagnostic>* errors = nullptr,
              int64_t* errorCount = nullptr);

}  // namespace marnoscope::results

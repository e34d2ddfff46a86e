// The reader of result files. Feed it bytes as they arrive (Feed), or whole
// lines (FeedLine), and call Finish at the end of the input: it recognises
// the run by its lines, fills the model of model.h and records every line
// that fits no rule. Lines may end in LF or CRLF.
//
//   Parser parser("r.txt");
//   while (... read chunk ...) parser.Feed(chunk);   // Current() grows as lines come
//   Run run = parser.Finish();
//   if (parser.ErrorCount() > 0) ... parser.Errors().front() ...
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "results/line_forms.h"
#include "results/line_pattern.h"
#include "results/model.h"

namespace marnoscope::results {

// No line the probe writes comes near this; a longer one is an error.
inline constexpr size_t kMaxLineBytes = 4096;

class Parser {
 public:
  explicit Parser(std::string source);

  // Bytes of the input, in any pieces: each complete line is parsed at once.
  void Feed(std::string_view bytes);
  // One complete line, without its line end (a CR at its end is dropped).
  void FeedLine(std::string_view line);
  // The input has ended: parses an unfinished last line, works out what the
  // run lacks, derives figures and medians, and hands the run over. The
  // parser is spent afterwards.
  Run Finish();

  // The run as far as it has been read (no derived figures, no medians).
  const Run& Current() const { return run_; }
  // Lines that fit no rule: the first kMaxKeptErrors of them, and the count.
  const std::vector<Diagnostic>& Errors() const { return errors_; }
  int64_t ErrorCount() const { return errorCount_; }

  static constexpr size_t kMaxKeptErrors = 100;

 private:
  void ParseLine(std::string_view line, bool terminated);
  bool ParseForms(std::string_view line, bool terminated, bool* prefix);
  CpuidReport& Report();
  bool TakeFamily(LineFamily family, std::string_view line);
  void AddFigures(const FigureForm& form, const std::vector<PatternValue>& values);
  void HandleText(const TextForm& form, const std::vector<PatternValue>& values);
  void Error(std::string message, std::string_view line);
  void Conclude();

  Run run_;
  LineFamily family_ = LineFamily::kAny;
  std::string pending_;          // the start of a line whose end has not come yet
  bool overlong_ = false;        // skipping the rest of a line that was too long
  bool sawContent_ = false;
  std::map<std::string, int> repetitions_;
  std::vector<Diagnostic> errors_;
  int64_t errorCount_ = 0;
};

// The whole of `text` as one run; errors into `errors` (may be null).
Run ParseText(std::string_view text, const std::string& source, std::vector<Diagnostic>* errors = nullptr,
              int64_t* errorCount = nullptr);

}  // namespace marnoscope::results

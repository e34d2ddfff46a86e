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
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "results/model/model.h"

namespace marnoscope::results {

// No line the probe writes comes near this; a longer one is an error.
inline constexpr size_t kMaxLineBytes = 4096;

class Parser {
 public:
  explicit Parser(std::string source);
  ~Parser();
  Parser(Parser&&) noexcept;
  Parser& operator=(Parser&&) noexcept;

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
  const Run& Current() const;
  // Runs before the current one (so far).
  size_t FinishedRuns() const;
  // Lines of the input that fit no rule: the first kMaxKeptErrors of them,
  // and the count.
  const std::vector<Diagnostic>& Errors() const;
  int64_t ErrorCount() const;

  static constexpr size_t kMaxKeptErrors = 100;

 private:
  // The reading's state and its steps, with the line tables that stay
  // inside the reader (parser.cpp).
  class Reader;
  std::unique_ptr<Reader> reader_;
};

// The whole of `text` as runs; errors into `errors` (may be null).
std::vector<Run> ParseRuns(std::string_view text, const std::string& source,
                           std::vector<Diagnostic>* errors = nullptr, int64_t* errorCount = nullptr);
// The same for the output of one command: its run (the last, should the
// text hold several).
Run ParseText(std::string_view text, const std::string& source, std::vector<Diagnostic>* errors = nullptr,
              int64_t* errorCount = nullptr);

}  // namespace marnoscope::results

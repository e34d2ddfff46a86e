// Reads result files and standard input into runs, strict or lenient.
#include "inputs.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "results/parser.h"

using marnoscope::results::Diagnostic;
using marnoscope::results::FormatDiagnostic;
using marnoscope::results::Parser;
using marnoscope::results::Run;

namespace {

// How many messages one file may put on standard error.
constexpr size_t kMaxMessages = 20;

void Report(const Parser& parser, const char* severity) {
  size_t shown = 0;
  for (const Diagnostic& d : parser.Errors()) {
    if (shown++ == kMaxMessages) break;
    std::cerr << "marnoscope-report: " << severity << FormatDiagnostic(d) << '\n';
  }
  if (parser.ErrorCount() > int64_t(kMaxMessages))
    std::cerr << "marnoscope-report: " << severity << parser.Errors().front().source << ": "
              << (parser.ErrorCount() - int64_t(kMaxMessages)) << " more such lines\n";
}

// Feeds the whole stream to the parser. False on a read error (`error`
// says which).
bool FeedAll(std::FILE* stream, Parser& parser, bool stopAtError, std::string* error) {
  static char buffer[1 << 16];
  for (;;) {
    size_t n = std::fread(buffer, 1, sizeof buffer, stream);
    if (n > 0) parser.Feed(std::string_view(buffer, n));
    if (stopAtError && parser.ErrorCount() > 0) return true;
    if (n < sizeof buffer) {
      if (std::ferror(stream)) {
        *error = std::strerror(errno);
        return false;
      }
      if (std::feof(stream)) return true;
    }
  }
}

}  // namespace

int ConvertFiles(const std::vector<std::string>& files, bool lenient, const std::function<void(Run&&)>& take) {
  int status = 0;
  for (const std::string& name : files) {
    Parser parser(name);
    std::FILE* stream = name == "-" ? stdin : std::fopen(name.c_str(), "rb");
    if (!stream) {
      std::cerr << "marnoscope-report: " << name << ": cannot open: " << std::strerror(errno) << '\n';
      status = kBadInput;
      continue;
    }
    std::string error;
    // Strict: the first bad line decides, so stop reading there.
    bool read = FeedAll(stream, parser, !lenient, &error);
    if (stream != stdin) std::fclose(stream);
    if (!read) {
      std::cerr << "marnoscope-report: " << name << ": cannot read: " << error << '\n';
      status = kBadInput;
      continue;
    }
    Run run = parser.Finish();
    if (parser.ErrorCount() > 0) {
      Report(parser, lenient ? "warning: " : "");
      if (!lenient) {
        status = kBadInput;
        continue;
      }
    }
    take(std::move(run));
  }
  return status;
}

void AddFilesArgument(CLI::App* command, std::vector<std::string>* files) {
  command->add_option("FILE", *files, "result files (speed or memspeed output, Marnoscope.txt, ...); - is standard input")
      ->required();
}

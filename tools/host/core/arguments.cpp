// The host options, read the same way on both systems.
#include "host/core/arguments.h"

#include <cstdio>
#include <cstring>

namespace {

// N of "--runs N": a whole number from 1 to kMaxRuns, digits only.
bool ReadRunCount(const char* text, int* runs) {
  // Nine digits at most keep the value below 1,000,000,000, so it cannot overflow Windows' 32-bit
  // long. Leading zeros count too: "0000000001" is refused.
  if (!text || !*text || strlen(text) > 9) return false;
  long value = 0;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return false;
    value = value * 10 + (*c - '0');
  }
  // On any refusal *runs keeps its former value.
  if (value < 1 || value > kMaxRuns) return false;
  *runs = int(value);
  return true;
}

std::string BadRunCount(const char* text) {
  return "marnoscope: --runs " + std::string(text ? text : "") + ": the number of runs must be a whole number from 1 to " +
         std::to_string(kMaxRuns);
}

}  // namespace

// Takes --quiet and --runs out wherever they stand and joins the rest with single spaces: "--runs
// 3 speed -o r.txt" gives runs 3 and the text "speed -o r.txt".
HostArguments ReadHostArguments(int argc, const char* const* argv) {
  HostArguments out;
  // Only as the sole argument; beside others, --help is passed on in the text.
  if (argc == 2 && strcmp(argv[1], "--help") == 0) {
    out.action = HostArguments::Action::kHelp;
    return out;
  }
  if (argc == 2 && strcmp(argv[1], "--version") == 0) {
    out.action = HostArguments::Action::kVersion;
    return out;
  }
  bool first = true;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (strcmp(argument, "--quiet") == 0) {
      out.quiet = true;
      continue;
    }
    const char* count = nullptr;
    bool isRuns = false;
    if (strcmp(argument, "--runs") == 0) {
      isRuns = true;
      if (i + 1 >= argc) {
        out.action = HostArguments::Action::kRefuse;
        out.error = "marnoscope: --runs needs the number of runs, from 1 to " + std::to_string(kMaxRuns);
        return out;
      }
      // The next argument is taken whatever it is, so "--runs --quiet" is refused with "--quiet"
      // as the bad count.
      count = argv[++i];
    } else if (strncmp(argument, "--runs=", 7) == 0) {
      isRuns = true;
      count = argument + 7;
    }
    if (isRuns) {
      if (!ReadRunCount(count, &out.runs)) {
        out.action = HostArguments::Action::kRefuse;
        out.error = BadRunCount(count);
        return out;
      }
      continue;
    }
    // A flag, not a test for empty text, so that an empty first argument still gets its separating
    // space.
    if (!first) out.text += ' ';
    out.text += argument;
    first = false;
  }
  return out;
}

// An empty result means the run may go on. One run suits every command, so "--runs 1" is never
// refused here.
std::string RunsRefusal(const std::string& command, int runs) {
  if (runs == 1 || command == "speed" || command == "memspeed") return "";
  return "marnoscope: --runs " + std::to_string(runs) + ": only speed and memspeed make sets of runs, not " +
         (command.empty() ? std::string("the CPUID report") : command);
}

// Returns the exit status when the program is to end at once, 0 after help or version and 2 after
// a refusal, or -1 when the run should go ahead. Only with -1 is run->resultFile set.
int PrepareHostRun(int argc, const char* const* argv, const std::string& usage, HostRun* run) {
  run->options = ReadHostArguments(argc, argv);
  switch (run->options.action) {
    case HostArguments::Action::kHelp:
      fputs(usage.c_str(), stdout);
      return 0;
    case HostArguments::Action::kVersion:
      printf("marnoscope %s\n", MARNOSCOPE_VERSION);
      return 0;
    case HostArguments::Action::kRefuse:
      fprintf(stderr, "%s\n", run->options.error.c_str());
      return 2;
    case HostArguments::Action::kRun:
      break;
  }
  run->line = ParseCommandLine(run->options.text.c_str());
  std::string refusal = RunsRefusal(run->line.command, run->options.runs);
  // The host's own command comes first, without the options of a run.
  if (run->line.command == "machine")
    refusal = "marnoscope: machine takes no --runs or --quiet: marnoscope machine [-o FILE] [--with-ids]";
  if (!refusal.empty()) {
    fprintf(stderr, "%s\n", refusal.c_str());
    return 2;
  }
  // When several output names were given, the last one counts.
  run->resultFile = run->line.outputNames.empty() ? "" : run->line.outputNames.back();
  return -1;
}

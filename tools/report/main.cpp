// marnoscope-report: converts Marnoscope's result files (the lines of
// speed and memspeed, Marnoscope.txt of cpuid and timetest1, the vomode
// line) into JSON, JSON Lines, CSV and Prometheus' text format, compares
// runs and draws them. The command line is here; the forms are functions
// of its parsed arguments (commands.h).
#include <CLI/CLI.hpp>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "commands.h"
#include "file_names.h"

namespace {

int ReportMain(int argc, char** argv) {
#ifdef _WIN32
  // The bytes as they are, both ways: the DLL's CRLF lines reach the parser
  // unchanged (and a stray Ctrl-Z ends nothing), and the output is the same
  // bytes as on Linux, CSV's own CRLF row ends included.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  std::ios::sync_with_stdio(false);
  CLI::App app{"marnoscope-report: Marnoscope's result files as data", "marnoscope-report"};
  app.set_version_flag("--version", std::string("marnoscope-report ") + MARNOSCOPE_VERSION);
  ReportOptions options;
  app.add_flag("--lenient", options.lenient,
               "warn about lines that fit no rule and convert the rest of the file");
  options.jobs = DefaultJobs();
  app.add_option("-j,--jobs", options.jobs, "files converted at once (default: the processors)")
      ->check(CLI::Range(1u, 256u))
      ->capture_default_str();
  app.require_subcommand(1);
  app.fallthrough();

  // One subcommand per form, each with its own arguments; the one given
  // runs once the whole line is parsed.
  FilesArguments json, jsonl, csv, prom;
  CompareArguments compare;
  ChartArguments html, plot;
  std::vector<std::pair<CLI::App*, std::function<int()>>> commands;
  auto filesCommand = [&](const char* name, const char* description, FilesArguments& arguments,
                          int (*run)(const ReportOptions&, const FilesArguments&)) {
    CLI::App* command = app.add_subcommand(name, description);
    command
        ->add_option("FILE", arguments.files,
                     "result files (speed or memspeed output, Marnoscope.txt, ...); - is standard input")
        ->required();
    commands.emplace_back(command, [&options, &arguments, run] { return run(options, arguments); });
  };
  filesCommand("json", "one JSON document per run (an array for several files)", json, RunJsonCommand);
  filesCommand("jsonl", "JSON Lines: one run per line", jsonl, RunJsonLinesCommand);
  filesCommand("csv", "CSV, one figure per row: source,kind,subsystem,figure,quantity,repetition,value,unit,run", csv,
               RunCsvCommand);
  filesCommand("prom", "Prometheus text exposition format (node_exporter textfile collector)", prom, RunPromCommand);

  // The significance level of the verdicts, strictly between 0 and 1, and
  // the noise threshold, from 0 up to 1.
  auto fraction = [](bool zeroAllowed) {
    return CLI::Validator(
        [zeroAllowed](std::string& text) {
          char* end = nullptr;
          double value = std::strtod(text.c_str(), &end);
          bool fits = end != text.c_str() && *end == '\0' && (zeroAllowed ? value >= 0 : value > 0) && value < 1;
          return fits ? std::string() : std::string(zeroAllowed ? "must be at least 0 and below 1"
                                                                : "must be between 0 and 1");
        },
        zeroAllowed ? "[0, 1)" : "(0, 1)");
  };
  auto verdictOptions = [&](CLI::App* command, VerdictArguments& verdicts) {
    command
        ->add_option("--alpha", verdicts.alpha,
                     "the adjusted p-value at or below which a difference is better or worse (default 0.05)")
        ->check(fraction(false));
    command
        ->add_option("--threshold", verdicts.threshold,
                     "changes of a ratio within this much of 1 are no clear difference (default 0.05: +-5%)")
        ->check(fraction(true));
    command->add_flag("--paired", verdicts.paired,
                      "run i of each set was made beside run i of BASE (interleaved): test the log ratio within each "
                      "pair (Wilcoxon signed-rank); every set needs as many runs as BASE");
    command
        ->add_option_function<std::string>(
            "--sample", [&verdicts](const std::string& sample) { verdicts.perRepetition = sample == "repetition"; },
            "what one sample is: run (the default: each run's median over its repetitions) or repetition (every "
            "repetition of every run, which are not independent of each other)")
        ->check(CLI::IsMember({"run", "repetition"}));
  };
  CLI::App* command = app.add_subcommand(
      "compare",
      "sets of speed or memspeed runs side by side: medians with 95% intervals, ratios to BASE (higher is "
      "better), Mann-Whitney U tests and verdicts");
  command->add_option("BASE", compare.base, "the set the others are compared with (every run in the file); - is standard input")->required();
  command->add_option("OTHER", compare.others, "the sets compared with BASE, one file each")->required();
  command->add_flag("--json", compare.json, "the comparison as a JSON document");
  verdictOptions(command, compare.verdicts);
  commands.emplace_back(command, [&] { return RunCompareCommand(options, compare); });

  command = app.add_subcommand(
      "html", "one self-contained HTML page: machine summary, comparison with the first run, charts (needs gnuplot)");
  command->add_option("OUT.html", html.out, "the page to write (replaced whole, or not at all)")->required();
  command->add_option("FILE", html.files,
                      "sets of speed or memspeed runs (every run in a file), the first being the base; CPUID reports (Marnoscope.txt) of the "
                      "machines; - is standard input")
      ->required();
  verdictOptions(command, html.verdicts);
  commands.emplace_back(command, [&] { return RunHtmlCommand(options, html); });

  command = app.add_subcommand(
      "plot", "one SVG chart of every headline figure, normalised to the first run (needs gnuplot)");
  command->add_option("OUT.svg", plot.out, "the chart to write (replaced whole, or not at all)")->required();
  command->add_option("FILE", plot.files,
                      "sets of speed or memspeed runs (every run in a file), the first being the base; a CPUID report names the machine; - is "
                      "standard input")
      ->required();
  verdictOptions(command, plot.verdicts);
  commands.emplace_back(command, [&] { return RunPlotCommand(options, plot); });

  int status = 0;
  try {
    app.parse(argc, argv);
    for (const auto& [subcommand, run] : commands)
      if (subcommand->parsed()) status = run();
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  } catch (const std::exception& e) {
    std::cerr << "marnoscope-report: " << e.what() << '\n';
    return 1;
  }
  // A full disk or a closed output is a failure, not a result.
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "marnoscope-report: cannot write the output\n";
    return 1;
  }
  return status;
}

}  // namespace

#ifdef _WIN32
// The UTF-16 command line (linked with -municode), so that a file name
// outside the ANSI code page arrives whole.
int wmain(int argc, wchar_t** wargv) {
  std::vector<std::string> arguments = Utf8Arguments(argc, wargv);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(&argument[0]);
  argv.push_back(nullptr);
  return ReportMain(argc, argv.data());
}
#else
int main(int argc, char** argv) { return ReportMain(argc, argv); }
#endif

// marnoscope-report: converts Marnoscope's result files (the lines of
// speed and memspeed, Marnoscope.txt of cpuid and timetest1, the vomode
// line) into JSON, JSON Lines, CSV and Prometheus' text format, compares
// runs and draws them. The command line is here; the forms are functions
// of its parsed arguments (commands.h).
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "commands.h"
#include "results/comparison/compare.h"
#include "results/history/history.h"
#include "results/model/number_text.h"
#include "system/entry.h"

namespace {

// The subcommands given on the command line: what each takes, and the one
// to run once the whole line is parsed.
struct Subcommands {
  // The parser writes into these fields by reference and the stored commands read them later, so
  // the struct must stay in place from registration until the chosen command has returned.
  ReportOptions options;
  FilesArguments json, jsonl, csv, prom;
  CompareArguments compare;
  ChartArguments html, plot;
  FleetArguments fleet;
  HistoryArguments history;
  // Filled by the Add functions as each subcommand is registered; ReportMain walks it after
  // parsing and runs the entry whose App was parsed.
  std::vector<std::pair<CLI::App*, std::function<int()>>> commands;
};

// "0.05", as the help shows a default.
std::string DefaultText(double value) { return marnoscope::results::ShortText(value); }

// json, jsonl, csv and prom: FILE... each.
void AddFilesCommands(CLI::App& app, Subcommands& s) {
  // The four commands differ only in these values, so one loop registers them all. Where a form
  // needs more, the loop tells it by the address of its arguments.
  struct Form {
    const char* name;
    const char* description;
    FilesArguments* arguments;
    int (*run)(const ReportOptions&, const FilesArguments&);
  };
  const Form forms[] = {
      {"json", "one JSON document per run (an array for several files)", &s.json, RunJsonCommand},
      {"jsonl", "JSON Lines: one run per line", &s.jsonl, RunJsonLinesCommand},
      {"csv", "CSV, one figure per row: source,kind,subsystem,figure,quantity,repetition,value,unit,run", &s.csv,
       RunCsvCommand},
      {"prom", "Prometheus text exposition format (node_exporter textfile collector)", &s.prom, RunPromCommand},
  };
  for (const Form& form : forms) {
    CLI::App* command = app.add_subcommand(form.name, form.description);
    command
        ->add_option("FILE", form.arguments->files,
                     form.arguments == &s.jsonl
                         ? "result files (speed or memspeed output, Marnoscope.txt, ...); - is standard input; a "
                           "machine's folder (-o DIR/) gives its runs in the order made, each with its record then "
                           "and when it was made"
                     : form.arguments == &s.prom
                         ? "result files (speed or memspeed output, Marnoscope.txt, ...); - is standard input; a "
                           "machine's folder (-o DIR/) stands for its newest run, with its latest record"
                         : "result files (speed or memspeed output, Marnoscope.txt, ...); - is standard input")
        ->required();
    command->add_option("-o,--output", form.arguments->out, kOutputHelp);
    // Only prom and jsonl take a machine record. The option is bound to that command's own
    // arguments, so a record given to one never reaches the other.
    if (form.arguments == &s.prom)
      command->add_option("--machine", s.prom.machine,
                          "a machine record (marnoscope machine's JSON): its marnoscope_machine_info series too");
    if (form.arguments == &s.jsonl)
      command->add_option("--machine", s.jsonl.machine,
                          "a machine record (marnoscope machine's JSON): each run carries it, for fleet");
    // Copied out of the table because the lambda runs after this function has returned, when forms
    // is gone. What the arguments pointer leads to is part of s, which lives on.
    auto run = form.run;
    auto arguments = form.arguments;
    s.commands.emplace_back(command, [&s, arguments, run] { return run(s.options, *arguments); });
  }
}

// The significance level of the verdicts, strictly between 0 and 1, or the
// noise threshold, from 0 up to 1.
CLI::Validator Fraction(bool zeroAllowed) {
  // CLI11 takes an empty string from a validator as acceptance and other text as the error to
  // show. The last argument is the range as the help prints it.
  return CLI::Validator(
      [zeroAllowed](std::string& text) {
        char* end = nullptr;
        double value = std::strtod(text.c_str(), &end);
        // The whole text must be a number: "0.05x" stops at the x and is refused, and an empty
        // text moves end nowhere. "nan" fails the comparisons, "1" fails the upper bound, and "0"
        // passes only where zeroAllowed is set.
        bool fits = end != text.c_str() && *end == '\0' && (zeroAllowed ? value >= 0 : value > 0) && value < 1;
        return fits ? std::string() : std::string(zeroAllowed ? "must be at least 0 and below 1"
                                                              : "must be between 0 and 1");
      },
      zeroAllowed ? "[0, 1)" : "(0, 1)");
}

// --alpha, --threshold, --paired and --sample of compare, html and plot.
void AddVerdictOptions(CLI::App* command, VerdictArguments& verdicts) {
  using marnoscope::results::kDefaultAlpha;
  using marnoscope::results::kDefaultThreshold;
  // Zero is refused here but accepted for --threshold: a threshold of 0 simply means no noise
  // band, while a significance level has to lie strictly inside its range.
  command
      ->add_option("--alpha", verdicts.alpha,
                   "the adjusted p-value at or below which a difference is better or worse (default " +
                       DefaultText(kDefaultAlpha) + ")")
      ->check(Fraction(false));
  command
      ->add_option("--threshold", verdicts.threshold,
                   "changes of a ratio within this much of 1 are no clear difference (default " +
                       DefaultText(kDefaultThreshold) + ": +-" + DefaultText(kDefaultThreshold * 100) + "%)")
      ->check(Fraction(true));
  command->add_flag("--paired", verdicts.paired,
                    "run i of each set was made beside run i of BASE (interleaved): test the log ratio within each "
                    "pair (Wilcoxon signed-rank); every set needs as many runs as BASE");
  // The membership check runs before the function, so the text compared is one of the two words
  // and everything but "repetition" means run. Without the option, perRepetition keeps its initial
  // value.
  command
      ->add_option_function<std::string>(
          "--sample", [&verdicts](const std::string& sample) { verdicts.perRepetition = sample == "repetition"; },
          "what one sample is: run (the default: each run's median over its repetitions) or repetition (every "
          "repetition of every run, which are not independent of each other)")
      ->check(CLI::IsMember({"run", "repetition"}));
}

// Unlike html and plot, this command has no output positional: the first name is BASE, the rest
// are OTHER, and the output is named by -o alone.
void AddCompareCommand(CLI::App& app, Subcommands& s) {
  CLI::App* command = app.add_subcommand(
      "compare",
      "sets of speed or memspeed runs side by side: medians with 95% intervals, ratios to BASE (higher is "
      "better), Mann-Whitney U tests and verdicts");
  command->add_option("BASE", s.compare.base, "the set the others are compared with (every run in the file); - is standard input")->required();
  command->add_option("OTHER", s.compare.others,
                      "the sets compared with BASE, one file each; without one, BASE's own table");
  command->add_flag("--json", s.compare.json, "the comparison as a JSON document");
  command->add_option("-o,--output", s.compare.out, kOutputHelp);
  AddVerdictOptions(command, s.compare.verdicts);
  s.commands.emplace_back(command, [&s] { return RunCompareCommand(s.options, s.compare); });
}

// html and plot: OUT FILE... each.
void AddChartCommands(CLI::App& app, Subcommands& s) {
  // The two commands take the same shape of arguments and differ in words, in the arguments they
  // fill and in the function they run. The out and files texts are what the help shows.
  struct Form {
    const char* name;
    const char* description;
    const char* out;
    const char* outDescription;
    const char* files;
    ChartArguments* arguments;
    int (*run)(const ReportOptions&, const ChartArguments&);
  };
  const Form forms[] = {
      {"html", "one self-contained HTML page: machine summary, comparison with the first run, charts (needs gnuplot)",
       "OUT.html", "the page to write (replaced whole, or not at all)",
       "sets of speed or memspeed runs (every run in a file), the first being the base; CPUID reports (Marnoscope.txt) of the "
       "machines; - is standard input",
       &s.html, RunHtmlCommand},
      {"plot", "one SVG chart of every headline figure, normalised to the first run (needs gnuplot)", "OUT.svg",
       "the chart to write (replaced whole, or not at all)",
       "sets of speed or memspeed runs (every run in a file), the first being the base; a CPUID report names the machine; - is "
       "standard input",
       &s.plot, RunPlotCommand},
  };
  for (const Form& form : forms) {
    CLI::App* command = app.add_subcommand(form.name, form.description);
    // Not marked required, nor is FILE, because -o changes what the first positional means. The
    // callback below decides what is lacking once the command's arguments are all known.
    command->add_option(form.out, form.arguments->out, form.outDescription);
    command->add_option("FILE", form.arguments->files, form.files);
    command->add_option("-o,--output", form.arguments->outOption, std::string(kOutputHelp) + ", in place of " + form.out);
    AddVerdictOptions(command, form.arguments->verdicts);
    auto run = form.run;
    auto arguments = form.arguments;
    // With -o, what stood in OUT's place is the first FILE.
    command->callback([arguments, out = form.out] {
      // For "plot -o c.svg a.txt b.txt" the parser puts a.txt in out and b.txt in files. The
      // insert makes files a.txt, b.txt, and out becomes c.svg. Inserting at the front matters,
      // since the first file is the base of the comparison.
      if (!arguments->outOption.empty()) {
        if (!arguments->out.empty()) arguments->files.insert(arguments->files.begin(), arguments->out);
        arguments->out = arguments->outOption;
      } else if (arguments->out.empty()) {
        // A RequiredError is a ParseError, so ReportMain reports it like the parser's own errors
        // and no command runs.
        throw CLI::RequiredError(out);
      }
      // Tested after the shift: with -o and a single name, files is empty until that name has
      // moved into it.
      if (arguments->files.empty()) throw CLI::RequiredError("FILE");
    });
    s.commands.emplace_back(command, [&s, arguments, run] { return run(s.options, *arguments); });
  }
}

// The names of `items` joined by `separator`: "cpu, file, memory, io".
template <typename T, typename Name>
std::string Joined(const std::vector<T>& items, const char* separator, Name name) {
  std::string text;
  // The separator goes before each item but the first, so one item gets none and an empty list
  // gives an empty text.
  for (size_t i = 0; i < items.size(); ++i) text += std::string(i ? separator : "") + name(items[i]);
  return text;
}

// "cpu=processor,processor_signature memory=...": the peer keys that
// --group-by replaces.
std::string DefaultPeerKeysText() {
  using namespace marnoscope::results;
  std::string text;
  // Written in the syntax that AddGroupBy reads, one SUBSYSTEM=FIELD,... per key with spaces
  // between, so a user can copy a default from the help and change it.
  for (const PeerKeyFields& key : DefaultPeerKeys())
    text += std::string(text.empty() ? "" : " ") + SubsystemName(key.subsystem) + "=" +
            Joined(key.fields, ",", PeerFieldName);
  return text;
}

// --group-by SUBSYSTEM=FIELD,FIELD...: that subsystem's peer key.
std::string AddGroupBy(const std::string& text, FleetArguments& fleet) {
  using namespace marnoscope::results;
  // Returns the problem as text, or an empty string once the key is stored. Without an equals
  // sign, substr takes the whole text as the subsystem, and the test for npos below refuses it
  // before equals + 1 is used.
  size_t equals = text.find('=');
  std::string subsystem = text.substr(0, equals);
  // Iterators from separate calls are compared here and below, so BenchmarkSubsystems has to give
  // the same container each time.
  auto chosen = std::find_if(BenchmarkSubsystems().begin(), BenchmarkSubsystems().end(),
                             [&](Subsystem s) { return subsystem == SubsystemName(s); });
  if (equals == std::string::npos || chosen == BenchmarkSubsystems().end())
    return "--group-by " + text + ": not SUBSYSTEM=FIELD,... (subsystems: " +
           Joined(BenchmarkSubsystems(), ", ", SubsystemName) + ")";
  std::vector<PeerField> fields;
  std::stringstream list(text.substr(equals + 1));
  // "cpu=processor,processor_signature" gives two names, looked up in turn. The first unknown one
  // ends the reading with a message that lists the known fields.
  for (std::string name; std::getline(list, name, ',');) {
    std::optional<PeerField> field = PeerFieldNamed(name);
    if (!field) {
      return "--group-by " + text + ": no field " + name + " (fields: " + Joined(AllPeerFields(), ", ", PeerFieldName) +
             ")";
    }
    fields.push_back(*field);
  }
  // Reached only when every field is known, so a refused text leaves groupBy as it was. A second
  // key for the same subsystem replaces the first instead of adding to it.
  fleet.groupBy[*chosen] = fields;
  return "";
}

// fleet and history: the same inputs and options, each its own words.
struct ScreenCommand {
  // These strings are only pointed at, so they must outlive the registration; the literals in
  // AddFleetCommands do.
  const char* name;
  const char* description;
  const char* json;     // --json's help
  const char* prom;     // --prom's
  const char* html;     // --html's
  const char* alpha;    // --alpha's, before "(default ...)"
  const char* threshold;
  // Both written into the arguments and printed in the help, so the two cannot drift apart.
  double defaultAlpha;
  FleetArguments* arguments;
  // Function pointer types must match exactly, so RunHistoryCommand fits here only while
  // HistoryArguments and FleetArguments are one type. Giving history a struct of its own means
  // changing this table too.
  int (*run)(const ReportOptions&, const FleetArguments&);
};

// Registers one screen from its table row. The row is needed only during the call, save for the
// arguments it points to, which belong to s.
void AddScreenCommand(CLI::App& app, Subcommands& s, const ScreenCommand& c) {
  using namespace marnoscope::results;
  FleetArguments& a = *c.arguments;
  CLI::App* command = app.add_subcommand(c.name, c.description);
  command->add_option("INPUT", a.inputs, "machine folders, folders of them, JSON Lines files")->required();
  auto* json = command->add_flag("--json", a.json, c.json);
  // Together with the next line this bars every pair of the three forms, so at most one is set
  // when the command runs. With none set, the output is text.
  auto* prom = command->add_flag("--prom", a.prom, c.prom)->excludes(json);
  command->add_flag("--html", a.html, c.html)->excludes(json)->excludes(prom);
  command->add_option("-o,--output", a.out, kOutputHelp);
  // Set here because the two screens share an argument type but not a default level. It must come
  // before parsing, which overwrites it only where --alpha is given.
  a.alpha = c.defaultAlpha;
  command->add_option("--alpha", a.alpha, std::string(c.alpha) + " (default " + DefaultText(c.defaultAlpha) + ")")
      ->check(Fraction(false));
  command
      ->add_option("--threshold", a.threshold,
                   std::string(c.threshold) + " (default " + DefaultText(kDefaultFleetThreshold) + ")")
      ->check(Fraction(true));
  command->add_option_function<std::vector<std::string>>(
      "--group-by",
      [&a](const std::vector<std::string>& texts) {
        // Keys are stored one by one as they are checked. The first bad one throws, and since
        // parsing then fails as a whole, the keys stored before it are never used.
        for (const std::string& text : texts) {
          std::string problem = AddGroupBy(text, a);
          if (problem.empty()) continue;
          throw CLI::ValidationError(problem);
        }
      },
      "SUBSYSTEM=FIELD,...: the peer key of a subsystem, beside the hypervisor (defaults: " + DefaultPeerKeysText() +
          ")");
  // The function pointer is copied because c is gone when the lambda runs. Capturing a by
  // reference is sound, as it names the arguments inside s and not the local reference.
  auto run = c.run;
  s.commands.emplace_back(command, [&s, &a, run] { return run(s.options, a); });
}

void AddFleetCommands(CLI::App& app, Subcommands& s) {
  using namespace marnoscope::results;
  // AddScreenCommand prints the fleet's threshold as the default for both screens, so if the two
  // constants came to differ, the history's help would be wrong.
  static_assert(kDefaultHistoryThreshold == kDefaultFleetThreshold, "the history's noise band is the fleet's, as the help says");
  const ScreenCommand commands[] = {
      {"fleet",
       "the machines slower (or faster) than the machines of their own kind: one folder per machine (machine.json "
       "beside its run files), folders of such folders, or JSON Lines of runs that carry their machine record",
       "the screen as a JSON document (marnoscope-fleet/1)", "the screen as Prometheus series",
       "the screen as one self-contained HTML page with a strip chart of each screened group (needs gnuplot)",
       "the adjusted p-value at or below which a machine is slower or faster",
       "medians within this much of the peers' are the same", kDefaultFleetAlpha, &s.fleet, RunFleetCommand},
      {"history",
       "when each machine's figures changed level, and what changed on the machine then: its folder of runs "
       "(machine.json, its later states and its run files), folders of such folders, or JSON Lines of runs that "
       "carry their machine record and when they were made",
       "the history as a JSON document (marnoscope-history/1)", "the changes and events as Prometheus series",
       "the history as one self-contained HTML page with a chart of each changed subsystem and event (needs gnuplot)",
       "the adjusted p-value at or below which a step in a subsystem's runs is a change",
       "steps within this much of the runs before are no change", kDefaultHistoryAlpha, &s.history,
       RunHistoryCommand},
  };
  for (const ScreenCommand& c : commands) AddScreenCommand(app, s, c);
}

}  // namespace

// Registers everything, parses the whole line, then runs the one chosen command and checks
// standard output. The command's own status is returned unless parsing, an exception or that check
// fails.
int ReportMain(int argc, char** argv) {
  // Has to come before any output. From then on std::cout keeps its own buffer apart from C's
  // stdout, so text written through both could come out in the wrong order without a flush.
  std::ios::sync_with_stdio(false);
  CLI::App app{"marnoscope-report: Marnoscope's result files as data", "marnoscope-report"};
  app.set_version_flag("--version", std::string("marnoscope-report ") + MARNOSCOPE_VERSION);
  Subcommands s;
  app.add_flag("--lenient", s.options.lenient,
               "warn about lines that fit no rule and convert the rest of the file");
  // Set before the option is added because capture_default_str copies the value held at that
  // moment into the help.
  s.options.jobs = DefaultJobs();
  app.add_option("-j,--jobs", s.options.jobs, "files converted at once (default: the processors)")
      ->check(CLI::Range(1u, 256u))
      ->capture_default_str();
  // Exactly one subcommand must be given, so the loop after parsing runs one command and sets
  // status once.
  app.require_subcommand(1);
  // Lets --lenient and -j stand after the subcommand too, as in "json --lenient FILE". Subcommands
  // inherit this setting when they are created, so it must precede the Add calls.
  app.fallthrough();
  AddFilesCommands(app, s);
  AddCompareCommand(app, s);
  AddChartCommands(app, s);
  AddFleetCommands(app, s);

  int status = 0;
  try {
    app.parse(argc, argv);
    // Running from here and not from a parser callback means that global options given after the
    // subcommand are already in s.options.
    for (const auto& [subcommand, run] : s.commands)
      if (subcommand->parsed()) status = run();
  } catch (const CLI::ParseError& e) {
    // --help and --version arrive here as well: CLI11 throws for them, and exit prints their text
    // and returns 0, while for a real error it prints the message and returns a nonzero status.
    return app.exit(e);
  } catch (const std::exception& e) {
    // Whatever a command lets escape, such as a failed allocation, ends as one line and status 1
    // and not as an abort.
    std::cerr << "marnoscope-report: " << e.what() << '\n';
    return 1;
  }
  // A full disk or a closed output is a failure, not a result.
  std::cout.flush();
  // The flush above forces buffered text out so that a late failure shows in the stream's state.
  // It outranks the command's status: a run that would have returned kBadInput returns 1 here.
  if (!std::cout) {
    std::cerr << "marnoscope-report: cannot write the output\n";
    return 1;
  }
  return status;
}

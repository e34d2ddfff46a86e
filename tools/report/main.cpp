// marnoscope-report: converts Marnoscope's result files (the lines of
// speed and memspeed, Marnoscope.txt of cpuid and timetest1, the vomode
// line) into JSON, JSON Lines, CSV and Prometheus' text format.
#include <CLI/CLI.hpp>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <cstdio>
#include <iostream>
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

  AddJsonCommand(app, options);
  AddJsonLinesCommand(app, options);
  AddCsvCommand(app, options);
  AddPromCommand(app, options);
  AddCompareCommand(app, options);
  AddHtmlCommand(app, options);
  AddPlotCommand(app, options);

  int status = 0;
  try {
    app.parse(argc, argv);
  } catch (const CLI::RuntimeError& e) {
    status = e.get_exit_code();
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

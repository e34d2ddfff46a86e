// marnoscope-report end to end: real runs of the host converted and checked
// against the schema and their own lines; bad input, --lenient, standard
// input, line ends, cut-short runs, CSV, and the Prometheus form checked by
// promtool and scraped from a real node_exporter.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "support/prerequisite.h"
#include "support/report_checks.h"
#include "support/test_support.h"

namespace {

// Runs the real host and report programs inside a temporary folder and compares exit status, both
// output streams and the files written with exact expectations. Most tests follow one path: a run
// file is written by hand or produced by the host, RunReport converts it, and the result is parsed
// as JSON or searched for literal lines. The hand-written run in kSmallSpeedRun is shared by many
// tests, so its numbers reappear in their expected values. File names are relative to the test's
// folder, while inputs from the source tree are reached through MARNOSCOPE_SOURCE_DIR. Tests that
// need an outside tool skip themselves before doing any work.
class ReportTest : public TempDirTest {};

// Binary mode keeps the bytes exactly as given, which the line-end and control-byte tests rely on.
// An existing file is truncated, so a loop can reuse one name. The temporary stream closes at the
// end of the statement, so the text is on disk before the next command starts.
void WriteFile(const std::string& name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
}

// Throws on text that is not JSON, and the test framework reports that as a failure of the test,
// so callers need no check of their own.
nlohmann::json JsonOf(const std::string& text) { return nlohmann::json::parse(text); }

// Many expected values below are worked out from these numbers: 399 ms for CPU.t1, 20 ms for
// MEM.General, 3603 MB/sec for IO.SeqBigWait. Change one and the CSV, Prometheus, cut-short and
// fleet tests must change with it. The last line ends with a newline, so the run counts as
// finished.
const char kSmallSpeedRun[] =
    "CPU.t1 399\nCPU.t2 1000 1319\nFILE.t1 283 5000\nFILE.t3 400 2396\nMEM.AllocClear 267 (749 MB/sec)\n"
    "MEM.General t1=20\n\nMEM.Para64.4B 11 9\n\nIO.RandomShortSmallWait 16 (0.03mS) (124999 kB/sec) (Error 0)\n"
    "IO.SeqBigWait 111 (1.11mS) (3603 MB/sec)\nIO.SeqBigWaitGap 131 (1.31mS) (3053 MB/sec)\n"
    "IO.RandomLongSmallWait 20 (0.04mS) (100000 kB/sec) (Error 0)\nIO.SeqBigQueue 104 (2.60mS) (3076 MB/sec) [0]\n";

}  // namespace

TEST_F(ReportTest, MemspeedRunHoldsEveryPrintedNumber) {
  SKIP_WITHOUT_JSONSCHEMA();
  ASSERT_EQ(RunHost("memspeed -o m.txt").exitCode, 0);
  // An empty string is the passing result here; comparing against it makes a failure print
  // whatever text came back instead.
  EXPECT_EQ(ConvertAndCheck("m.txt", "m.json"), "");
  nlohmann::json doc = JsonOf(ReadWholeFile("m.json"));
  EXPECT_EQ(doc["kind"], "memspeed");
  // The sum is left unfolded so that each term can be matched to a group of printed numbers: 2 + 4
  // * 15 + 16 = 78 figures.
  EXPECT_EQ(doc["figures"].size(), 1u * 2 + 4 * (4 + 3 + 3 + 1 + 1 + 1 + 1 + 1) + 2 * 4 * 2);
}

TEST_F(ReportTest, CpuidReportOfThisMachine) {
  SKIP_WITHOUT_JSONSCHEMA();
  ASSERT_EQ(RunHost("cpuid").exitCode, 0);
  EXPECT_EQ(ConvertAndCheck("Marnoscope.txt", "c.json"), "");
  nlohmann::json doc = JsonOf(ReadWholeFile("c.json"));
  EXPECT_EQ(doc["kind"], "cpuid");
  // The vendor as the kernel names it.
  std::string cpuinfo = ReadWholeFile("/proc/cpuinfo");
  // The tab before the colon is how /proc/cpuinfo lays out the field, so the search matches the
  // whole label and the start of its value, not a stray mention of the vendor.
  EXPECT_NE(cpuinfo.find("vendor_id\t: " + doc["cpuid"]["vendor"].get<std::string>()), std::string::npos);
}

TEST_F(ReportTest, CpuidReportsOfTheFakeProcessors) {
  SKIP_WITHOUT_JSONSCHEMA();
  for (const char* name : {"amd_epyc_kvm", "pentium4_willamette", "synthetic_guest"}) {
    std::string report = std::string(MARNOSCOPE_SOURCE_DIR) + "/tests/fake_cpu/data/" + name + ".report";
    // The input is read from the source tree, but the JSON goes under a bare name into the test's
    // own folder, so the tree stays unchanged.
    EXPECT_EQ(ConvertAndCheck(report, std::string(name) + ".json"), "") << name;
  }
}

TEST_F(ReportTest, TimetestAndVomode) {
  SKIP_WITHOUT_JSONSCHEMA();
  ASSERT_EQ(RunHost("timetest1").exitCode, 0);
  EXPECT_EQ(ConvertAndCheck("Marnoscope.txt", "t.json"), "");
  EXPECT_EQ(JsonOf(ReadWholeFile("t.json"))["figures"].size(), 20u);
  // This mode's result is taken from standard output, so the shell redirects it into a file,
  // unlike the timetest1 run above, which leaves its result in Marnoscope.txt.
  ASSERT_EQ(RunShell(ShellQuote(MARNOSCOPE_HOST) + " vomode > v.txt").exitCode, 0);
  EXPECT_EQ(ConvertAndCheck("v.txt", "v.json"), "");
  nlohmann::json doc = JsonOf(ReadWholeFile("v.json"));
  EXPECT_EQ(doc["kind"], "vomode");
  // The decoded flags and the plain figure come from the same printed number, so they must agree
  // whatever processor runs the test.
  EXPECT_EQ(doc["cpuflags"]["mask"], doc["figures"][0]["value"]);
}

TEST_F(ReportTest, SeveralFilesGiveAnArrayAndJsonLinesOneRunPerLine) {
  WriteFile("a.txt", kSmallSpeedRun);
  WriteFile("b.txt", "Pass #1, Elap1=40  Elap2=40\n");
  // Two files give one array in the order of the arguments, which lets the JSON Lines rows be
  // compared with its elements by index.
  CommandResult json = RunReport("json a.txt b.txt");
  ASSERT_EQ(json.exitCode, 0) << json.err;
  nlohmann::json array = JsonOf(json.out);
  ASSERT_TRUE(array.is_array());
  ASSERT_EQ(array.size(), 2u);
  EXPECT_EQ(array[0]["kind"], "speed");
  EXPECT_EQ(array[1]["kind"], "timetest1");
  // a.txt is named twice on purpose: a repeated file is converted again rather than dropped, so
  // three arguments give three lines and the third equals the first.
  CommandResult lines = RunReport("jsonl a.txt b.txt a.txt");
  ASSERT_EQ(lines.exitCode, 0) << lines.err;
  std::vector<std::string> split = SplitLines(lines.out);
  ASSERT_EQ(split.size(), 3u);
  EXPECT_EQ(JsonOf(split[0]), array[0]);
  EXPECT_EQ(JsonOf(split[1]), array[1]);
  EXPECT_EQ(split[2], split[0]);
}

TEST_F(ReportTest, StandardInputAndLineEnds) {
  WriteFile("lf.txt", kSmallSpeedRun);
  std::string crlf;
  // Copying into a std::string first leaves out the terminating NUL, which a loop over the array
  // itself would also visit and write into the file.
  for (char c : std::string(kSmallSpeedRun)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  WriteFile("crlf.txt", crlf);
  nlohmann::json fromLf = JsonOf(RunReport("json lf.txt").out);
  nlohmann::json fromCrlf = JsonOf(RunReport("json crlf.txt").out);
  nlohmann::json fromStdin = JsonOf(RunReport("json - < crlf.txt").out);
  EXPECT_EQ(fromStdin["source"], "-");
  // The source is the one member that may differ between the three documents. It is levelled only
  // after the "-" of standard input has been checked, since this assignment overwrites it.
  fromCrlf["source"] = fromStdin["source"] = fromLf["source"];
  EXPECT_EQ(fromCrlf, fromLf);
  EXPECT_EQ(fromStdin, fromLf);
  // Derived: the 20 ms pass over 200 MiB.
  bool found = false;
  for (const auto& d : fromLf["derived"])
    if (d["name"] == "MEM.General t1") {
      // 200 MiB in 20 ms is 200 / 0.020 = 10000 MiB/s.
      EXPECT_EQ(d["value"], 10000.0);
      EXPECT_EQ(d["unit"], "MiB/s");
      found = true;
    }
  // Without this flag the test would pass when the derived figure is missing, because the checks
  // inside the loop would never run.
  EXPECT_TRUE(found);
}

TEST_F(ReportTest, ACutShortRunConvertsToWhatItHolds) {
  std::string text = kSmallSpeedRun;
  // The space in the search text keeps it from matching IO.SeqBigWaitGap. Counting 20 characters
  // from the start of the line keeps "IO.SeqBigWait 111 (1", which stops inside the time and has
  // no newline.
  WriteFile("cut.txt", text.substr(0, text.find("IO.SeqBigWait ") + 20));
  CommandResult run = RunReport("json cut.txt");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  nlohmann::json doc = JsonOf(run.out);
  EXPECT_EQ(doc["cut_short"], true);
  EXPECT_EQ(doc["unfinished_line"], "IO.SeqBigWait 111 (1");
  // The last figure is that of the last complete line; the 111 of the broken line is kept as text
  // only and never becomes a figure.
  EXPECT_EQ(doc["figures"].back()["name"], "IO.RandomShortSmallWait");
  EXPECT_EQ(doc["absent"].size(), 0u);
}

TEST_F(ReportTest, ABadLineIsAnErrorAndNothingIsWrittenForItsFile) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      // Every byte that is not printable UTF-8 as its code, the broken
      // sequence's too: no raw byte reaches the terminal.
      {"CPU.t1 399\n\x01\x02\x03\xfe\n", "bad.txt:2: garbage: \\x01\\x02\\x03\\xfe"},
      {"CPU.t1 399\nCPU.t2 1000\n", "bad.txt:2: truncated line: CPU.t2 1000"},
      {"CPU.t1 399\nCPU.t1 399\nNET.t1 5\n", "bad.txt:3: unknown line: NET.t1 5"},
  };
  WriteFile("good.txt", kSmallSpeedRun);
  for (const Case& c : cases) {
    WriteFile("bad.txt", c.text);
    CommandResult one = RunReport("json bad.txt");
    EXPECT_EQ(one.exitCode, 2);
    // With a single bad file, standard output stays empty, so a reader of the pipe never receives
    // half a document.
    EXPECT_EQ(one.out, "");
    EXPECT_EQ(one.err, std::string("marnoscope-report: ") + c.message + "\n");
    for (const char* form : {"json", "jsonl", "csv", "prom"}) {
      // The good file comes first and is still converted, yet the status is 2: one bad file spoils
      // the exit status but not the other file's output.
      CommandResult two = RunReport(std::string(form) + " good.txt bad.txt");
      EXPECT_EQ(two.exitCode, 2) << form;
      EXPECT_EQ(two.out.find("bad.txt"), std::string::npos) << form << ": " << two.out;
      EXPECT_NE(two.out.find("good.txt"), std::string::npos) << form;
    }
    // Lenient: a warning, and the rest of the file.
    CommandResult lenient = RunReport("--lenient json bad.txt");
    EXPECT_EQ(lenient.exitCode, 0);
    // The message is the same as in the strict run apart from the "warning: " prefix, and it also
    // counts as one entry in the document's warnings.
    EXPECT_EQ(lenient.err, std::string("marnoscope-report: warning: ") + c.message + "\n");
    nlohmann::json doc = JsonOf(lenient.out);
    EXPECT_EQ(doc["warnings"].size(), 1u);
    EXPECT_GE(doc["figures"].size(), 1u);
  }
  CommandResult missing = RunReport("jsonl no-such-file");
  // A file that cannot be opened shares status 2 with bad content, which sets both apart from the
  // status 1 of a failed output.
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_EQ(missing.err, "marnoscope-report: no-such-file: cannot open: No such file or directory\n");
  WriteFile("empty.txt", "");
  EXPECT_EQ(RunReport("json empty.txt").err, "marnoscope-report: empty.txt: no result lines\n");
}

TEST_F(ReportTest, HelpAndVersion) {
  CommandResult version = RunReport("--version");
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_NE(version.out.find("marnoscope-report 0."), std::string::npos) << version.out;
  for (const char* form : {"json", "jsonl", "csv", "prom"}) {
    CommandResult help = RunReport(std::string(form) + " --help");
    EXPECT_EQ(help.exitCode, 0) << form;
    EXPECT_NE(help.out.find("FILE"), std::string::npos) << form << help.out;
  }
  CommandResult none = RunReport("");
  EXPECT_NE(none.exitCode, 0);
  EXPECT_NE(none.exitCode, 2);  // a usage error, not bad input
}

// Paired sets need as many runs each: refused with one line, in every
// command that compares, before anything is written.
TEST_F(ReportTest, PairedSetsOfUnequalRunCountsAreRefusedWithOneLine) {
  // Only the folder is quoted. The shell joins the quoted folder and the bare file name that
  // follows into one argument, so spaces in the source path do no harm.
  const std::string docs = ShellQuote(std::string(MARNOSCOPE_SOURCE_DIR) + "/docs/compare-runs/");
  const std::string five = docs + "quiet-a.txt", one = docs + "linux-1.txt";
  for (const std::string command : {"compare --paired", "compare --paired --json", "html --paired page.html",
                                    "plot --paired chart.svg"}) {
    // The error names the subcommand alone, so "compare --paired --json" must still report
    // "compare --paired"; cutting at the first space gives "compare".
    const std::string name = command.substr(0, command.find(' '));
    CommandResult r = RunReport(command + " " + five + " " + one);
    EXPECT_EQ(r.exitCode, 2) << command << r.err;
    EXPECT_EQ(r.out, "") << command;
    EXPECT_EQ(r.err, "marnoscope-report: " + name + " --paired: paired sets need as many runs each: " +
                         std::string(MARNOSCOPE_SOURCE_DIR) + "/docs/compare-runs/quiet-a.txt has 5, " +
                         MARNOSCOPE_SOURCE_DIR + "/docs/compare-runs/linux-1.txt 1\n")
        << command;
  }
  // The two forms that take an output name must refuse before creating it, so neither file may
  // exist after the loop.
  EXPECT_FALSE(FileExists("page.html"));
  EXPECT_FALSE(FileExists("chart.svg"));
  // Five pairs a side: too few, and how many would do.
  CommandResult pairs = RunReport("compare --paired " + five + " " + docs + "quiet-b.txt");
  // Too few pairs is a finding and not an error: the command exits with 0 and says so in its text,
  // unlike the unequal counts above.
  EXPECT_EQ(pairs.exitCode, 0) << pairs.err;
  EXPECT_NE(pairs.out.find("too few: 6 pairs, 8 for room"), std::string::npos) << pairs.out;
  EXPECT_NE(pairs.out.find("6 pairs of runs could tell a difference"), std::string::npos) << pairs.out;
  // Its document is what the schema says, too-few pairs and drift members included.
  CommandResult json = RunReport("compare --paired --json " + five + " " + docs + "quiet-b.txt > paired.json");
  ASSERT_EQ(json.exitCode, 0) << json.err;
  CommandResult schema = RunShell("/usr/bin/python3 " +
                                  ShellQuote(std::string(MARNOSCOPE_SOURCE_DIR) + "/tests/support/check_comparison.py") +
                                  " " +
                                  ShellQuote(std::string(MARNOSCOPE_SOURCE_DIR) + "/docs/marnoscope-comparison-3.schema.json") +
                                  " paired.json");
  EXPECT_EQ(schema.exitCode, 0) << schema.out << schema.err;
  CommandResult bad = RunReport("compare --sample each " + five + " " + one);
  EXPECT_NE(bad.exitCode, 0);
  // A nonzero status alone could come from some other failure, so the message must name the option
  // that was refused.
  EXPECT_NE(bad.err.find("--sample"), std::string::npos) << bad.err;
}

TEST_F(ReportTest, CsvIsLongFormWithRfc4180Quoting) {
  // A comma and double quotes in the file name force quoting in the source column, the only one
  // here whose text needs it.
  WriteFile("a,\"b\".txt", kSmallSpeedRun);
  CommandResult csv = RunReport("csv 'a,\"b\".txt' > out.csv");
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  // Python's csv module reads it back: every figure a row.
  CommandResult read = RunShell(
      "/usr/bin/python3 -c 'import csv,sys; rows=list(csv.reader(open(\"out.csv\", newline=\"\")));"
      "print(rows[0]); print(len(rows)); print(rows[1]); print(sum(1 for r in rows if r[5]==\"median\"))'");
  ASSERT_EQ(read.exitCode, 0) << read.err;
  nlohmann::json doc = JsonOf(RunReport("json 'a,\"b\".txt'").out);
  std::vector<std::string> lines = SplitLines(read.out);
  ASSERT_EQ(lines.size(), 4u) << read.out;
  EXPECT_EQ(lines[0], "['source', 'kind', 'subsystem', 'figure', 'quantity', 'repetition', 'value', 'unit', 'run']");
  // The 1 is the header row. The rest is counted from the JSON form of the same file, so the two
  // forms must hold equally many values.
  EXPECT_EQ(lines[1], std::to_string(1 + doc["figures"].size() + doc["derived"].size() + doc["medians"].size()));
  EXPECT_EQ(lines[2], "['a,\"b\".txt', 'speed', 'cpu', 'CPU.t1', 'time', '1', '399', 'ms', '1']");
  EXPECT_EQ(lines[3], std::to_string(doc["medians"].size()));
}

TEST_F(ReportTest, PromtoolAcceptsThePrometheusForm) {
  MARNOSCOPE_SKIP_WITHOUT(RunShell("command -v promtool").exitCode == 0, "needs promtool (Debian prometheus)");
  WriteFile("a.txt", kSmallSpeedRun);
  // Two passes of one figure give a median to check, and the file ends in an error line without a
  // newline, which the conversion must still accept with status 0.
  WriteFile("m.txt", "MEM.Seq16 20\nMEM.Seq16 25\nERROR. Unable to allocate memory");
  std::string report = std::string(MARNOSCOPE_SOURCE_DIR) + "/tests/fake_cpu/data/synthetic_guest.report";
  // a.txt is passed twice because two runs with equal labels would produce duplicate series. The
  // second one is told apart as "a.txt#2", which the rate check below looks for.
  CommandResult prom = RunReport("prom a.txt m.txt a.txt " + ShellQuote(report) + " > out.prom");
  ASSERT_EQ(prom.exitCode, 0) << prom.err;
  CommandResult check = RunShell("promtool check metrics < out.prom");
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
  EXPECT_EQ(check.out + check.err, "");  // not even a lint warning
  std::string text = ReadWholeFile("out.prom");
  EXPECT_NE(text.find("marnoscope_time_seconds{figure=\"CPU.t1\",repetition=\"1\",run=\"a.txt\",run_index=\"1\"} 0.399\n"),
            std::string::npos);
  // MB is counted as 2^20 bytes: 3603 * 1048576 = 3778019328.
  EXPECT_NE(text.find("marnoscope_rate_bytes_per_second{figure=\"IO.SeqBigWait\",repetition=\"1\",run=\"a.txt#2\",run_index=\"1\"} "
                      "3778019328\n"),
            std::string::npos);
  // The derived 10000 MiB/s in bytes: 10000 * 1048576 = 10485760000.
  EXPECT_NE(text.find("marnoscope_memory_bandwidth_bytes_per_second{figure=\"MEM.General t1\",repetition=\"1\","
                      "run=\"a.txt\",run_index=\"1\"} 10485760000\n"),
            std::string::npos);
  // The median of 20 and 25 ms is 22.5 ms, written in seconds as 0.0225.
  EXPECT_NE(text.find("marnoscope_time_median_seconds{figure=\"MEM.Seq16\",run=\"m.txt\",run_index=\"1\"} 0.0225\n"),
            std::string::npos);
  EXPECT_NE(text.find("# TYPE marnoscope_time_seconds gauge\n"), std::string::npos);
}

namespace {

// A TCP socket listening on a port of the loopback address that the system
// chose; its descriptor, and the port in *port (-1 on failure).
int ListeningSocket(int* port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  // Zeroed, so the port stays 0, which asks the system to pick a free one. The number is known
  // only after bind, and getsockname reads it back into the same structure.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    close(fd);
    return -1;
  }
  *port = ntohs(address.sin_port);
  // The caller owns the descriptor and must close it. Since listen has already been called,
  // clients can connect from now on and wait in the queue until something accepts them.
  return fd;
}

}  // namespace

TEST_F(ReportTest, NodeExporterServesTheFiguresFromItsTextfileCollector) {
  const char* exporter = "/usr/bin/prometheus-node-exporter";
  MARNOSCOPE_SKIP_WITHOUT(access(exporter, X_OK) == 0, "needs prometheus-node-exporter");
  MARNOSCOPE_SKIP_WITHOUT(RunShell("command -v curl").exitCode == 0, "needs curl");
  WriteFile("a.txt", kSmallSpeedRun);
  // The collector reads files ending in .prom from a folder, so the output gets one of its own,
  // away from the run file.
  ASSERT_EQ(mkdir("textfile", 0755), 0);
  CommandResult prom = RunReport("prom a.txt > textfile/marnoscope.prom");
  ASSERT_EQ(prom.exitCode, 0) << prom.err;

  // node_exporter serves on a socket that stays open from here on, handed
  // to it as systemd's socket activation does (descriptor 3, LISTEN_FDS and
  // LISTEN_PID), so that no other process can take the port in between.
  int port = -1;
  int listener = ListeningSocket(&port);
  ASSERT_GE(listener, 0) << "no listening socket on 127.0.0.1";
  std::string textfile = "--collector.textfile.directory=" + dir_ + "/textfile";
  // The child leaves only through execl or _exit. A plain return would carry on running the test
  // program a second time, and exit would flush buffers copied from the parent.
  pid_t pid = fork();
  if (pid == 0) {
    if (!freopen("/dev/null", "w", stderr)) _exit(127);
    // The protocol fixes the descriptor at 3. If the listener already has that number it must be
    // left alone, because closing it would lose the socket. Neither the original nor a dup2 copy
    // is marked close-on-exec, so either survives execl.
    if (listener != 3 && (dup2(listener, 3) != 3 || close(listener) != 0)) _exit(127);
    // Taken in the child, since the exporter compares LISTEN_PID with its own process number, and
    // exec keeps that number.
    std::string listenPid = std::to_string(getpid());
    setenv("LISTEN_FDS", "1", 1);
    setenv("LISTEN_PID", listenPid.c_str(), 1);
    execl(exporter, exporter, "--web.systemd-socket", "--collector.disable-defaults", "--collector.textfile",
          textfile.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent's copy is not needed after the fork. Closing it before the check on pid also covers
  // a failed fork.
  close(listener);
  ASSERT_GT(pid, 0);
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/metrics";
  CommandResult scrape;
  // At most 100 tries with 100 ms between them. A connection made before the exporter is ready
  // waits in the socket's queue rather than being refused, so the curl time limit is long; -f
  // turns an HTTP error status into another try.
  for (int attempt = 0; attempt < 100; ++attempt) {
    scrape = RunShell("curl -sf --max-time 60 " + ShellQuote(url));
    if (scrape.exitCode == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The exporter is stopped and reaped before the scrape is judged, because a failed ASSERT
  // returns at once and would leave the process running.
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_EQ(scrape.exitCode, 0) << "no answer from node_exporter on " << url;
  EXPECT_NE(scrape.out.find("marnoscope_time_seconds{figure=\"CPU.t1\",repetition=\"1\",run=\"a.txt\",run_index=\"1\"} 0.399\n"),
            std::string::npos)
      << scrape.out;
  // The region is the number in square brackets at the end of the IO.SeqBigQueue line, here 0,
  // which must be exported and not taken for missing.
  EXPECT_NE(scrape.out.find("marnoscope_queue_region{figure=\"IO.SeqBigQueue\",repetition=\"1\",run=\"a.txt\",run_index=\"1\"} 0\n"),
            std::string::npos);
  // 5000 operations in 283 ms: 5000 / 0.283 = 17667.8445229682. The search stops there, so further
  // digits may follow.
  EXPECT_NE(scrape.out.find("marnoscope_file_operations_per_second{figure=\"FILE.t1\",repetition=\"1\",run=\"a.txt\",run_index=\"1\"} "
                            "17667.8445229682"),
            std::string::npos);
  // The collector read the file without complaint.
  EXPECT_NE(scrape.out.find("node_textfile_scrape_error 0"), std::string::npos);
}

TEST_F(ReportTest, TheReadmesFleetExampleGroupsByBrand) {
  MARNOSCOPE_SKIP_WITHOUT(RunShell("command -v jq").exitCode == 0, "needs jq");
  const std::string data = std::string(MARNOSCOPE_SOURCE_DIR) + "/tests/fake_cpu/data/";
  // One folder of the fleet: its name, the processor report copied into it, and the speed that
  // replaces 3603. Two machines share a processor, so one group has to combine two values.
  struct Machine {
    const char* name;
    const char* cpu;
    const char* seqBigWait;
  } machines[] = {{"alpha", "amd_epyc_kvm", "3000"}, {"beta", "amd_epyc_kvm", "4000"},
                  {"gamma", "pentium4_willamette", "100"}};
  for (const Machine& m : machines) {
    std::string dir = std::string("fleet/") + m.name;
    ASSERT_EQ(RunShell("mkdir -p " + dir + " && cp " + ShellQuote(data + m.cpu + ".report") + " " + dir +
                       "/Marnoscope.txt").exitCode,
              0);
    std::string run = kSmallSpeedRun;
    // 13 is the length of "(3603 MB/sec)". The replacement may be shorter, as with 100, because
    // replace adjusts the text around it.
    run.replace(run.find("(3603 MB/sec)"), 13, std::string("(") + m.seqBigWait + " MB/sec)");
    WriteFile(dir + "/speed.txt", run);
  }
  // The shell expands the globs one after the other, so all processor reports come before all
  // speed runs, and a machine's two rows do not stand next to each other in the file.
  CommandResult load = RunReport("jsonl fleet/*/Marnoscope.txt fleet/*/speed.txt > fleet.jsonl");
  ASSERT_EQ(load.exitCode, 0) << load.err;
  // -s gathers the rows into a single array, which grouping across machines needs, and -c prints
  // the result on one line for an exact comparison.
  CommandResult grouped = RunShell("jq -c -s -f " + ShellQuote(std::string(MARNOSCOPE_SOURCE_DIR) +
                                                             "/docs/fleet-by-brand.jq") + " fleet.jsonl");
  ASSERT_EQ(grouped.exitCode, 0) << grouped.err;
  // For the shared brand, 3000 and 4000 combine to 3500; the single machine keeps its 100. The
  // 1319 is the second number of CPU.t2, the same in every folder.
  EXPECT_EQ(grouped.out,
            "[{\"brand\":\"AMD EPYC\",\"machines\":2,\"seq_big_wait_mb_per_s\":3500,\"cpu_blocks_per_s\":1319},"
            "{\"brand\":\"Intel(R) Pentium(R) 4 CPU 1500MHz\",\"machines\":1,\"seq_big_wait_mb_per_s\":100,"
            "\"cpu_blocks_per_s\":1319}]\n");
  // The report program's page shows the same program.
  std::string readme = ReadWholeFile(std::string(MARNOSCOPE_SOURCE_DIR) + "/docs/report.md");
  EXPECT_NE(readme.find("jq -s -f docs/fleet-by-brand.jq fleet.jsonl"), std::string::npos);
  EXPECT_NE(readme.find("    | group_by(.brand)\n"), std::string::npos);
}

TEST_F(ReportTest, AnOutputThatCannotBeWrittenIsAFailure) {
  WriteFile("a.txt", kSmallSpeedRun);
  for (const char* form : {"json", "jsonl", "csv", "prom"}) {
    // /dev/full opens normally and fails each write as a full disk would, so this reaches the
    // failure that shows up only when output is written or flushed.
    CommandResult full = RunReport(std::string(form) + " a.txt > /dev/full");
    EXPECT_EQ(full.exitCode, 1) << form;
    EXPECT_EQ(full.err, "marnoscope-report: cannot write the output\n") << form;
  }
}

// -o FILE of each subcommand that writes: the bytes standard output would
// show; a link planted under the name is replaced, never followed; a file
// that cannot be made is one line and status 1, with nothing left behind.
TEST_F(ReportTest, EveryFormWritesItsFileWithDashO) {
  WriteFile("a.txt", kSmallSpeedRun);
  WriteFile("b.txt", kSmallSpeedRun);
  WriteFile("target", "not to be touched\n");
  for (const char* command : {"json a.txt", "jsonl a.txt b.txt", "csv a.txt", "prom a.txt", "compare a.txt b.txt",
                              "compare --json a.txt b.txt", "compare a.txt"}) {
    CommandResult shown = RunReport(command);
    ASSERT_EQ(shown.exitCode, 0) << command << shown.err;
    // In the first round the link is made here. In later rounds it already exists from the end of
    // the previous one, so EEXIST is accepted too.
    ASSERT_EQ(symlink("target", "out") == 0 || errno == EEXIST, true);
    CommandResult written = RunReport(std::string(command) + " -o out");
    EXPECT_EQ(written.exitCode, 0) << command << written.err;
    EXPECT_EQ(written.out, "") << command;
    struct stat st {};
    // lstat looks at the name itself; stat would follow a surviving link to "target" and report a
    // regular file either way.
    ASSERT_EQ(lstat("out", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << command << ": the planted link is replaced";
    EXPECT_EQ(ReadWholeFile("out"), shown.out) << command;
    EXPECT_EQ(ReadWholeFile("target"), "not to be touched\n") << command;
    unlink("out");
    // Plants the link again for the next round. After the last round it stays, which is why "out"
    // appears in the final listing.
    symlink("target", "out");

    CommandResult refused = RunReport(std::string(command) + " -o missing/out");
    EXPECT_EQ(refused.exitCode, 1) << command;
    EXPECT_EQ(refused.err, "marnoscope-report: missing/out: cannot create: No such file or directory\n") << command;
  }
  // html and plot take -o in place of OUT: the same page either way.
  CommandResult positional = RunReport("plot p1.svg a.txt b.txt");
  ASSERT_EQ(positional.exitCode, 0) << positional.err;
  CommandResult option = RunReport("plot -o p2.svg a.txt b.txt");
  EXPECT_EQ(option.exitCode, 0) << option.err;
  EXPECT_EQ(ReadWholeFile("p1.svg"), ReadWholeFile("p2.svg"));
  // With -o given and a single name, that name is not taken as an input, so the run file is
  // reported as missing and p3.svg is never created.
  EXPECT_EQ(RunReport("plot -o p3.svg").err, "FILE is required\nRun with --help for more information.\n");
  // Nothing but what was asked for is left in the folder.
  EXPECT_EQ(RunShell("ls").out, "a.txt\nb.txt\nout\np1.svg\np2.svg\ntarget\n");
}

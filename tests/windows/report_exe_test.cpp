// marnoscope-report.exe, the report program built for Windows, under Wine:
// on the files that Marnoscope.dll writes it gives the bytes that the Linux
// program gives (but for the last digits of computed numbers: another libm),
// and the same messages and exit status on bad input.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/number_compare.h"
#include "support/report_checks.h"
#include "support/test_support.h"

namespace {

// The first `count` lines of `text`, line ends kept.
std::string FirstLines(const std::string& text, int count) {
  size_t at = 0;
  for (int i = 0; i < count && at != std::string::npos; ++i) {
    at = text.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  return text.substr(0, at);
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

}  // namespace

class ReportExeTest : public WineTest {
 protected:
  // A speed run, a memspeed run and a CPUID report of the DLL under Wine,
  // each in CRLF as the DLL writes them.
  void MakeDllRuns() {
    ASSERT_EQ(RunDll("speed -o r.txt").exitCode, 0);
    ASSERT_EQ(RunDll("memspeed -o m.txt").exitCode, 0);
    ASSERT_EQ(RunDll("cpuid").exitCode, 0);
    for (const char* file : {"r.txt", "m.txt", "Marnoscope.txt"})
      ASSERT_NE(ReadWholeFile(file).find("\r\n"), std::string::npos) << file;
  }
};

// Standard output is binary on Windows too: JSON and Prometheus lines end
// in LF and CSV rows in CRLF, exactly as on Linux (not CR CR LF).
TEST_F(ReportExeTest, EveryFormOfDllRunsIsTheLinuxProgramsOutput) {
  MakeDllRuns();
  const std::vector<std::string> inputs = {"r.txt", "m.txt", "Marnoscope.txt", "r.txt m.txt Marnoscope.txt",
                                           "- < r.txt"};
  for (const char* form : {"json", "jsonl", "csv", "prom"}) {
    for (const std::string& files : inputs) {
      std::string args = std::string(form) + " " + files;
      CommandResult linux = RunReport(args);
      ASSERT_EQ(linux.exitCode, 0) << args << "\n" << linux.err;
      ASSERT_FALSE(linux.out.empty()) << args;
      CommandResult windows = RunReportExe(args);
      EXPECT_EQ(windows.exitCode, 0) << args << "\n" << windows.err;
      EXPECT_EQ(windows.err, "") << args;
      EXPECT_TRUE(SameWithNumbersWithin(linux.out, windows.out)) << args;
      EXPECT_EQ(windows.out.find("\r\r\n"), std::string::npos) << args;
    }
  }
  // What the forms hold, so that equal outputs are not equally empty.
  nlohmann::json doc = nlohmann::json::parse(RunReportExe("json r.txt").out);
  EXPECT_EQ(doc["source"], "r.txt");
  EXPECT_EQ(doc["kind"], "speed");
  std::vector<std::string> lines = SplitLines(RunReportExe("jsonl r.txt m.txt Marnoscope.txt").out);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(nlohmann::json::parse(lines[1])["kind"], "memspeed");
  EXPECT_EQ(nlohmann::json::parse(lines[2])["kind"], "cpuid");
  std::string csv = RunReportExe("csv m.txt").out;
  EXPECT_EQ(csv.rfind("source,kind,subsystem,figure,quantity,repetition,value,unit,run\r\n", 0), 0u) << csv.substr(0, 80);
  EXPECT_NE(RunReportExe("prom r.txt").out.find("\n# TYPE marnoscope_rate_bytes_per_second gauge\n"),
            std::string::npos);
}

// Numbers at the edges: zero times, the largest that a line holds, figures
// so small that they are written with an exponent, two-digit exponents as
// on Linux.
TEST_F(ReportExeTest, NumbersAtTheEdgesAreWrittenAlike) {
  WriteFile("cpu.txt", "CPU.t1 0\r\nCPU.t2 1000 0\r\nCPU.t1 2147483647\r\nCPU.t2 2147483647 1\r\n");
  WriteFile("mem.txt",
            "MEM.AllocClear 0 (2147483647 MB/sec)\r\nMEM.General t1=0\r\nMEM.General t2=2147483647\r\n"
            "MEM.General t3=3\r\n");
  for (const char* args : {"json cpu.txt mem.txt", "jsonl cpu.txt mem.txt", "csv cpu.txt mem.txt",
                           "prom cpu.txt mem.txt", "compare cpu.txt cpu.txt", "compare --json mem.txt mem.txt"}) {
    CommandResult linux = RunReport(args);
    ASSERT_EQ(linux.exitCode, 0) << args << "\n" << linux.err;
    CommandResult windows = RunReportExe(args);
    EXPECT_EQ(windows.exitCode, 0) << args << "\n" << windows.err;
    EXPECT_TRUE(SameWithNumbersWithin(linux.out, windows.out)) << args;
  }
  EXPECT_NE(RunReport("prom cpu.txt").out.find("} 4.656612875245797e-07\n"), std::string::npos);
}

// Each bad input gives the Linux program's message (file:line and the line),
// exit status 2 and nothing on standard output for that file.
TEST_F(ReportExeTest, BadInputIsTheLinuxProgramsErrorAndStatusTwo) {
  MakeDllRuns();
  const std::string run = ReadWholeFile("r.txt");
  struct Case {
    std::string name;
    std::string content;  // of bad.txt
    std::string args;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"garbage", FirstLines(run, 3) + "garbage here\r\n" + run.substr(FirstLines(run, 3).size()), "json bad.txt",
       "bad.txt:4:"},
      {"line cut in the middle", FirstLines(run, 2) + "CPU.t3 12\r\n" + run.substr(FirstLines(run, 3).size()),
       "csv bad.txt", "bad.txt:3:"},
      // A text-mode read would stop at the Ctrl-Z and convert a cut-short run.
      {"Ctrl-Z on standard input", FirstLines(run, 3) + "\x1a" + run.substr(FirstLines(run, 3).size()),
       "jsonl - < bad.txt", "-:4:"},
      {"no result lines", "", "prom bad.txt", "bad.txt: no result lines"},
      {"missing file", "", "json none.txt", "none.txt: cannot open"},
      {"one bad file of two", "hello\r\n", "jsonl m.txt bad.txt", "bad.txt:1:"},
  };
  for (const Case& c : cases) {
    WriteFile("bad.txt", c.content);
    CommandResult linux = RunReport(c.args);
    CommandResult windows = RunReportExe(c.args);
    EXPECT_EQ(linux.exitCode, 2) << c.name;
    EXPECT_EQ(windows.exitCode, 2) << c.name;
    EXPECT_NE(linux.err.find("marnoscope-report: " + c.says), std::string::npos) << c.name << "\n" << linux.err;
    EXPECT_EQ(WithoutCarriageReturns(windows.err), linux.err) << c.name;
    EXPECT_TRUE(SameWithNumbersWithin(linux.out, windows.out)) << c.name;
  }
  // Lenient: the same warnings, and the rest of the file converted alike.
  WriteFile("bad.txt", FirstLines(run, 3) + "garbage here\r\n" + run.substr(FirstLines(run, 3).size()));
  CommandResult linux = RunReport("--lenient json bad.txt");
  CommandResult windows = RunReportExe("--lenient json bad.txt");
  ASSERT_EQ(linux.exitCode, 0) << linux.err;
  EXPECT_EQ(windows.exitCode, 0) << windows.err;
  EXPECT_NE(linux.err.find("warning: bad.txt:4:"), std::string::npos) << linux.err;
  EXPECT_EQ(WithoutCarriageReturns(windows.err), linux.err);
  EXPECT_TRUE(SameWithNumbersWithin(linux.out, windows.out));
}

// Paths are Windows paths: backslashes, and a drive (Wine's Z: is /). The
// source in the document is the path as given.
TEST_F(ReportExeTest, WindowsPathsAreReadAndNamedAsGiven) {
  ASSERT_EQ(RunDll("speed -o r.txt").exitCode, 0);
  ASSERT_EQ(mkdir("sub", 0755), 0);
  ASSERT_EQ(rename("r.txt", "sub/r.txt"), 0);
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  std::string absolute = OnWineDriveZ(std::string(cwd) + "/sub/r.txt");

  nlohmann::json expected = nlohmann::json::parse(RunReport("json sub/r.txt").out);
  for (const std::string& path : {std::string("sub\\r.txt"), std::string("sub/r.txt"), absolute}) {
    CommandResult windows = RunReportExe("json " + ShellQuote(path));
    ASSERT_EQ(windows.exitCode, 0) << path << "\n" << windows.err;
    nlohmann::json doc = nlohmann::json::parse(windows.out);
    EXPECT_EQ(doc["source"], path);
    doc["source"] = expected["source"];
    EXPECT_TRUE(SameWithNumbersWithin(expected.dump(), doc.dump())) << path;
  }
  CommandResult missing = RunReportExe("csv 'sub\\none.txt'");
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_EQ(WithoutCarriageReturns(missing.err),
            "marnoscope-report: sub\\none.txt: cannot open: No such file or directory\n");
}

TEST_F(ReportExeTest, HelpAndVersionAnswerLikeTheLinuxProgram) {
  CommandResult version = RunReportExe("--version");
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(WithoutCarriageReturns(version.out), std::string("marnoscope-report ") + MARNOSCOPE_VERSION + "\n");
  // The same help, but for the default of --jobs (the processors here;
  // 1 where the files are read one after the other).
  CommandResult help = RunReportExe("--help");
  EXPECT_EQ(help.exitCode, 0);
  std::vector<std::string> windows = SplitLines(WithoutCarriageReturns(help.out));
  std::vector<std::string> linux = SplitLines(RunReport("--help").out);
  ASSERT_EQ(windows.size(), linux.size()) << help.out;
  for (size_t i = 0; i < linux.size(); ++i) {
    if (linux[i].find("--jobs") != std::string::npos) {
      EXPECT_NE(windows[i].find("--jobs"), std::string::npos) << windows[i];
      continue;
    }
    EXPECT_EQ(windows[i], linux[i]);
  }
  // A wrong command line is CLI11's answer, as on Linux.
  CommandResult wrong = RunReportExe("json");
  EXPECT_EQ(wrong.exitCode, RunReport("json").exitCode);
  EXPECT_EQ(WithoutCarriageReturns(wrong.err), RunReport("json").err);
}



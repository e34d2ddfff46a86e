// marnoscope-report on files of several runs (joined as cat joins them):
// one document, line, row group or series per run in every form, each the
// same as its run's own file gives but for its number and its lines in the
// joined file; a cut-short last run; errors at the joined file's lines.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <set>

#include "support/report_checks.h"
#include "support/test_support.h"
#include "support/result_documents.h"

namespace {

class ReportSetsTest : public TempDirTest {
 protected:
  // Real runs of the host, a small speed run and a CPUID report of a fake
  // processor (whose last line has no line end): one of each kind.
  void MakeParts() {
    ASSERT_EQ(RunHost("memspeed -o m.txt").exitCode, 0);
    ASSERT_EQ(RunHost("timetest1").exitCode, 0);
    ASSERT_EQ(RunShell("mv Marnoscope.txt t.txt").exitCode, 0);
    ASSERT_EQ(RunShell(ShellQuote(MARNOSCOPE_HOST) + " vomode > v.txt").exitCode, 0);
    Write("s.txt",
          "CPU.t1 399\nCPU.t2 1000 1319\nFILE.t1 283 5000\nFILE.t3 400 2396\nMEM.AllocClear 267 (749 MB/sec)\n"
          "MEM.General t1=20\n\nMEM.Para64.4B 11 9\n\nIO.RandomShortSmallWait 16 (0.03mS) (124999 kB/sec) (Error 0)\n"
          "IO.SeqBigWait 111 (1.11mS) (3603 MB/sec)\nIO.SeqBigWaitGap 131 (1.31mS) (3053 MB/sec)\n");
    ASSERT_EQ(RunShell("cp " + ShellQuote(std::string(MARNOSCOPE_SOURCE_DIR) +
                                          "/tests/fake_cpu/data/synthetic_guest.report") + " c.txt")
                  .exitCode,
              0);
  }

  static void Write(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
  }

  // The lines of a file: how far a part's line numbers move when joined.
  static int64_t Newlines(const std::string& name) {
    std::string text = ReadWholeFile(name);
    return std::count(text.begin(), text.end(), '\n');
  }
};

nlohmann::json JsonOf(const std::string& text) { return nlohmann::json::parse(text); }

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
  return text;
}

}  // namespace

TEST_F(ReportSetsTest, JoinedFilesGiveOneDocumentPerRunInEveryForm) {
  MakeParts();
  const std::vector<std::string> parts = {"m.txt", "s.txt", "m.txt", "c.txt", "v.txt", "t.txt", "s.txt"};
  std::string joined;
  for (const std::string& part : parts) joined += ReadWholeFile(part);
  Write("set.txt", joined);

  // JSON: an array of one document per run, each its part's own document
  // with its number, and its line numbers in the joined file.
  CommandResult json = RunReport("json set.txt");
  ASSERT_EQ(json.exitCode, 0) << json.err;
  nlohmann::json documents = JsonOf(json.out);
  ASSERT_TRUE(documents.is_array());
  ASSERT_EQ(documents.size(), parts.size());
  int64_t offset = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    CommandResult alone = RunReport("json " + parts[i]);
    ASSERT_EQ(alone.exitCode, 0) << alone.err;
    nlohmann::json expected = JsonOf(alone.out);
    EXPECT_EQ(expected["run"], 1) << parts[i];
    expected["source"] = "set.txt";
    expected["run"] = i + 1;
    EXPECT_EQ(documents[i], Shifted(expected, offset)) << "run " << i + 1 << " (" << parts[i] << ")";
    offset += Newlines(parts[i]);
  }

  // Each document is valid against the schema.
  if (HaveJsonSchema()) {
    Write("doc.json", json.out);
    CommandResult valid = RunShell(
        "/usr/bin/python3 -c 'import json,sys,jsonschema; s=json.load(open(sys.argv[1])); "
        "[jsonschema.Draft7Validator(s).validate(d) for d in json.load(sys.stdin)]' " +
        ShellQuote(std::string(MARNOSCOPE_SOURCE_DIR) + "/docs/marnoscope-result-1.schema.json") + " < doc.json");
    EXPECT_EQ(valid.exitCode, 0) << valid.err;
  }

  // JSON Lines: the same documents, one per line.
  CommandResult jsonl = RunReport("jsonl set.txt");
  ASSERT_EQ(jsonl.exitCode, 0) << jsonl.err;
  std::vector<std::string> lines = SplitLines(jsonl.out);
  ASSERT_EQ(lines.size(), parts.size());
  for (size_t i = 0; i < parts.size(); ++i) EXPECT_EQ(JsonOf(lines[i]), documents[i]) << i;

  // CSV: each part's rows in turn, with the joined file's name and the
  // run's number in the last column.
  CommandResult csv = RunReport("csv set.txt");
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  std::string expectedCsv;
  for (size_t i = 0; i < parts.size(); ++i) {
    CommandResult alone = RunReport("csv " + parts[i]);
    ASSERT_EQ(alone.exitCode, 0) << alone.err;
    std::string rows = alone.out.substr(alone.out.find("\r\n") + 2);  // the header once
    if (i == 0) expectedCsv = alone.out.substr(0, alone.out.find("\r\n") + 2);
    rows = Replaced(rows, parts[i] + ",", "set.txt,");
    rows = Replaced(rows, ",1\r\n", "," + std::to_string(i + 1) + "\r\n");
    expectedCsv += rows;
  }
  EXPECT_EQ(csv.out, expectedCsv);

  // Prometheus: each part's samples, labelled with the joined file and the
  // run's number; promtool takes it without a word.
  CommandResult prom = RunReport("prom set.txt > set.prom");
  ASSERT_EQ(prom.exitCode, 0) << prom.err;
  std::string text = ReadWholeFile("set.prom");
  std::set<std::string> samples;
  size_t sampleCount = 0;
  for (const std::string& line : SplitLines(text))
    if (line.rfind("#", 0) != 0) {
      samples.insert(line);
      ++sampleCount;
    }
  size_t expectedCount = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    CommandResult alone = RunReport("prom " + parts[i]);
    ASSERT_EQ(alone.exitCode, 0) << alone.err;
    for (const std::string& line : SplitLines(alone.out)) {
      if (line.rfind("#", 0) == 0) continue;
      ++expectedCount;
      std::string moved = Replaced(line, "run=\"" + parts[i] + "\",run_index=\"1\"",
                                   "run=\"set.txt\",run_index=\"" + std::to_string(i + 1) + "\"");
      // Failure lines carry their line number.
      size_t at = moved.find(",line=\"");
      if (at != std::string::npos) {
        size_t end = moved.find('"', at + 7);
        int64_t number = std::stoll(moved.substr(at + 7, end - at - 7));
        int64_t before = 0;
        for (size_t j = 0; j < i; ++j) before += Newlines(parts[j]);
        moved.replace(at + 7, end - at - 7, std::to_string(number + before));
      }
      EXPECT_EQ(samples.count(moved), 1u) << moved;
    }
  }
  EXPECT_EQ(sampleCount, expectedCount);
  EXPECT_EQ(samples.size(), sampleCount);  // no two samples alike
  if (RunShell("command -v promtool").exitCode == 0) {
    CommandResult check = RunShell("promtool check metrics < set.prom");
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    EXPECT_EQ(check.out + check.err, "");
  }
}

TEST_F(ReportSetsTest, ACutShortSecondRunIsReadAsCutShort) {
  MakeParts();
  std::string second = ReadWholeFile("s.txt");
  second = second.substr(0, second.find("MEM.General t1=20") + 13);
  Write("set.txt", ReadWholeFile("s.txt") + second);
  CommandResult json = RunReport("json set.txt");
  ASSERT_EQ(json.exitCode, 0) << json.err;
  nlohmann::json documents = JsonOf(json.out);
  ASSERT_EQ(documents.size(), 2u);
  EXPECT_EQ(documents[0]["cut_short"], false);
  EXPECT_EQ(documents[0]["absent"].size(), 2u);  // the small volume's two lines
  EXPECT_EQ(documents[1]["cut_short"], true);
  EXPECT_EQ(documents[1]["unfinished_line"], "MEM.General t");
  EXPECT_EQ(documents[1]["absent"].size(), 0u);
  EXPECT_EQ(documents[1]["figures"].back()["name"], "MEM.AllocClear");
  CommandResult prom = RunReport("prom set.txt");
  EXPECT_NE(prom.out.find("marnoscope_cut_short{run=\"set.txt\",run_index=\"1\"} 0\n"), std::string::npos) << prom.out;
  EXPECT_NE(prom.out.find("marnoscope_cut_short{run=\"set.txt\",run_index=\"2\"} 1\n"), std::string::npos);
}

TEST_F(ReportSetsTest, ABadLineIsNamedByItsLineInTheJoinedFile) {
  MakeParts();
  const int64_t first = Newlines("s.txt");
  Write("set.txt", ReadWholeFile("s.txt") + "CPU.t1 400\nCPU.t2 1000\n" + ReadWholeFile("v.txt"));
  CommandResult strict = RunReport("jsonl set.txt");
  EXPECT_EQ(strict.exitCode, 2);
  EXPECT_EQ(strict.out, "");
  EXPECT_EQ(strict.err, "marnoscope-report: set.txt:" + std::to_string(first + 2) + ": truncated line: CPU.t2 1000\n");

  CommandResult lenient = RunReport("--lenient jsonl set.txt");
  EXPECT_EQ(lenient.exitCode, 0) << lenient.err;
  std::vector<std::string> lines = SplitLines(lenient.out);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(JsonOf(lines[0])["warnings"].size(), 0u);
  nlohmann::json second = JsonOf(lines[1]);
  ASSERT_EQ(second["warnings"].size(), 1u);
  EXPECT_EQ(second["warnings"][0]["line"], first + 2);
  EXPECT_EQ(second["lines"], 2);
  EXPECT_EQ(JsonOf(lines[2])["kind"], "vomode");
}

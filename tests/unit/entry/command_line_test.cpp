// Command-line normalising, tokenising and the choice of the report stream.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "entry/command_line.h"
#include "entry/report_stream.h"
#include "support/test_support.h"

namespace {

// Follows a command line from its text to the report stream. ParseCommandLine splits the text into
// a lower-cased command and the names given after -o, and the table of cases checks that split
// alone. The fixture then passes a parsed line to OpenReportStream, writes a marker and looks for
// it on standard output and in the named files, so parsing and the choice of stream are tested
// together.
struct ParseCase {
  const char* text;
  const char* command;
  std::vector<std::string> names;
};

// The first token is the command, even when it looks like an option, and an option takes the token
// after it as its name, whatever that is. In "MEMSPEED -O -O -O X" the first -O takes the second
// as its name and the third takes X. A newline is trimmed at the ends but does not separate tokens
// inside the line.
const ParseCase kParseCases[] = {
    {"", "", {}},
    {" \t\r\n\v\f ", "", {}},
    {"  CPUID\t", "cpuid", {}},
    {"Speed -O Out.TXT", "speed", {"Out.TXT"}},  // the name is used as typed
    {"VoMode -o /tmp/CaseDir/Out.txt", "vomode", {"/tmp/CaseDir/Out.txt"}},
    {"speed -o", "speed", {}},
    {"speed -o   ", "speed", {}},
    {"speed -o a.txt -o b.txt", "speed", {"a.txt", "b.txt"}},
    {"speed /O B.txt", "speed", {"B.txt"}},
    {"MEMSPEED -O -O -O X", "memspeed", {"-O", "X"}},
    {"-o r.txt speed", "-o", {}},
    {"vomode -o r.txt", "vomode", {"r.txt"}},
    {"memspeed\textra", "memspeed", {}},
    {"speed\nx", "speed\nx", {}},
    {"speed\nx -o f", "speed\nx", {"f"}},
    {"cpuid1", "cpuid1", {}},
    {"speed memspeed", "speed", {}},
    {"speed -o -o", "speed", {"-o"}},
    {"speed -o speed -o", "speed", {"speed"}},
    {"speed -oa.txt", "speed", {}},
    {"speed \t -o \t x\"y.txt  ", "speed", {"x\"y.txt"}},
    {"speed -o\ta.txt", "speed", {"a.txt"}},
    {"speed -o\na.txt", "speed", {}},  // "-o\na.txt" is one ignored token
    {"\xC4SPEED", "\xC4speed", {}},    // bytes of 128 and more pass unchanged
    {"Speed -o \xC4X.Txt", "speed", {"\xC4X.Txt"}},
    {"speed\xA0", "speed\xA0", {}},    // and are never white space
};

}  // namespace

TEST(ParseCommandLine, EdgeCases) {
  for (const ParseCase& c : kParseCases) {
    CommandLine line = ParseCommandLine(c.text);
    EXPECT_EQ(line.command, c.command) << "text: [" << c.text << "]";
    EXPECT_EQ(line.outputNames, c.names) << "text: [" << c.text << "]";
  }
}

TEST(ParseCommandLine, NullPointerIsAnEmptyLine) {
  CommandLine line = ParseCommandLine(nullptr);
  EXPECT_EQ(line.command, "");
  EXPECT_TRUE(line.outputNames.empty());
  EXPECT_EQ(NormaliseCommandLine(nullptr), "");
}

TEST(NormaliseCommandLine, TrimsBothEndsAndLowersAToZOnly) {
  EXPECT_EQ(NormaliseCommandLine("\t\n MemSpeed -O X.TXT \r\n"), "memspeed -o x.txt");
  // These are the neighbours of the letter ranges: @ and [ lie just outside A to Z, ` and { just
  // outside a to z, so a range one too wide shows up here.
  EXPECT_EQ(NormaliseCommandLine("A[Z]@`{"), "a[z]@`{");
  EXPECT_EQ(TrimCommandLine("\t\n MemSpeed -O X.TXT \r\n"), "MemSpeed -O X.TXT");
  EXPECT_EQ(TrimCommandLine(nullptr), "");
}

class ReportStreamTest : public TempDirTest {
 protected:
  // Opens the stream for `text`, writes a marker to it, and says where the
  // marker landed: a file name, or "stdout".
  std::string MarkerDestination(const char* text, const std::vector<std::string>& candidates) {
    FILE* stream = nullptr;
    std::string out = CaptureStdout([&] {
      stream = OpenReportStream(ParseCommandLine(text));
      fputs("MARKER", stream);
      fflush(stream);
      CloseReportStream(stream);
    });
    // Standard output must hold the marker and nothing else. The candidates are read only after
    // the stream is closed.
    if (out == "MARKER") return "stdout";
    for (const std::string& name : candidates)
      if (ReadWholeFile(name) == "MARKER") return name;
    return "nowhere";
  }
};

TEST_F(ReportStreamTest, LastOptionDecidesAndEarlierFilesStayEmpty) {
  // The old content makes an empty file afterwards proof of truncation, not merely of creation.
  FILE* old = fopen("a.txt", "w");
  fputs("old content", old);
  fclose(old);
  EXPECT_EQ(MarkerDestination("speed -o a.txt -o b.txt", {"a.txt", "b.txt"}), "b.txt");
  EXPECT_TRUE(FileExists("a.txt"));
  EXPECT_EQ(ReadWholeFile("a.txt"), "");  // emptied, and given nothing
}

TEST_F(ReportStreamTest, NamesKeepTheirCase) {
  ASSERT_EQ(mkdir("CaseDir", 0755), 0);
  EXPECT_EQ(MarkerDestination("Speed -O CaseDir/Out.TXT", {"CaseDir/Out.TXT"}), "CaseDir/Out.TXT");
  EXPECT_FALSE(FileExists("CaseDir/out.txt"));
  EXPECT_FALSE(FileExists("casedir"));
}

TEST_F(ReportStreamTest, NoNameMeansStandardOutput) {
  EXPECT_EQ(MarkerDestination("speed", {}), "stdout");
  EXPECT_EQ(MarkerDestination("speed -o", {}), "stdout");
  // Here -o is itself the command, so r.txt is an ignored token and no file is created.
  EXPECT_EQ(MarkerDestination("-o r.txt speed", {"r.txt"}), "stdout");
  EXPECT_FALSE(FileExists("r.txt"));
}

TEST_F(ReportStreamTest, UnopenableLastNameFallsBackToStandardOutput) {
  ASSERT_EQ(mkdir("sub", 0755), 0);
  // A directory cannot be opened for writing. The marker then goes to standard output, not back to
  // a.txt, which stays empty.
  EXPECT_EQ(MarkerDestination("speed -o a.txt -o sub", {"a.txt"}), "stdout");
  EXPECT_EQ(ReadWholeFile("a.txt"), "");
  EXPECT_EQ(MarkerDestination("speed -o a.txt -o missing/x.txt", {"a.txt"}), "stdout");
  EXPECT_FALSE(FileExists("missing"));
  // A later option that opens still wins over an earlier failure.
  EXPECT_EQ(MarkerDestination("speed -o sub -o c.txt", {"c.txt"}), "c.txt");
}

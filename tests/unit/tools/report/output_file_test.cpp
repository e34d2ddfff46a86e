// The report program's output files: the bytes written whole under the
// name, through a new name beside it that never outlives the output, a
// link planted under the name replaced and never followed, and a file
// that cannot be made said in one line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "output_file.h"
#include "support/test_support.h"

namespace {

class OutputFileTest : public TempDirTest {};

std::string Listed() { return RunShell("ls -A").out; }

// Standard error while `body` runs.
template <typename Body>
std::string ErrorOf(Body body) {
  std::ostringstream captured;
  std::streambuf* previous = std::cerr.rdbuf(captured.rdbuf());
  body();
  std::cerr.rdbuf(previous);
  return captured.str();
}

}  // namespace

TEST_F(OutputFileTest, AFileIsWrittenWholeThroughANewNameBesideIt) {
  {
    Output output("out.txt");
    // More than the megabyte the buffer holds, in pieces.
    for (int i = 0; i < 300000; ++i) output.Stream() << "line " << i << '\n';
    EXPECT_EQ(Listed().find("out.txt\n"), std::string::npos) << "not there before it is finished";
    ASSERT_TRUE(output.Finish());
  }
  EXPECT_EQ(Listed(), "out.txt\n");
  std::string text = ReadWholeFile("out.txt");
  EXPECT_EQ(text.substr(0, 14), "line 0\nline 1\n");
  EXPECT_EQ(text.substr(text.size() - 12), "line 299999\n");
}

TEST_F(OutputFileTest, AnOutputLeftUnfinishedLeavesNothing) {
  std::ofstream("out.txt") << "before\n";
  {
    Output output("out.txt");
    output.Stream() << "half of it";
  }
  EXPECT_EQ(Listed(), "out.txt\n");
  EXPECT_EQ(ReadWholeFile("out.txt"), "before\n");
}

TEST_F(OutputFileTest, APlantedLinkIsReplacedAndItsTargetLeftAlone) {
  std::ofstream("target") << "someone else's\n";
  ASSERT_EQ(symlink("target", "out.txt"), 0);
  ASSERT_TRUE(WriteFileWhole("out.txt", "ours\n"));
  struct stat st {};
  ASSERT_EQ(lstat("out.txt", &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadWholeFile("out.txt"), "ours\n");
  EXPECT_EQ(ReadWholeFile("target"), "someone else's\n");
}

TEST_F(OutputFileTest, AFileThatCannotBeMadeIsOneLine) {
  std::string error = ErrorOf([] {
    Output output("missing/out.txt");
    output.Stream() << "lost";
    EXPECT_FALSE(output.Finish());
  });
  EXPECT_EQ(error, "marnoscope-report: missing/out.txt: cannot create: No such file or directory\n");
  EXPECT_EQ(Listed(), "");
  // Standard output is no file: nothing to finish.
  Output standard("");
  EXPECT_EQ(&standard.Stream(), &std::cout);
  EXPECT_TRUE(standard.Finish());
}

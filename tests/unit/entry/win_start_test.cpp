// WinStart called in-process: the banner, and which files a line creates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry/win_start.h"
#include "support/test_support.h"

namespace {

// Calls WinStart with standard output captured and compares the banner, which repeats the text
// exactly as typed, with the files left behind. The text is copied first so that WinStart gets a
// pointer to writable storage, while a null text is passed on as null. The vomode test covers a
// command that prints its result in place of the banner.
std::string CallWinStart(const char* text) {
  return CaptureStdout([&] {
    std::string copy = text ? text : "";
    WinStart(nullptr, nullptr, text ? &copy[0] : nullptr, 1);
  });
}

struct BannerCase {
  const char* text;
  const char* banner;  // whole standard output
  std::vector<std::string> createdEmpty;
};

// Words outside the command table: the banner with the raw text, nothing
// measured, named files created and left empty.
const BannerCase kBannerCases[] = {
    {"-o r.txt speed", "Marnoscope: -o r.txt speed\n", {}},
    {"speed\nx", "Marnoscope: speed\nx\n", {}},
    {"cpuid1", "Marnoscope: cpuid1\n", {}},
    {"speedy -o Y.TXT", "Marnoscope: speedy -o Y.TXT\n", {"Y.TXT"}},
    {"Hello\tWorld ", "Marnoscope: Hello\tWorld \n", {}},
};

}  // namespace

class WinStartTest : public TempDirTest {};

TEST_F(WinStartTest, BannerForWordsOutsideTheTable) {
  for (const BannerCase& c : kBannerCases) {
    EXPECT_EQ(CallWinStart(c.text), c.banner) << c.text;
    for (const std::string& name : c.createdEmpty) {
      EXPECT_TRUE(FileExists(name)) << name;
      EXPECT_EQ(ReadWholeFile(name), "") << name;
    }
  }
  // In "-o r.txt speed" the -o is the command, so r.txt is never a name; y.txt would exist if
  // Y.TXT had been lower-cased.
  EXPECT_FALSE(FileExists("r.txt"));
  EXPECT_FALSE(FileExists("y.txt"));
}

TEST_F(WinStartTest, BannerKeepsTheRawTextOfTheCpuidCommand) {
  std::string out = CallWinStart("  CPUID\t");
  // Only the first line is compared, whatever follows it. Without a newline, npos + 1 wraps to 0
  // and the empty string fails the comparison.
  EXPECT_EQ(out.substr(0, out.find('\n') + 1), "Marnoscope:   CPUID\t\n");
}

TEST_F(WinStartTest, EmptyAndNullLinesPrintTheBanner) {
  std::string out = CallWinStart("");
  EXPECT_EQ(out.substr(0, out.find('\n') + 1), "Marnoscope: \n");
  out = CallWinStart(" \t ");
  EXPECT_EQ(out.substr(0, out.find('\n') + 1), "Marnoscope:  \t \n");
  out = CallWinStart(nullptr);
  EXPECT_EQ(out.substr(0, out.find('\n') + 1), "Marnoscope: (null)\n");
}

TEST_F(WinStartTest, VomodeWritesTheMaskToStandardOutputNotToTheFile) {
  std::string out = CallWinStart("VoMode -o R.txt");
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(out.rfind("cpuflags=", 0), 0u) << out;
  EXPECT_EQ(out.find("Marnoscope:"), std::string::npos);
  EXPECT_TRUE(FileExists("R.txt"));
  EXPECT_EQ(ReadWholeFile("R.txt"), "");
  EXPECT_FALSE(FileExists("r.txt"));
}

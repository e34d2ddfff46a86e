// The Windows ZIP that the windows build's package target writes: the DLL
// and the two programs as built, the README with its picture, the licence,
// the schema and the man pages as plain text.
#include <gtest/gtest.h>

#include "support/test_support.h"

class PackageZipTest : public WindowsBuildTest {};

TEST_F(PackageZipTest, HoldsTheDllItsProgramsTheReadmeAndTheManPagesAsText) {
  const std::string dll = MARNOSCOPE_DLL;
  const std::string build = dll.substr(0, dll.rfind('/'));
  CommandResult package = RunShell("cmake --build " + ShellQuote(build) + " --target package");
  ASSERT_EQ(package.exitCode, 0) << package.out << package.err;
  const std::string zip = build + "/marnoscope-" + MARNOSCOPE_VERSION + "-win32.zip";
  ASSERT_TRUE(FileExists(zip)) << package.out;

  ASSERT_EQ(RunShell("unzip -q " + ShellQuote(zip)).exitCode, 0);
  const std::string top = std::string("marnoscope-") + MARNOSCOPE_VERSION + "-win32/";
  EXPECT_EQ(RunShell("cd " + top + " && ls").out,
            "LICENSE\nMarnoscope.dll\nREADME.md\ndocs\nmarnoscope-report.1.txt\nmarnoscope-report.exe\nmarnoscope.1.txt\n"
            "marnoscope.exe\n");
  // The README's pictures and the schemas of the report's documents, under
  // docs/ as the README names them.
  EXPECT_EQ(RunShell("cd " + top + "docs && ls").out,
            "commands.md\ncompare-every-run.svg\ncompare.svg\ncomparing.md\ndevelopment.md\nfleet-page.png\n"
            "fleet.md\nhistory-page.png\nhistory.md\nmarnoscope-comparison-3.schema.json\nmarnoscope-fleet-1.schema.json\n"
            "marnoscope-history-1.schema.json\nmarnoscope-machine-1.schema.json\nmarnoscope-result-1.schema.json\n"
            "prometheus.md\nreport.md\nwindows.md\n");
  for (const char* file :
       {"docs/commands.md", "docs/compare-every-run.svg", "docs/compare.svg", "docs/comparing.md",
        "docs/development.md", "docs/fleet-page.png", "docs/fleet.md", "docs/history-page.png", "docs/history.md",
        "docs/marnoscope-comparison-3.schema.json", "docs/marnoscope-fleet-1.schema.json",
        "docs/marnoscope-history-1.schema.json", "docs/marnoscope-machine-1.schema.json",
        "docs/marnoscope-result-1.schema.json", "docs/prometheus.md", "docs/report.md", "docs/windows.md"}) {
    EXPECT_EQ(RunShell("cmp " + ShellQuote(std::string(MARNOSCOPE_SOURCE_DIR) + "/" + file) + " " + top + file).exitCode,
              0)
        << file;
    EXPECT_NE(ReadWholeFile(top + "README.md").find(file), std::string::npos) << file;
  }
  EXPECT_EQ(RunShell("cmp " + ShellQuote(std::string(MARNOSCOPE_SOURCE_DIR) + "/LICENSE") + " " + top + "LICENSE").exitCode, 0);
  for (const char* file : {"Marnoscope.dll", "marnoscope.exe", "marnoscope-report.exe"})
    EXPECT_EQ(RunShell("cmp " + ShellQuote(build + "/" + file) + " " + top + file).exitCode, 0) << file;
  EXPECT_EQ(ReadWholeFile(top + "README.md"), ReadWholeFile(std::string(MARNOSCOPE_SOURCE_DIR) + "/README.md"));
  for (const char* page : {"marnoscope.1.txt", "marnoscope-report.1.txt"}) {
    std::string text = ReadWholeFile(top + page);
    EXPECT_NE(text.find("NAME"), std::string::npos) << page;
    EXPECT_NE(text.find("EXIT STATUS"), std::string::npos) << page;
    // Plain text: no roff requests, no terminal escapes, no overstriking.
    EXPECT_EQ(text.find(".TH"), std::string::npos) << page;
    EXPECT_EQ(text.find('\033'), std::string::npos) << page;
    EXPECT_EQ(text.find('\b'), std::string::npos) << page;
  }
}

// timetest1 through the host program: where its lines go and what happens
// when "Marnoscope.txt" cannot be opened.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/test_support.h"
#include "support/timing_checks.h"

class TimeTest1Host : public TempDirTest {};

TEST_F(TimeTest1Host, WritesMarnoscopeTxtAndNothingToTheNamedFile) {
  CommandResult host = RunHost("TimeTest1 -o R.txt");
  EXPECT_EQ(host.exitCode, 0);
  EXPECT_EQ(host.out, "");
  EXPECT_EQ(host.err, "");
  ExpectTenPasses(ReadWholeFile("Marnoscope.txt"));
  EXPECT_TRUE(FileExists("R.txt"));  // the name as typed
  EXPECT_EQ(ReadWholeFile("R.txt"), "");
}

TEST_F(TimeTest1Host, UnopenableReportFileGivesOneLineOnStandardError) {
  ASSERT_EQ(mkdir("Marnoscope.txt", 0755), 0);
  // The library's one line, then the host's hint; with --quiet, the
  // library's line alone.
  CommandResult host = RunHost("timetest1");
  EXPECT_EQ(host.exitCode, 0);
  EXPECT_EQ(host.out, "");
  EXPECT_EQ(host.err,
            "ERROR. Unable to open Marnoscope.txt: Is a directory\n"
            "marnoscope: Marnoscope.txt was not written: a directory of that name is in the way; remove or rename it\n");
  CommandResult quiet = RunHost("timetest1 --quiet");
  EXPECT_EQ(quiet.exitCode, 0);
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err, "ERROR. Unable to open Marnoscope.txt: Is a directory\n");
  EXPECT_EQ(RunShell("ls -A Marnoscope.txt").out, "");
}

// marnoscope-report over speed runs on loop-device volumes: every printed
// number in the JSON; a small volume's missing lines and the memory
// benchmark's allocation failure named.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/loop_volume.h"
#include "support/prerequisite.h"
#include "volume/storage_runner.h"
#include "support/report_checks.h"
#include "support/test_support.h"

// One suite run is enough: the sanitizer builds run its parts in their own
// tests, and reserve far more address space than the memory limit here
// allows; they leave these tests out.
#if !MARNOSCOPE_SANITIZED
class ReportVolumeTest : public TempDirTest {};

TEST_F(ReportVolumeTest, ASpeedRunOnAVolumeHoldsEveryPrintedNumber) {
  SKIP_WITHOUT_JSONSCHEMA();
  LoopVolume volume;
  MAKE_LOOP_VOLUME_OR_SKIP(volume, (LoopVolumeOptions{13 * kGiB, {}}));
  CommandResult run = RunShell("cd " + ShellQuote(volume.mountPoint) + " && " + ShellQuote(MARNOSCOPE_HOST) +
                               " speed -o r.txt");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_EQ(RunShell("cp " + ShellQuote(volume.mountPoint + "/r.txt") + " r.txt").exitCode, 0);
  EXPECT_EQ(ConvertAndCheck("r.txt", "r.json"), "");
  nlohmann::json doc = nlohmann::json::parse(ReadWholeFile("r.json"));
  EXPECT_EQ(doc["kind"], "speed");
  EXPECT_EQ(doc["failures"].size(), 0u);
  EXPECT_EQ(doc["absent"].size(), 0u);
  // 12 CPU, 24 FILE, 2 + 4*4 + 4*3 + 4 + 2*4*2 MEM, 4+3+3+4+4 IO numbers.
  EXPECT_EQ(doc["figures"].size(), 12u + 24 + 50 + 18);
}

TEST_F(ReportVolumeTest, ASmallVolumeWithoutMemoryNamesWhatIsMissing) {
  SKIP_WITHOUT_JSONSCHEMA();
  LoopVolume volume;
  MAKE_LOOP_VOLUME_OR_SKIP(volume, (LoopVolumeOptions{1 * kGiB, {}}));
  // 160 MiB of address space: not enough for the 200 MiB memory buffer.
  CommandResult run = RunShell("cd " + ShellQuote(volume.mountPoint) + " && ulimit -v 163840 && " +
                               ShellQuote(MARNOSCOPE_HOST) + " speed -o r.txt");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_EQ(RunShell("cp " + ShellQuote(volume.mountPoint + "/r.txt") + " r.txt").exitCode, 0);
  EXPECT_EQ(ConvertAndCheck("r.txt", "r.json"), "");
  nlohmann::json doc = nlohmann::json::parse(ReadWholeFile("r.json"));
  ASSERT_EQ(doc["failures"].size(), 1u) << doc.dump();
  EXPECT_EQ(doc["failures"][0]["name"], "MEM");
  EXPECT_EQ(doc["failures"][0]["meaning"], "the 200 MiB buffer could not be allocated");
  ASSERT_EQ(doc["absent"].size(), 2u) << doc.dump();
  EXPECT_EQ(doc["absent"][0]["name"], "IO.RandomLongSmallWait");
  EXPECT_EQ(doc["absent"][1]["reason"], "the volume is smaller than 12 GiB");
  EXPECT_EQ(doc["figures"].back()["name"], "IO.SeqBigWaitGap");
}
#endif

// The report program's reading of its FILE arguments: every good file's
// runs handed over in the order of the arguments whatever the threads, a
// bad file said and counted, and each file's runs numbered from 1.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "inputs.h"
#include "support/test_support.h"

using ParsedRun = marnoscope::results::Run;

namespace {

class InputsTest : public TempDirTest {};

}  // namespace

TEST_F(InputsTest, RunsComeInTheOrderOfTheFilesAndABadFileIsSaid) {
  std::vector<std::string> files;
  for (int i = 0; i < 12; ++i) {
    files.push_back("r" + std::to_string(i) + ".txt");
    std::ofstream(files.back()) << "CPU.t1 " << 100 + i << "\nCPU.t2 1000 " << 2000 + i << "\n"
                                << (i == 7 ? "FILE.t1 283 5000\nCPU.t1 1\nCPU.t2 1000 5\n" : "");  // two runs
  }
  std::ofstream("bad.txt") << "not a line of any run\n";
  files.insert(files.begin() + 5, "bad.txt");
  for (unsigned jobs : {1u, 4u}) {
    std::vector<std::string> sources;
    std::vector<int64_t> indices;
    std::ostringstream errors;
    std::streambuf* previous = std::cerr.rdbuf(errors.rdbuf());
    int status = ConvertFiles(files, InputOptions{false, jobs}, [&](std::vector<ParsedRun>&& runs) {
      for (const ParsedRun& run : runs) sources.push_back(run.source), indices.push_back(run.index);
    });
    std::cerr.rdbuf(previous);
    EXPECT_EQ(status, kBadInput) << jobs;
    EXPECT_NE(errors.str().find("bad.txt:1: unknown line"), std::string::npos) << errors.str();
    ASSERT_EQ(sources.size(), 13u) << jobs;  // r7.txt holds two runs
    EXPECT_EQ(sources[0], "r0.txt");
    EXPECT_EQ(sources[5], "r5.txt");
    EXPECT_EQ(sources[7], "r7.txt");
    EXPECT_EQ(sources[8], "r7.txt");
    EXPECT_EQ(indices[7], 1);
    EXPECT_EQ(indices[8], 2);
    EXPECT_EQ(sources.back(), "r11.txt");
  }
}

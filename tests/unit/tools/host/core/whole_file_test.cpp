// The hosts' whole-file writer over calls that record what it did: a name
// that is taken makes it try the next, a failure on the way leaves the
// target alone and removes the new name, and the message says which step
// failed with the system's words.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "host/core/whole_file.h"

namespace {

struct FakeDisk {
  std::set<std::string> taken;       // names that exist already
  bool failWrite = false, failReplace = false;
  std::vector<std::string> created, removed, replaced;
  std::string written;

  NewFileCalls Calls() {
    NewFileCalls calls;
    calls.processId = 42;
    calls.create = [this](const std::string& path, bool* isTaken) {
      *isTaken = taken.count(path) > 0;
      if (!*isTaken) created.push_back(path);
      return !*isTaken;
    };
    calls.write = [this](const char* data, size_t size) {
      if (!failWrite) written.assign(data, size);
      return !failWrite;
    };
    calls.close = [] { return true; };
    calls.replace = [this](const std::string& from, const std::string& to) {
      replaced.push_back(from + " -> " + to);
      return !failReplace;
    };
    calls.remove = [this](const std::string& path) { removed.push_back(path); };
    calls.lastError = [] { return std::string("the disk said no"); };
    return calls;
  }
};

}  // namespace

TEST(WholeFile, TakenNamesAreSkippedAndTheFileMovedOverTheTarget) {
  FakeDisk disk;
  disk.taken = {"m.json.tmp42.0", "m.json.tmp42.1"};
  std::string error;
  ASSERT_TRUE(WriteWholeFileWith(disk.Calls(), "m.json", "{}\n", &error)) << error;
  EXPECT_EQ(disk.created, std::vector<std::string>{"m.json.tmp42.2"});
  EXPECT_EQ(disk.written, "{}\n");
  EXPECT_EQ(disk.replaced, std::vector<std::string>{"m.json.tmp42.2 -> m.json"});
  EXPECT_TRUE(disk.removed.empty());
}

TEST(WholeFile, AFailureRemovesTheNewNameAndSaysWhichStep) {
  for (bool failWrite : {true, false}) {
    FakeDisk disk;
    disk.failWrite = failWrite;
    disk.failReplace = !failWrite;
    std::string error;
    EXPECT_FALSE(WriteWholeFileWith(disk.Calls(), "m.json", "{}\n", &error));
    EXPECT_EQ(error, "cannot write: the disk said no");
    EXPECT_EQ(disk.removed, std::vector<std::string>{"m.json.tmp42.0"});
    EXPECT_EQ(disk.replaced.size(), failWrite ? 0u : 1u);
  }
  FakeDisk full;
  for (int i = 0; i < 100; ++i) full.taken.insert("m.json.tmp42." + std::to_string(i));
  std::string error;
  EXPECT_FALSE(WriteWholeFileWith(full.Calls(), "m.json", "{}\n", &error));
  EXPECT_EQ(error, "cannot create: the disk said no");
  EXPECT_TRUE(full.created.empty() && full.removed.empty());
}

// A platform for the hosts' shared code that answers from its fields: the
// hint rules can be tried against any system, directory, volume and limits
// without making them.
#pragma once

#include <map>
#include <string>

#include "host/core/platform.h"

// Every answer comes straight from a field, and no call changes one, so a test sets the fields it
// cares about and leaves the rest. The defaults give an unprivileged Linux user with no files, no
// limits and no unwritable directory.
struct FakeHostPlatform : HostPlatform {
  HostSystem system = HostSystem::kLinux;
  std::string currentDirectory = "/home/ann/runs";
  std::string volume = "/dev/sda1";
  std::string readersGroup;  // of `volume`
  bool privileged = false;
  std::string devicelessKind;
  double volumeGiB = 100;
  // Matched by exact text: an entry for "/tmp" does not cover "/tmp/" or "/tmp/a", which get an
  // empty reason.
  std::map<std::string, std::string> notWritable;  // directory -> why
  std::string whyNotOpened = "it is a directory";
  std::string memoryLimits;
  std::string threadLimits;
  std::map<std::string, std::string> files;  // regular files and their bytes
  ReportFileState reportFile = ReportFileState::kWritten;
  std::string reportOwner;

  HostSystem System() const override { return system; }
  std::string CurrentDirectory() const override { return currentDirectory; }
  std::string VolumeOfCurrentDirectory() const override { return volume; }
  std::string VolumeReadersGroup(const std::string& asked) const override {
    // Asking about a volume other than the current one gives no group, even when readersGroup is
    // set.
    return asked == volume ? readersGroup : "";
  }
  bool Privileged() const override { return privileged; }
  std::string DevicelessKind() const override { return devicelessKind; }
  double VolumeGiB() const override { return volumeGiB; }
  std::string WhyNotWritable(const std::string& directory) const override {
    auto found = notWritable.find(directory);
    return found == notWritable.end() ? "" : found->second;
  }
  std::string WhyNotOpened(const std::string&) const override { return whyNotOpened; }
  std::string MemoryLimits() const override { return memoryLimits; }
  std::string ThreadLimits() const override { return threadLimits; }
  // Appends to the caller's text: "ab" and a file holding "cd" give "abcd". An unknown name leaves
  // the text untouched.
  bool ReadRegularFile(const std::string& name, std::string* text) const override {
    auto found = files.find(name);
    if (found == files.end()) return false;
    *text += found->second;
    return true;
  }
  // The owner is written whatever state is returned, so the pointer must not be null.
  ReportFileState ReportFileAfter(const std::string&, int64_t, std::string* owner) const override {
    *owner = reportOwner;
    return reportFile;
  }
};

// A cgroup of the cpu controller for the tests that time real runs: its
// processes outweigh the rest of the machine, and with a quota get at most
// that share of one processor (cgroup v2, or v1's cpu controller).
#pragma once

#include <unistd.h>

#include <string>

#include "support/test_support.h"

// A cgroup of the cpu controller whose processes outweigh every other
// process on their processors (the largest weight the controller takes),
// so that other work on the machine, such as tests running beside this
// one, takes next to nothing of their time; with a quota (microseconds of
// every 100,000), they also get at most that share of one processor, in
// periods of 10 ms. Removed when it goes.
class CpuGroup {
 public:
  CpuGroup(const std::string& name, const char* quota) {
    const std::string unified = "/sys/fs/cgroup";
    if (access((unified + "/cgroup.subtree_control").c_str(), W_OK) == 0 &&
        RunShell("grep -qw cpu " + unified + "/cgroup.controllers").exitCode == 0) {
      RunShell("echo +cpu > " + unified + "/cgroup.subtree_control");
      path_ = unified + "/" + name;
      setup_ = "echo 10000 > " + path_ + "/cpu.weight";
      if (quota) setup_ += " && echo '" + Tenth(quota) + " 10000' > " + path_ + "/cpu.max";
    } else if (access("/sys/fs/cgroup/cpu/cgroup.procs", W_OK) == 0) {
      path_ = "/sys/fs/cgroup/cpu/" + name;
      setup_ = "echo 262144 > " + path_ + "/cpu.shares";
      if (quota)
        setup_ += " && echo 10000 > " + path_ + "/cpu.cfs_period_us && echo " + Tenth(quota) + " > " + path_ +
                  "/cpu.cfs_quota_us";
    }
    if (!path_.empty()) made_ = RunShell("mkdir " + path_ + " && " + setup_).exitCode == 0;
  }
  ~CpuGroup() {
    if (made_) RunShell("rmdir " + path_);
  }
  bool available() const { return !path_.empty(); }
  bool made() const { return made_; }
  const std::string& path() const { return path_; }
  // A shell command that runs COMMAND in the group.
  std::string Run(const std::string& command) const {
    return "sh -c " + ShellQuote("echo $$ > " + path_ + "/cgroup.procs && exec " + command);
  }

 private:
  // The quota, given per 100 ms, per 10 ms: the period is 10 ms, so that a
  // benchmark's loop of a tenth of a second or two gets its share whichever
  // part of a period it starts in. (With 100 ms periods, CPU.t1's
  // repetitions at half a processor took anything from 205 to 297 ms, and
  // history set half of those runs aside as disturbed.)
  static std::string Tenth(const char* quota) { return std::to_string(std::stol(quota) / 10); }
  std::string path_, setup_;
  bool made_ = false;
};

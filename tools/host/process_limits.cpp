// Resource limits from getrlimit, and control-group limits from the
// unified hierarchy under /sys/fs/cgroup, only ever read.
#include "process_limits.h"

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The control group of this process in the unified hierarchy, from the
// "0::PATH" line of /proc/self/cgroup; "" where there is none.
std::string OwnGroup() {
  std::ifstream groups("/proc/self/cgroup");
  std::string line;
  while (std::getline(groups, line)) {
    if (line.compare(0, 3, "0::") != 0) continue;
    std::string path = line.substr(3);
    if (path.empty() || path[0] != '/' || path.find("/..") != std::string::npos) return "";
    return path;
  }
  return "";
}

// The lowest value of the control-group file `name` that is set (not
// "max") on the way from this process's group up to the root, with the
// file it came from.
bool LowestGroupLimit(const std::string& name, unsigned long long* value, std::string* file) {
  std::string group = OwnGroup();
  if (group.empty()) return false;
  bool found = false;
  for (;;) {
    std::string path = "/sys/fs/cgroup" + (group == "/" ? std::string() : group) + "/" + name;
    std::ifstream in(path);
    unsigned long long limit = 0;
    if (in >> limit && (!found || limit < *value)) {
      *value = limit;
      *file = path;
      found = true;
    }
    if (group == "/") break;
    size_t slash = group.rfind('/');
    group = slash == 0 ? "/" : group.substr(0, slash);
  }
  return found;
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += i + 1 == parts.size() ? " and " : ", ";
    out += parts[i];
  }
  return out;
}

std::string KiB(rlim_t bytes) { return std::to_string(bytes / 1024) + " kB"; }

}  // namespace

std::string MemoryLimits() {
  std::vector<std::string> parts;
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    parts.push_back("the address-space limit (ulimit -v) is " + KiB(limit.rlim_cur));
  if (getrlimit(RLIMIT_DATA, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    parts.push_back("the data limit (ulimit -d) is " + KiB(limit.rlim_cur));
  unsigned long long bytes = 0;
  std::string file;
  if (LowestGroupLimit("memory.max", &bytes, &file))
    parts.push_back("the control group's memory limit is " + std::to_string(bytes / (1024 * 1024)) + " MiB (" +
                    file + ")");
  return Joined(parts);
}

std::string ThreadLimits() {
  std::vector<std::string> parts;
  rlimit limit{};
  if (getrlimit(RLIMIT_NPROC, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    parts.push_back("the limit of processes of this user (ulimit -u) is " + std::to_string(limit.rlim_cur));
  unsigned long long count = 0;
  std::string file;
  if (LowestGroupLimit("pids.max", &count, &file))
    parts.push_back("the control group allows " + std::to_string(count) + " tasks (" + file + ")");
  return Joined(parts);
}

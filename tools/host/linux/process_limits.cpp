// Resource limits from getrlimit, and control-group limits from under
// /sys/fs/cgroup (the unified hierarchy, or a controller's own), only ever
// read.
#include "host/linux/process_limits.h"

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The path of this process's control group in the hierarchy of
// `controller` ("memory", "pids"; "" for the unified hierarchy), from
// /proc/self/cgroup; "" where there is none.
std::string OwnGroup(const std::string& controller) {
  std::ifstream groups("/proc/self/cgroup");
  std::string line;
  while (std::getline(groups, line)) {
    size_t first = line.find(':'), second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    std::string controllers = "," + line.substr(first + 1, second - first - 1) + ",";
    bool wanted = controller.empty() ? line.compare(0, 3, "0::") == 0
                                     : controllers.find("," + controller + ",") != std::string::npos;
    if (!wanted) continue;
    std::string path = line.substr(second + 1);
    if (path.empty() || path[0] != '/' || path.find("/..") != std::string::npos) return "";
    return path;
  }
  return "";
}

// The lowest limit set in the files `name` from the group at `group` (a
// path below `base`) up to the root of its hierarchy, with the file it
// came from. "max", and the huge value that stands for none, are no limit.
bool LowestLimitUp(const std::string& base, std::string group, const std::string& name, unsigned long long* value,
                   std::string* file) {
  bool found = false;
  for (;;) {
    std::string path = base + (group == "/" ? std::string() : group) + "/" + name;
    std::ifstream in(path);
    unsigned long long limit = 0;
    if (in >> limit && limit < (1ull << 62) && (!found || limit < *value)) {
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

// The lowest limit of `controller`: in the unified hierarchy (file
// `unifiedName`), else in the controller's own (`ownName`).
bool LowestGroupLimit(const std::string& controller, const std::string& unifiedName, const std::string& ownName,
                      unsigned long long* value, std::string* file) {
  std::string unified = OwnGroup("");
  if (!unified.empty() && LowestLimitUp("/sys/fs/cgroup", unified, unifiedName, value, file)) return true;
  std::string own = OwnGroup(controller);
  return !own.empty() && LowestLimitUp("/sys/fs/cgroup/" + controller, own, ownName, value, file);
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
  if (LowestGroupLimit("memory", "memory.max", "memory.limit_in_bytes", &bytes, &file))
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
  if (LowestGroupLimit("pids", "pids.max", "pids.max", &count, &file))
    parts.push_back("the control group allows " + std::to_string(count) + " tasks (" + file + ")");
  return Joined(parts);
}

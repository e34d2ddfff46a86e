// storage_runner: runs the file benchmark or the volume benchmark in the
// current directory, with its lines on standard output, so that the tests
// can watch a real process (strace, another user, refused system calls,
// limits).
//
//   storage_runner file|io [--refuse CALL,...] [--memory-headroom MIB] [--no-huge-pages]
//   storage_runner run [--refuse CALL,...] [--no-huge-pages] -- PROGRAM ARGS...
//
// --refuse makes the kernel fail the named system calls with EPERM (a
// seccomp filter, as a container's profile does). --memory-headroom caps
// the address space at what the process uses now plus MIB mebibytes.
// --no-huge-pages gives the process no transparent huge pages, as a
// machine whose THP setting is "never" (PR_SET_THP_DISABLE). Afterwards
// every descriptor left open by the benchmark is named on standard error
// as "left open: TARGET". "run" executes PROGRAM with the same refusals
// and settings, which it inherits.
#include <dirent.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "storage/file_speed.h"
#include "storage/io_speed.h"
#include "support/refuse_calls.h"

namespace {

bool LimitMemory(long headroomMiB) {
  FILE* status = fopen("/proc/self/status", "r");
  if (!status) return false;
  char line[256];
  unsigned long long sizeKiB = 0;
  while (fgets(line, sizeof line, status))
    if (sscanf(line, "VmSize: %llu kB", &sizeKiB) == 1) break;
  fclose(status);
  rlimit limit;
  limit.rlim_cur = limit.rlim_max = rlim_t((sizeKiB + headroomMiB * 1024ull) * 1024);
  if (sizeKiB == 0 || setrlimit(RLIMIT_AS, &limit) != 0) {
    perror("storage_runner: address-space limit");
    return false;
  }
  return true;
}

std::set<std::string> OpenDescriptors() {
  std::set<std::string> names;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return names;
  int own = dirfd(dir);
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.' || atoi(entry->d_name) == own) continue;
    char target[512] = {};
    std::string link = std::string("/proc/self/fd/") + entry->d_name;
    if (readlink(link.c_str(), target, sizeof target - 1) < 0) continue;
    names.insert(std::string(entry->d_name) + " " + target);
  }
  closedir(dir);
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: storage_runner file|io|run [--refuse CALL,...] [--memory-headroom MIB]"
                    " [--no-huge-pages] [-- PROGRAM ARGS...]\n");
    return 2;
  }
  std::string which = argv[1];
  std::set<std::string> before = OpenDescriptors();
  for (int i = 2; i < argc; i += 2) {
    std::string option = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : "";
    if (option == "--" && which == "run" && i + 1 < argc) {
      execvp(argv[i + 1], argv + i + 1);
      perror("storage_runner: exec");
      return 127;
    }
    if (option == "--no-huge-pages" && prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) == 0) {
      --i;  // takes no value
      continue;
    }
    if (option == "--refuse" && RefuseSystemCalls(value)) continue;
    if (option == "--memory-headroom" && LimitMemory(atol(value))) continue;
    fprintf(stderr, "storage_runner: bad option %s\n", option.c_str());
    return 2;
  }
  if (which == "file")
    FileSpeed(stdout);
  else if (which == "io")
    IoSpeed(stdout);
  else
    return 2;
  fflush(stdout);
  for (const std::string& name : OpenDescriptors())
    if (!before.count(name)) fprintf(stderr, "left open: %s\n", name.substr(name.find(' ') + 1).c_str());
  return 0;
}

// soak_host LIBRARY ROUNDS MEMSPEEDS SPEEDS: a host that loads the library
// once and calls WinStart over and over in one process, in the current
// directory. Each of ROUNDS rounds calls it with vomode (with an "-o"
// file), cpuid, timetest1 and words it does not know; MEMSPEEDS calls run
// "memspeed -o m.txt" and SPEEDS calls "speed -o s.txt". The first round
// has one of each; the rest follow it.
//
// On standard error, one line before the first call, one after the first
// round, one after every hundredth round and one at the end:
//   soak start fds=N threads=N
//   soak settled rss=KIB
//   soak round=N rss=KIB
//   soak end fds=N threads=N rss=KIB calls=N
// The end counts are taken once they are back at the start counts, or
// after two seconds (a thread that was joined may take a moment to go from
// /proc). Exit status 0, or 2 when the library cannot be loaded.
#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

typedef void (*WinStartEntry)(void*, void*, char*, int);

int CountEntries(const char* dir) {
  DIR* d = opendir(dir);
  if (!d) return -1;
  int count = 0;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') ++count;
  closedir(d);
  return count;
}

// Not counting the descriptor of the listing itself.
int OpenDescriptors() { return CountEntries("/proc/self/fd") - 1; }
int Threads() { return CountEntries("/proc/self/task"); }

long ResidentKiB() {
  FILE* f = fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kib = -1;
  while (fgets(line, sizeof line, f))
    if (strncmp(line, "VmRSS:", 6) == 0) kib = atol(line + 6);
  fclose(f);
  return kib;
}

WinStartEntry winStart = nullptr;
long calls = 0;

void Call(const char* text) {
  std::string copy = text;
  winStart(nullptr, nullptr, &copy[0], 1);
  ++calls;
}

void QuickRound() {
  Call("vomode -o v.txt");
  Call("cpuid");
  Call("timetest1");
  Call("Speedy -o U.txt");
  Call("-o x.txt memspeed");
  Call("cpuid1");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    fputs("usage: soak_host LIBRARY ROUNDS MEMSPEEDS SPEEDS\n", stderr);
    return 2;
  }
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 2;
  }
  winStart = reinterpret_cast<WinStartEntry>(dlsym(library, "WinStart"));
  if (!winStart) {
    fprintf(stderr, "dlsym: %s\n", dlerror());
    return 2;
  }
  const int rounds = atoi(argv[2]), memspeeds = atoi(argv[3]), speeds = atoi(argv[4]);

  const int fds = OpenDescriptors(), threads = Threads();
  fprintf(stderr, "soak start fds=%d threads=%d\n", fds, threads);

  if (rounds > 0) QuickRound();
  if (memspeeds > 0) Call("memspeed -o m.txt");
  if (speeds > 0) Call("speed -o s.txt");
  fprintf(stderr, "soak settled rss=%ld\n", ResidentKiB());

  for (int i = 1; i < rounds; ++i) {
    QuickRound();
    if ((i + 1) % 100 == 0) fprintf(stderr, "soak round=%d rss=%ld\n", i + 1, ResidentKiB());
  }
  for (int i = 1; i < memspeeds; ++i) Call("memspeed -o m.txt");
  for (int i = 1; i < speeds; ++i) Call("speed -o s.txt");

  int endFds = OpenDescriptors(), endThreads = Threads();
  for (int i = 0; i < 200 && (endFds != fds || endThreads != threads); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    endFds = OpenDescriptors();
    endThreads = Threads();
  }
  fprintf(stderr, "soak end fds=%d threads=%d rss=%ld calls=%ld\n", endFds, endThreads, ResidentKiB(),
          calls);
  fflush(stdout);
  return 0;
}

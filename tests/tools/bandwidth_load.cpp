// A steady load on the memory's bandwidth, for comparing runs beside it:
//
//   bandwidth_load LOAD_CPUS PROBE_CPU
//   bandwidth_load --quiet PROBE_CPU [REFERENCE_MIBS]
//
// LOAD_CPUS is a list of processors ("3,4,5"); on each, a thread passes
// over three arrays of 32 MiB in a loop (a[i] = b[i] + s c[i], and back), which
// unlike stress-ng's stream workers does the same all the time. Before it
// starts, the bandwidth of a copy of 64 MiB on PROBE_CPU is measured (the
// best of five copies); then that copy is measured again every few
// milliseconds until it has fallen to at most 80% of what it was, that is
// until the load has measurably taken effect where the runs will be. Then
// one line goes to standard output:
//
//   loaded QUIET_MIBS LOADED_MIBS
//
// and the load goes on until the program is ended (SIGTERM, or standard
// input closed). Where the copy has not slowed so far within 10 seconds, it
// says so on standard error and exits with status 3: the load does not
// reach the memory that this processor uses.
//
// With --quiet, no load: the copy on PROBE_CPU is measured until it runs at
// 90% of REFERENCE_MIBS or more (the machine is as quiet as it was: no load
// of ours, and nothing else, is still taking the memory's bandwidth), then
// "quiet MIBS" goes to standard output. Without a reference it measures
// once. Where it stays slower for 10 seconds, it says so on standard error
// and exits with status 3.
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t kProbeBytes = size_t(64) << 20;
constexpr size_t kLoadDoubles = (size_t(32) << 20) / sizeof(double);
constexpr double kTakenEffect = 0.80;
constexpr double kQuietAgain = 0.90;
constexpr double kWaitSeconds = 10;

std::atomic<bool> running{true};

bool Pin(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

void Load(int cpu) {
  if (!Pin(cpu)) {
    std::fprintf(stderr, "bandwidth_load: cannot run on processor %d\n", cpu);
    std::exit(2);
  }
  std::vector<double> a(kLoadDoubles, 1), b(kLoadDoubles, 2), c(kLoadDoubles, 3);
  const double s = 1.0000001;
  while (running.load(std::memory_order_relaxed)) {
    for (size_t i = 0; i < kLoadDoubles; ++i) a[i] = b[i] + s * c[i];
    for (size_t i = 0; i < kLoadDoubles; ++i) b[i] = a[i] - s * c[i];
    asm volatile("" : : "r"(a.data()), "r"(b.data()) : "memory");
  }
}

// MiB/s of the best of `copies` copies of 64 MiB.
double CopyBandwidth(std::vector<char>& from, std::vector<char>& to, int copies) {
  double best = 1e30;
  for (int i = 0; i < copies; ++i) {
    auto start = std::chrono::steady_clock::now();
    std::memcpy(to.data(), from.data(), kProbeBytes);
    asm volatile("" : : "r"(to.data()) : "memory");
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds < best) best = seconds;
  }
  return double(kProbeBytes >> 20) / best;
}

std::vector<int> Cpus(const char* list) {
  std::vector<int> cpus;
  for (const char* p = list; *p;) {
    char* end = nullptr;
    long cpu = std::strtol(p, &end, 10);
    if (end == p || cpu < 0 || cpu >= CPU_SETSIZE) return {};
    cpus.push_back(int(cpu));
    p = *end == ',' ? end + 1 : end;
    if (*end && *end != ',') return {};
  }
  return cpus;
}

// --quiet PROBE_CPU [REFERENCE_MIBS]
int WaitForQuiet(int cpu, double reference) {
  std::vector<char> from(kProbeBytes, 1), to(kProbeBytes, 2);
  double now = 0;
  bool quiet = false;
  std::thread wait([&] {
    if (!Pin(cpu)) return;
    auto start = std::chrono::steady_clock::now();
    do {
      now = CopyBandwidth(from, to, reference > 0 ? 3 : 5);
      quiet = now >= kQuietAgain * reference;
    } while (!quiet && std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < kWaitSeconds);
  });
  wait.join();
  if (!(now > 0)) {
    std::fprintf(stderr, "bandwidth_load: cannot run on processor %d\n", cpu);
    return 2;
  }
  if (!quiet) {
    std::fprintf(stderr, "bandwidth_load: a copy on processor %d still ran at %.0f MiB/s of %.0f after %g s\n", cpu, now,
                 reference, kWaitSeconds);
    return 3;
  }
  std::printf("quiet %.0f\n", now);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && argc <= 4 && std::string(argv[1]) == "--quiet") {
    std::vector<int> probe = Cpus(argv[2]);
    double reference = argc == 4 ? std::strtod(argv[3], nullptr) : 0;
    if (probe.size() != 1 || !(reference >= 0)) {
      std::fprintf(stderr, "usage: bandwidth_load --quiet PROBE_CPU [REFERENCE_MIBS]\n");
      return 2;
    }
    return WaitForQuiet(probe[0], reference);
  }
  std::vector<int> loads = argc == 3 ? Cpus(argv[1]) : std::vector<int>();
  std::vector<int> probe = argc == 3 ? Cpus(argv[2]) : std::vector<int>();
  if (loads.empty() || probe.size() != 1) {
    std::fprintf(stderr, "usage: bandwidth_load LOAD_CPUS PROBE_CPU | --quiet PROBE_CPU [REFERENCE_MIBS]\n");
    return 2;
  }
  // Without SA_RESTART, so that the wait for standard input ends too.
  struct sigaction stop {};
  stop.sa_handler = [](int) { running = false; };
  sigaction(SIGTERM, &stop, nullptr);
  std::vector<char> from(kProbeBytes, 1), to(kProbeBytes, 2);
  double quiet = 0;
  std::thread measure([&] { Pin(probe[0]) && (quiet = CopyBandwidth(from, to, 5)); });
  measure.join();
  if (!(quiet > 0)) {
    std::fprintf(stderr, "bandwidth_load: cannot run on processor %d\n", probe[0]);
    return 2;
  }
  std::vector<std::thread> threads;
  for (int cpu : loads) threads.emplace_back(Load, cpu);
  double loaded = quiet;
  bool inEffect = false;
  std::thread wait([&] {
    Pin(probe[0]);
    auto start = std::chrono::steady_clock::now();
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < kWaitSeconds) {
      loaded = CopyBandwidth(from, to, 3);
      if (loaded <= kTakenEffect * quiet) {
        inEffect = true;
        return;
      }
    }
  });
  wait.join();
  int status = 0;
  if (inEffect) {
    std::printf("loaded %.0f %.0f\n", quiet, loaded);
    std::fflush(stdout);
    // Until ended: SIGTERM, or standard input at its end.
    char c;
    while (running && read(0, &c, 1) > 0) {
    }
  } else {
    std::fprintf(stderr,
                 "bandwidth_load: a copy on processor %d still ran at %.0f MiB/s of %.0f after %g s of the load on "
                 "%zu processors: the load does not reach the memory it uses\n",
                 probe[0], loaded, quiet, kWaitSeconds, loads.size());
    status = 3;
  }
  running = false;
  for (std::thread& t : threads) t.join();
  return status;
}

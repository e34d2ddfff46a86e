// Ending an interrupted run cleanly. The signals are taken by sigwait in a
// thread of the host's own, so that everything it does is ordinary code:
// the buffered result lines are flushed through the C library's streams
// (a write in progress holds its stream's lock, which the flush waits for),
// and the file churn's scratch file is removed: it lies in the current
// directory under this process's id, and no later run (with another id)
// would remove it. So is the lock file of a folder of runs.
#include "host/linux/interrupt.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "host/linux/progress.h"
#include "host/linux/set_lock.h"
#include "storage/scratch_file.h"

namespace {

// How long the flush may wait for a stream that cannot take its bytes (a
// pipe that nobody reads) before the process ends all the same.
constexpr auto kFlushLimit = std::chrono::seconds(5);
// How long the run's thread has to stop before the scratch file goes.
constexpr int kParkLimitMs = 2000;

char gScratchName[64];  // empty: nothing to remove
pthread_t gRunThread;
std::atomic<bool> gParked{false};
sigset_t gTaken;  // the signals that the host takes

// Whether an interruption is being handled, or the runs are over: the one
// that comes first decides.
std::mutex gStateMutex;
bool gInterrupting = false;
bool gEnded = false;

// The end of the runs, told to the thread that takes the signals: it
// answers that it holds no signal (gTakerDone), or it ends the process by
// the one it holds. A signal it has taken from the kernel but not yet
// handled is seen by no one else.
std::condition_variable gTakerAnswered;
bool gTakerDone = false;
bool gTakerRunning = false;
pthread_t gTaker;

// Runs on the thread of the run, at the park signal: it stops there for
// good, so that the file churn creates no scratch file after it is
// removed. Only async-signal-safe calls.
void Park(int) {
  gParked = true;
  // Waits with every signal blocked: a second interruption waits, as in
  // every other thread, until the first has ended the process.
  sigset_t all;
  sigfillset(&all);
  for (;;) sigsuspend(&all);
}

int ParkSignal() { return SIGRTMIN; }
int EndSignal() { return SIGRTMIN + 1; }

// fflush(NULL), in a thread of its own so that a stream stuck on a full
// pipe cannot keep the process from ending.
void FlushAllStreams() {
  struct Flush {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
  };
  auto* flush = new Flush;  // left to a flusher that never returns
  try {
    std::thread([flush] {
      fflush(nullptr);
      {
        std::lock_guard<std::mutex> lock(flush->mutex);
        flush->finished = true;
      }
      flush->done.notify_all();
    }).detach();
  } catch (...) {
    delete flush;
    fflush(nullptr);
    return;
  }
  std::unique_lock<std::mutex> lock(flush->mutex);
  flush->done.wait_for(lock, kFlushLimit, [flush] { return flush->finished; });
  // The flusher's state stays: a flusher still waiting may touch it yet.
}

// Stops the run's thread where it is, waiting a bounded time for it.
void ParkRunThread() {
  struct sigaction park {};
  park.sa_handler = Park;
  sigfillset(&park.sa_mask);
  if (sigaction(ParkSignal(), &park, nullptr) != 0) return;
  if (pthread_kill(gRunThread, ParkSignal()) != 0) return;
  for (int i = 0; !gParked && i < kParkLimitMs; ++i) {
    timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
}

[[noreturn]] void EndBy(int signal) {
  // The default action, with the signal no longer blocked in this thread,
  // so that the parent sees the process ended by this signal.
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(signal, &standard, nullptr);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, signal);
  pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
  raise(signal);
  _exit(128 + signal);  // not reached
}

// Ends the process by `signal`, after writing out and cleaning up.
[[noreturn]] void Interrupted(int signal) {
  // Every line the run has written so far reaches its file; lines that
  // come after this are no longer waited for.
  FlushAllStreams();
  if (gScratchName[0] != '\0') {
    if (!pthread_equal(pthread_self(), gRunThread)) ParkRunThread();
    unlink(gScratchName);
  }
  RemoveSetLockFile();
  AbandonProgressLine();
  EndBy(signal);
}

void TakeInterrupts(sigset_t signals) {
  // The end signal too: a pending interruption comes first (a lower
  // number), so it is never passed over for the end.
  sigaddset(&signals, EndSignal());
  int signal = 0;
  while (sigwait(&signals, &signal) != 0) {
  }
  {
    std::lock_guard<std::mutex> lock(gStateMutex);
    if (signal == EndSignal()) {
      gTakerDone = true;
      gTakerAnswered.notify_all();
      return;
    }
    // After the runs: the lines are all written, and the process ends by
    // the signal all the same, as it asks.
    gInterrupting = !gEnded;
  }
  Interrupted(signal);
}

}  // namespace

void HandleInterrupts(bool scratchFile) {
  gScratchName[0] = '\0';
  if (scratchFile) ComposeScratchFileName(gScratchName, sizeof gScratchName, int(getpid()));
  gRunThread = pthread_self();
  sigset_t taken;
  sigemptyset(&taken);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction previous {};
    if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    sigaddset(&taken, signal);
  }
  gTaken = taken;
  if (sigisemptyset(&taken)) return;
  pthread_sigmask(SIG_BLOCK, &taken, nullptr);
  // The taker itself blocks everything else, so that no other signal
  // meant for the run lands on it.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  try {
    std::thread taker(TakeInterrupts, taken);
    gTaker = taker.native_handle();
    gTakerRunning = true;
    taker.detach();
  } catch (...) {
    // Without the thread the signals end the run at once, as by default.
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
      if (sigismember(&taken, signal)) sigdelset(&previous, signal);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void EndOfRuns() {
  bool ended = false;
  {
    std::lock_guard<std::mutex> lock(gStateMutex);
    if (!gInterrupting) gEnded = true;
    ended = gEnded;
  }
  if (!ended) {
    // The interrupt thread is ending the process.
    for (;;) pause();
  }
  if (sigisemptyset(&gTaken)) return;
  // The taker may hold a signal that it has not yet handled: it answers
  // the end once it holds none, or ends the process by the one it holds.
  if (gTakerRunning && pthread_kill(gTaker, EndSignal()) == 0) {
    std::unique_lock<std::mutex> lock(gStateMutex);
    gTakerAnswered.wait(lock, [] { return gTakerDone; });
  }
  timespec now{0, 0};
  int signal = sigtimedwait(&gTaken, nullptr, &now);
  if (signal > 0) Interrupted(signal);
}

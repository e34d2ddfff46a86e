// Ending an interrupted run cleanly: the file churn's scratch file lies in
// the current directory under this process's id, and no later run (with
// another id) would remove it.
#include "interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "progress.h"

namespace {

char gScratchName[64];  // empty: nothing to remove

void OnInterrupt(int signal) {
  if (gScratchName[0] != '\0') unlink(gScratchName);
  AbandonProgressLine();
  // The default action, with the signal no longer blocked in the handler,
  // so that the parent sees the process ended by this signal.
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(signal, &standard, nullptr);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, signal);
  sigprocmask(SIG_UNBLOCK, &just, nullptr);
  raise(signal);
}

}  // namespace

void HandleInterrupts(bool scratchFile) {
  gScratchName[0] = '\0';
  if (scratchFile)
    snprintf(gScratchName, sizeof gScratchName, "Marnoscope_%d.delete", int(getpid()));
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction previous {};
    if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    struct sigaction handler {};
    handler.sa_handler = OnInterrupt;
    sigfillset(&handler.sa_mask);  // one interruption at a time
    sigaction(signal, &handler, nullptr);
  }
}

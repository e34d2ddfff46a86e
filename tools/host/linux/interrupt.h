// What the host does when SIGINT, SIGTERM or SIGHUP ends a run.
#pragma once

// To be called before any thread starts. Blocks those signals in this
// thread, and so in every thread started after it (the library's own),
// and starts a thread that waits for them. When one comes, that thread
// writes out what every output stream holds, removes the scratch file of
// the file churn (when `scratchFile` is true) and the lock file of a
// folder of runs, clears the progress line and ends the process by the
// signal, as its default action would. A signal that was ignored when the
// host started stays ignored.
void HandleInterrupts(bool scratchFile);

// To be called by the thread of the runs when the last run has returned,
// before anything else is written. An interruption already taken is
// finished first: this thread then waits for the process to end by it. A
// signal that came meanwhile and waits to be taken is taken here, in the
// same way. Afterwards the process ends normally.
void EndOfRuns();

// What the host does when SIGINT, SIGTERM or SIGHUP ends a run.
#pragma once

// From now on, those signals remove the scratch file of the file churn
// (when `scratchFile` is true), clear the progress line and end the
// process by the signal, as its default action would. A signal that was
// ignored when the host started stays ignored.
void HandleInterrupts(bool scratchFile);

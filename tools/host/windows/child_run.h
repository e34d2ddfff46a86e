// marnoscope.exe runs the DLL in a child process of its own, one per run:
// an interrupted child is ended with its lines flushed, and only once it
// is gone (its handles closed by the system) can the file churn's scratch
// file be removed. The child is this same program, told by an inherited
// environment variable which stop event to watch.
#pragma once

#include <windows.h>

#include <string>

// The status of a console program stopped by Ctrl-C (STATUS_CONTROL_C_EXIT).
constexpr DWORD kInterruptedStatus = 0xC000013AUL;

// How the parent wants the child to treat its streams.
struct ChildStreams {
  HANDLE output = nullptr;   // the child's standard output (inheritable)
  bool unbuffered = false;   // make standard output unbuffered, as on a console
  bool flushEveryTick = false;  // bring buffered lines to their file a few times a second
};

// In the child (the variable is set): runs the DLL with the rest of the
// command line as its text and returns the process's exit status; the stop
// event or a console control event ends the process with
// kInterruptedStatus, after flushing every stream. Returns -1 in the parent.
int RunAsChildIfAsked();

// In the parent: starts a child that runs `text`, with `stop` (inheritable,
// manual reset) as its stop event. False, with *error set, where it cannot
// be started.
bool StartChild(const std::string& text, HANDLE stop, const ChildStreams& streams, PROCESS_INFORMATION* child,
                DWORD* error);

// Copies everything read from `pipe` to `output` as it comes, keeping at
// most `limit` bytes of it, on a thread of its own until the pipe ends.
class PipeRelay {
 public:
  PipeRelay(HANDLE pipe, HANDLE output, size_t limit);
  ~PipeRelay();  // Finish() unless done
  PipeRelay(const PipeRelay&) = delete;
  PipeRelay& operator=(const PipeRelay&) = delete;

  // Waits for the end of the pipe (every writer gone) and returns what was kept.
  std::string Finish();

 private:
  static DWORD WINAPI Relay(void* self);

  HANDLE pipe_;
  HANDLE output_;
  size_t limit_;
  std::string kept_;
  HANDLE thread_ = nullptr;
};

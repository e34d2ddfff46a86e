// The progress line on standard error while speed or memspeed writes its
// result lines to a file.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class ProgressLine {
 public:
  // Starts watching `file` (the file the result lines go to) for `command`
  // on a thread of its own, if standard error is a terminal; otherwise
  // does nothing.
  ProgressLine(const std::string& command, const std::string& file);
  // Stops watching and clears the line.
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

 private:
  void Watch();

  std::string command_;
  std::string file_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread watcher_;
};

// For a signal handler: no progress line from now on, and the one on the
// screen cleared. Async-signal-safe.
void AbandonProgressLine();

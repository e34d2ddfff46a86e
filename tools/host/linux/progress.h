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
  // does nothing. In a set of runs, this is run `run` of `runs`, whose
  // lines begin at byte `start` of the file.
  ProgressLine(const std::string& command, const std::string& file, int run = 1, int runs = 1, long start = 0);
  // Stops watching and clears the line.
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

 private:
  void Watch();

  std::string command_;
  std::string file_;
  int run_;
  int runs_;
  long start_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread watcher_;
};

// For the end of an interrupted run: no progress line from now on, and the
// one on the screen cleared. Async-signal-safe.
void AbandonProgressLine();

// The progress line on the console's standard error while speed or
// memspeed writes its result lines to a file.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

class ProgressLine {
 public:
  // Starts watching `file` (the file the result lines go to) for `command`
  // on a thread of its own, if standard error is a console; otherwise does
  // nothing. The lines of run `run` of `runs` begin at byte `start` of the
  // file; a file last written before `startedNs` (nanoseconds since 1970)
  // is not the run's and is not read.
  ProgressLine(const std::string& command, const std::string& file, int run, int runs, int64_t start,
               int64_t startedNs);
  // Stops watching and clears the line.
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Whether the line is shown where standard error is (a console).
  static bool Wanted(const std::string& command, const std::string& file);

 private:
  static DWORD WINAPI Watch(void* self);
  void Update(HANDLE file, double elapsed);

  std::string command_;
  std::string file_;
  int run_;
  int runs_;
  int64_t start_;
  int64_t startedNs_;
  HANDLE stop_ = nullptr;
  HANDLE thread_ = nullptr;
  bool shown_ = false;
};

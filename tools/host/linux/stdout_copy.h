// A copy of what a run writes to standard output, for the hints after it.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

// While it lives, `stdout` is a stream of its own whose every write goes
// on at once, unchanged, to descriptor 1 (where standard output went
// before), and is also kept here. Its buffering is that of the standard
// output it replaces: line by line on a terminal, else a full buffer, and
// whatever a command sets on it (the speed suite makes it unbuffered).
// Descriptor 1 itself is never touched. Where the stream cannot be made,
// standard output stays as it was and nothing is kept.
class StdoutCopy {
 public:
  StdoutCopy();
  // Finish() unless done.
  ~StdoutCopy();
  StdoutCopy(const StdoutCopy&) = delete;
  StdoutCopy& operator=(const StdoutCopy&) = delete;

  // Writes out what the stream still holds and puts the old standard
  // output back. Returns the bytes written meanwhile (at most kMaxKept of
  // them: no run writes near as much).
  std::string Finish();

  // How many bytes are kept so far.
  size_t kept();

  // Whether the copy is being made.
  bool active() const { return stream_ != nullptr; }

  static constexpr size_t kMaxKept = 1 << 20;

 private:
  static ssize_t Write(void* self, const char* bytes, size_t size);

  FILE* previous_ = nullptr;
  FILE* stream_ = nullptr;
  std::mutex mutex_;
  std::string kept_;
};

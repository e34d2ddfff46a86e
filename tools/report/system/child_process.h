// Children with three pipes and threads of our own: what running gnuplot
// (gnuplot_process.cpp) needs of the system, in posix/child_process.cpp
// and windows/child_process.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// One end of a pipe: a descriptor, or a HANDLE.
using Pipe = std::intptr_t;

struct Child {
  std::intptr_t process = 0;                   // the pid, or the process HANDLE
  Pipe input = -1, output = -1, messages = -1;  // our ends of its standard streams
};

// Starts gnuplot (the first on PATH) with its standard input, output and
// error on pipes. False, with one line in `error`, when it cannot.
bool StartGnuplot(Child* child, std::string* error);
void WriteAll(Pipe pipe, const std::string& text);
void ReadAll(Pipe pipe, std::string* text);
void Close(Pipe pipe);
// The exit status, or -1 when the child ended abnormally or could not be
// waited for.
int Wait(Child* child);

// What the error says when there is no gnuplot.
std::string GnuplotNotFound();

// `body` on a thread of its own.
class Worker {
 public:
  explicit Worker(std::function<void()> body);
  ~Worker();
  bool Started() const;
  void Join();

 private:
  struct Thread;
  std::unique_ptr<Thread> thread_;
};

// A real terminal for the tests: a tmux server of each session's own (its
// socket in the current directory) running one command in a detached
// session, its screen read with capture-pane.
#pragma once

#include <string>

class TmuxSession {
 public:
  // Runs `command` through /bin/sh in a 120x30 terminal; after it ends, the
  // shell prints "status=N" and waits, so that the screen can still be read.
  explicit TmuxSession(const std::string& command);
  ~TmuxSession();  // ends the server and everything in it
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool started() const { return started_; }
  std::string Screen() const;              // the visible pane, lines ended by LF
  void SendKeys(const std::string& keys) const;  // tmux key names, e.g. "C-c"
  // Waits up to `seconds` for the command to end; the status it printed,
  // or -1.
  int WaitForStatus(double seconds) const;

 private:
  std::string Tmux(const std::string& args) const;
  std::string socket_;
  bool started_ = false;
  int serverPid_ = -1;
};

// Whether tmux is there; tests skip without it.
bool HaveTmux();

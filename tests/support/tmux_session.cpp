// The tests' tmux sessions.
#include "support/tmux_session.h"

#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/test_support.h"

bool HaveTmux() { return RunShell("command -v tmux").exitCode == 0; }

TmuxSession::TmuxSession(const std::string& command) {
  char cwd[4096];
  socket_ = std::string(getcwd(cwd, sizeof cwd) ? cwd : "/tmp") + "/tmux.sock";
  // The shell outlives a Ctrl-C meant for the command (a trapped signal is
  // back at its default in the command) and prints the command's status.
  std::string script = "trap : INT; " + command + "; echo status=$?; exec sleep 600";
  CommandResult r = RunShell("tmux -S " + ShellQuote(socket_) + " -f /dev/null new-session -d -x 120 -y 30 " +
                             ShellQuote("/bin/sh -c " + ShellQuote(script)));
  started_ = r.exitCode == 0;
}

TmuxSession::~TmuxSession() {
  Tmux("kill-server");
  // The server may still be going away when kill-server returns: a new
  // session on the same socket would reach it and fail ("server exited
  // unexpectedly"). Without the name, the next session starts a server of
  // its own.
  unlink(socket_.c_str());
}

std::string TmuxSession::Tmux(const std::string& args) const {
  return RunShell("tmux -S " + ShellQuote(socket_) + " " + args).out;
}

std::string TmuxSession::Screen() const { return Tmux("capture-pane -p"); }

void TmuxSession::SendKeys(const std::string& keys) const { Tmux("send-keys " + keys); }

int TmuxSession::WaitForStatus(double seconds) const {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    std::string screen = Screen();
    size_t at = screen.find("status=");
    if (at != std::string::npos) {
      size_t end = screen.find('\n', at);
      return atoi(screen.substr(at + 7, end - at - 7).c_str());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return -1;
}

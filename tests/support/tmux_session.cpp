// The tests' tmux sessions.
#include "support/tmux_session.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/test_support.h"

bool HaveTmux() { return RunShell("command -v tmux").exitCode == 0; }

TmuxSession::TmuxSession(const std::string& command) {
  // A socket of each session's own: kill-server returns before that server
  // has gone, and a new session on the same socket would reach the one
  // still exiting ("server exited unexpectedly").
  static int sessions = 0;
  char cwd[4096];
  socket_ = std::string(getcwd(cwd, sizeof cwd) ? cwd : "/tmp") + "/tmux-" + std::to_string(++sessions) + ".sock";
  // The shell outlives a Ctrl-C meant for the command (a trapped signal is
  // back at its default in the command) and prints the command's status.
  std::string script = "trap : INT; " + command + "; echo status=$?; exec sleep 600";
  CommandResult r = RunShell("tmux -S " + ShellQuote(socket_) + " -f /dev/null new-session -d -x 120 -y 30 " +
                             ShellQuote("/bin/sh -c " + ShellQuote(script)));
  started_ = r.exitCode == 0;
  if (started_) serverPid_ = atoi(Tmux("display-message -p '#{pid}'").c_str());
}

namespace {

// Whether process `pid` has exited: gone, or a zombie that its new parent
// (the server left ours when it went into the background) has not reaped.
bool Exited(int pid) {
  if (kill(pid, 0) != 0) return errno == ESRCH;
  std::string stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
  size_t at = stat.rfind(") ");
  return at == std::string::npos || stat.compare(at + 2, 1, "Z") == 0;
}

}  // namespace

// Ends the server and waits (ten seconds at most) until it has gone, so
// that no server outlives the test's directory.
TmuxSession::~TmuxSession() {
  Tmux("kill-server");
  if (serverPid_ > 0) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Exited(serverPid_) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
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

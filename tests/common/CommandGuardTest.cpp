#include "CommandGuard.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliHarness.h"
#include "ProcessRunner.h"
#include "TestSupport.h"

namespace melliflux {
namespace {

// What /proc says of a running process: its name, state letter and parent.
struct ProcessState {
  std::string name;
  char state = 0;  // 0: gone
  long parent = 0;
};
ProcessState StateOf(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  ProcessState s;
  if (!std::getline(stat, text)) return s;
  const std::size_t open = text.find('(');
  const std::size_t close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close + 4 >= text.size()) return s;
  s.name = text.substr(open + 1, close - open - 1);
  s.state = text[close + 2];
  s.parent = std::stol(text.substr(close + 4));
  return s;
}

// The children of parent that are not zombies.
std::vector<long> ChildrenOf(long parent) {
  std::vector<long> children;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const ProcessState s = StateOf(std::stol(name));
    if (s.parent == parent && s.state != 0 && s.state != 'Z') children.push_back(std::stol(name));
  }
  return children;
}

// The run's part of the test, in a child process: starts its guard with a
// first command, stops the guard and fills the socket to it (with packets
// that it passes over), so that whatever the run tells the guard from then
// on waits; writes the guard's process id to report, then runs a command
// that would run for ever.
[[noreturn]] void RunWithAStalledGuard(const std::string& dir, int report) {
  if (::chdir(dir.c_str()) != 0) ::_exit(2);
  sigset_t none;
  sigemptyset(&none);
  CommandGuard::Enable(none, none);
  ProcessRunner(0.0).Run("true");
  long guard = 0;
  for (const long child : ChildrenOf(::getpid())) {
    if (StateOf(child).name == "melliflux-guard") guard = child;
  }
  if (guard == 0) ::_exit(3);
  ::kill(static_cast<pid_t>(guard), SIGSTOP);
  for (int wait = 0; StateOf(guard).state != 'T'; ++wait) {
    if (wait == 1000) ::_exit(4);
    ::usleep(10000);
  }
  int filled = 0;
  for (int fd = 3; fd < 1024; ++fd) {
    int type = 0;
    socklen_t length = sizeof type;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_SEQPACKET) {
      continue;
    }
    const char noise = 0;
    while (::send(fd, &noise, 1, MSG_DONTWAIT | MSG_NOSIGNAL) == 1) ++filled;
  }
  if (filled == 0) ::_exit(5);
  if (::write(report, &guard, sizeof guard) != static_cast<ssize_t>(sizeof guard)) ::_exit(6);
  ProcessRunner(0.0).Run("exec sleep 600");
  ::_exit(0);
}

// A run killed outright (SIGKILL) while its command starts leaves nothing
// of the command behind: the guard knows the command's group before the
// command runs, however long the run takes to get to it.
TEST(CommandGuard, ACommandNeverRunsUnknownToTheGuard) {
  test::TempDir dir;
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  const pid_t run = ::fork();
  ASSERT_GE(run, 0);
  if (run == 0) {
    ::close(pipeEnds[0]);
    RunWithAStalledGuard(dir.Path(), pipeEnds[1]);
  }
  ::close(pipeEnds[1]);
  long guard = 0;
  const bool reported = ::read(pipeEnds[0], &guard, sizeof guard) == sizeof guard;
  ::close(pipeEnds[0]);
  if (!reported) {
    int status = 0;
    ::waitpid(run, &status, 0);
    FAIL() << "the run could not stall its guard: " << status;
  }
  // The command's process is there (as the shell, or about to become it).
  bool started = false;
  for (int wait = 0; wait < 1000 && !started; ++wait) {
    for (const long child : ChildrenOf(run)) started = started || child != guard;
    if (!started) ::usleep(10000);
  }
  EXPECT_TRUE(started);
  ::kill(run, SIGKILL);
  ::waitpid(run, nullptr, 0);
  ::kill(static_cast<pid_t>(guard), SIGCONT);
  EXPECT_TRUE(test::NoProcessLeftIn(dir.Path())) << "the command outlived the run";
}

}  // namespace
}  // namespace melliflux

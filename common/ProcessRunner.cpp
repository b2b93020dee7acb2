#include "ProcessRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "CommandGuard.h"
#include "CommandRegistry.h"
#include "ProcessGroups.h"
#include "RunStatus.h"

namespace melliflux {

namespace {

using Clock = ProcessRunner::Clock;

// Waits, without reaping it, until the command's shell has ended or the
// deadline has passed; true when it has ended.
bool WaitUntil(pid_t pid, Clock::time_point deadline) {
  const int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  for (;;) {
    siginfo_t info{};
    const int waited = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    // Ended (or, without a child of that id, nothing to wait for).
    if ((waited == 0 && info.si_pid == pid) || (waited != 0 && errno == ECHILD)) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      if (handle >= 0) ::close(handle);
      return false;
    }
    if (handle >= 0) {
      pollfd p{handle, POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    } else {
      ProcessGroups::Nap(std::min<long long>(left.count(), 20));  // a kernel without process handles
    }
  }
  if (handle >= 0) ::close(handle);
  return true;
}

}  // namespace

ProcessRunner::ProcessRunner(double seconds)
    : limited_(seconds > 0.0),
      deadline_(Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(seconds > 0.0 ? seconds : 0.0))) {}

bool ProcessRunner::Run(const std::string& line) const {
  // The handled signals stay blocked in this thread from the claim of the
  // slot until the process id is in it: an error exit then always finds
  // the command it must end.
  const sigset_t fatal = RunStatus::HandledSignals();
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &fatal, &previous);
  const int slot = CommandRegistry::Claim();

  // Everything the child needs is made ready here: between fork and exec
  // only async-signal-safe calls.
  sigset_t defaults = fatal;
  sigaddset(&defaults, SIGQUIT);
  const bool terminal = ::isatty(STDIN_FILENO) == 1;
  char shell[] = "sh";
  char option[] = "-c";
  std::string text = line;
  char* argv[] = {shell, option, &text[0], nullptr};
  // No handler of the run may run in the child before its signals have
  // their defaults.
  sigset_t all;
  sigfillset(&all);
  sigset_t held;
  pthread_sigmask(SIG_BLOCK, &all, &held);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    // The guard learns of the group before anything runs in it: a run
    // killed outright from now on leaves nothing of the command behind.
    CommandGuard::Started(::getpid());
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (int s = 1; s < NSIG; ++s) {
      if (sigismember(&defaults, s) == 1) ::sigaction(s, &byDefault, nullptr);
    }
    if (terminal) {
      const int null = ::open("/dev/null", O_RDONLY);
      if (null >= 0 && null != STDIN_FILENO) {
        ::dup2(null, STDIN_FILENO);
        ::close(null);
      }
    }
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    ::execve("/bin/sh", argv, ::environ);
    ::_exit(127);
  }
  pthread_sigmask(SIG_SETMASK, &held, nullptr);
  if (pid > 0) {
    ::setpgid(pid, pid);  // the group exists before its id is recorded
    CommandRegistry::Record(slot, pid);
  } else {
    CommandRegistry::Release(slot);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (pid < 0) return true;

  // Wait without reaping, so that the group id cannot be reused while the
  // slot still names it.
  const bool finished = !limited_ || WaitUntil(pid, deadline_);
  pid_t group = pid;
  if (!finished) ProcessGroups::End(&group, 1);
  siginfo_t info;
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 &&
         errno == EINTR) {
  }
  // What the line put in the background ends with its shell: left running,
  // it would outlive the calculation and the run, and keep the run's
  // standard output open for whoever reads it through a pipe.
  group = pid;
  if (ProcessGroups::Runs(group)) ProcessGroups::End(&group, 1);
  CommandRegistry::Release(slot);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return finished;
}

}  // namespace melliflux

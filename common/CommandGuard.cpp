#include "CommandGuard.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "ProcessGroups.h"

namespace melliflux {

namespace {

struct GuardRecord {
  std::int32_t kind;  // 'S' a group started, 'E' it ended, 'Q' all ended: stand down
  std::int32_t group;
};
std::atomic<int> guardSocket{-1};  // the run's end; -1 while there is no guard
pthread_mutex_t guardStart = PTHREAD_MUTEX_INITIALIZER;
bool enabled = false;
sigset_t ignoredSignals;
sigset_t defaultedSignals;

void Tell(char kind, pid_t group, bool mayWait) {
  const int fd = guardSocket.load();
  if (fd < 0) return;
  const GuardRecord record{kind, static_cast<std::int32_t>(group)};
  while (::send(fd, &record, sizeof record, MSG_NOSIGNAL | (mayWait ? 0 : MSG_DONTWAIT)) < 0 &&
         errno == EINTR) {
  }
}

// The guard's whole life, in the child of a fork that a thread of a running
// program made: only async-signal-safe calls and fixed arrays from here on.
[[noreturn]] void GuardMain(int fd) {
  // Signals meant for the run must not end the guard before the run has
  // gone; faults keep their default.
  for (int s = 1; s < NSIG; ++s) {
    if (sigismember(&ignoredSignals, s) == 1) {
      ::signal(s, SIG_IGN);
    } else if (sigismember(&defaultedSignals, s) == 1) {
      ::signal(s, SIG_DFL);
    }
  }
  sigset_t none;
  sigemptyset(&none);
  pthread_sigmask(SIG_SETMASK, &none, nullptr);
  ::prctl(PR_SET_NAME, "melliflux-guard", 0, 0, 0);
  // Nothing of the run's stays open here: a reader of its output sees the
  // end when the run ends.
  const int null = ::open("/dev/null", O_RDWR);
  for (int std = 0; std < 3; ++std) ::dup2(null, std);
  if (fd != 3) {
    ::dup2(fd, 3);
    fd = 3;
  }
  if (::close_range(4, ~0U, 0) != 0) {
    for (int other = 4; other < 65536; ++other) ::close(other);
  }

  pid_t groups[CommandGuard::kGroups];
  int count = 0;
  for (;;) {
    GuardRecord record{};
    const ssize_t n = ::recv(fd, &record, sizeof record, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the run has gone
    if (n != static_cast<ssize_t>(sizeof record) || record.group <= 0) continue;
    if (record.kind == 'Q') ::_exit(0);
    if (record.kind == 'S') {
      bool known = false;
      for (int i = 0; i < count && !known; ++i) known = groups[i] == record.group;
      if (!known && count < CommandGuard::kGroups) groups[count++] = record.group;
    }
    if (record.kind == 'E') {
      for (int i = 0; i < count; ++i) {
        if (groups[i] == record.group) {
          groups[i] = groups[--count];
          break;
        }
      }
    }
  }
  ProcessGroups::End(groups, count);  // as the error exit would
  ::_exit(0);
}

}  // namespace

void CommandGuard::Enable(const sigset_t& ignored, const sigset_t& defaulted) {
  pthread_mutex_lock(&guardStart);
  ignoredSignals = ignored;
  defaultedSignals = defaulted;
  enabled = true;
  pthread_mutex_unlock(&guardStart);
}

void CommandGuard::Start() {
  pthread_mutex_lock(&guardStart);
  static bool tried = false;
  if (!tried && enabled) {
    tried = true;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) == 0) {
      const pid_t child = ::fork();
      if (child == 0) {
        ::close(ends[0]);
        GuardMain(ends[1]);
      }
      ::close(ends[1]);
      if (child > 0) {
        guardSocket.store(ends[0]);
      } else {
        ::close(ends[0]);  // no guard: the run goes on as before
      }
    }
  }
  pthread_mutex_unlock(&guardStart);
}

void CommandGuard::Started(pid_t group) { Tell('S', group, true); }

void CommandGuard::Ended(pid_t group) { Tell('E', group, true); }

void CommandGuard::StandDown() { Tell('Q', 1, false); }

}  // namespace melliflux

#include "ProcessGroups.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace melliflux {

namespace {

// A steady clock (clock_gettime is async-signal-safe).
long Milliseconds() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The unsigned number at text, or -1; text moves past its digits.
long ReadNumber(const char*& text) {
  if (*text < '0' || *text > '9') return -1;
  long n = 0;
  for (; *text >= '0' && *text <= '9'; ++text) n = n * 10 + (*text - '0');
  return n;
}

// The process group of the running (not zombie) process named by the
// /proc entry name; -1 for a zombie, a process gone meanwhile or any other
// entry.
long GroupOfRunning(const char* name) {
  const char* digits = name;
  if (ReadNumber(digits) < 0 || *digits != '\0') return -1;
  char path[64] = "/proc/";
  const std::size_t length = ::strnlen(name, sizeof path - 12);
  std::memcpy(path + 6, name, length);
  std::memcpy(path + 6 + length, "/stat", 6);
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[512];
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return -1;
  text[n] = '\0';
  // "pid (name) state ppid pgrp ...": the name may hold anything, so the
  // fields are counted from its last closing parenthesis.
  const char* field = std::strrchr(text, ')');
  if (field == nullptr || field[1] != ' ' || field[2] == '\0' || field[3] != ' ') return -1;
  const char state = field[2];
  if (state == 'Z' || state == 'X') return -1;
  field += 4;
  if (ReadNumber(field) < 0 || *field++ != ' ') return -1;
  return ReadNumber(field);
}

// Moves the groups in which a process still runs to the front of groups
// and returns how many they are: one pass over /proc for all of them.
int KeepRunning(pid_t* groups, int count) {
  const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc < 0) {  // no /proc: a group with only its zombie leader counts as running
    int kept = 0;
    for (int i = 0; i < count; ++i) {
      if (::kill(-groups[i], 0) == 0 || errno != ESRCH) {
        const pid_t g = groups[i];
        groups[i] = groups[kept];
        groups[kept++] = g;
      }
    }
    return kept;
  }
  int kept = 0;
  alignas(8) char buffer[8192];
  for (;;) {
    const long n = ::syscall(SYS_getdents64, proc, buffer, sizeof buffer);
    if (n <= 0) break;
    // Each record: inode (8 bytes), offset (8), its length (2), type (1), name.
    for (long at = 0; at < n && kept < count;) {
      unsigned short length = 0;
      std::memcpy(&length, buffer + at + 16, sizeof length);
      if (length == 0) break;
      const long group = GroupOfRunning(buffer + at + 19);
      for (int i = kept; i < count && group > 0; ++i) {
        if (groups[i] == group) {
          groups[i] = groups[kept];
          groups[kept++] = static_cast<pid_t>(group);
          break;
        }
      }
      at += length;
    }
    if (kept == count) break;
  }
  ::close(proc);
  return kept;
}

}  // namespace

void ProcessGroups::Nap(long milliseconds) {
  timespec t{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

bool ProcessGroups::Runs(pid_t group) { return KeepRunning(&group, 1) == 1; }

void ProcessGroups::End(pid_t* groups, int count) {
  for (int i = 0; i < count; ++i) ::kill(-groups[i], SIGTERM);
  const long grace = Milliseconds() + kGraceMilliseconds;
  while ((count = KeepRunning(groups, count)) > 0 && Milliseconds() < grace) Nap(10);
  for (int i = 0; i < count; ++i) ::kill(-groups[i], SIGKILL);
  const long end = Milliseconds() + 1000;
  while (count > 0 && Milliseconds() < end) {
    Nap(10);
    count = KeepRunning(groups, count);
  }
}

}  // namespace melliflux

#ifndef MELLIFLUX_COMMON_PROCESSGROUPS_H
#define MELLIFLUX_COMMON_PROCESSGROUPS_H

#include <sys/types.h>

namespace melliflux {

// Ending the process groups in which the external commands run: what a
// calculation past its time limit, a command line whose shell has gone but
// left processes behind, the error exit and the guard all do the same way.
// Everything here is async-signal-safe (the error exit may run in a signal
// handler, the guard in the child of a fork of a threaded process) and
// allocates nothing.
class ProcessGroups {
 public:
  // The time a group has to end after SIGTERM before SIGKILL.
  static constexpr int kGraceMilliseconds = 5000;

  // True while a process of the group runs. A zombie (a leader not yet
  // reaped, so that its group id stays valid) does not count.
  static bool Runs(pid_t group);

  // Sleeps for the milliseconds, resuming after a signal: the one pause of
  // the runner's waits.
  static void Nap(long milliseconds);

  // Sends SIGTERM to each of count groups, SIGKILL to those of them in which
  // a process still runs after the grace time, and returns once none runs
  // (or a second after SIGKILL). The caller keeps every group id valid
  // meanwhile (its leader unreaped). groups serves as scratch: its order
  // and contents change.
  static void End(pid_t* groups, int count);
};

}  // namespace melliflux

#endif

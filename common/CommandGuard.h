#ifndef MELLIFLUX_COMMON_COMMANDGUARD_H
#define MELLIFLUX_COMMON_COMMANDGUARD_H

#include <signal.h>
#include <sys/types.h>

namespace melliflux {

// The guard: a small process ("melliflux-guard" in ps) that ends the
// process groups of the external commands when the run dies without a word
// (SIGKILL, the out-of-memory killer), which no handler sees. The run tells
// it each command's group as the command starts and ends, over a socket
// that only the death of the whole run closes; on the end of that stream
// the guard ends every group still registered, as the error exit would
// (ProcessGroups::End), and goes. The kernel's parent-death signal would not
// serve: it fires when the thread that started the child ends (the OpenMP
// runtime may end surplus workers), and it reaches the command's shell only,
// not the shell's own children. The guard is started with the first
// command, so a run without commands has none; a guard that has gone (killed
// on its own) costs the run nothing.
class CommandGuard {
 public:
  // The most groups the guard follows at once.
  static constexpr int kGroups = 1024;

  // Allows the guard in this process (a program, once its frame is up; a
  // test of the runner does without). The guard ignores the signals of
  // ignored, which are meant for the run (the terminal's, a scheduler's),
  // and takes those of defaulted the default way.
  static void Enable(const sigset_t& ignored, const sigset_t& defaulted);
  // Starts the guard, once, if it is enabled; later calls return at once.
  static void Start();

  // Tells the guard that the command in group started, or ended. Started is
  // async-signal-safe: the command's own process calls it between fork and
  // exec, so that no command runs unknown to the guard; a repeat of a group
  // the guard follows already changes nothing.
  static void Started(pid_t group);
  static void Ended(pid_t group);
  // Tells the guard that every command has been seen to, so it may go.
  // Async-signal-safe, and never waits.
  static void StandDown();
};

}  // namespace melliflux

#endif

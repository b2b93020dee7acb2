#ifndef MELLIFLUX_COMMON_COMMANDREGISTRY_H
#define MELLIFLUX_COMMON_COMMANDREGISTRY_H

#include <sys/types.h>

namespace melliflux {

// The process groups of the external commands in flight, so that they end
// with the run. Each command runs as the leader of a group of its own; the
// error exit (RunStatus::Terminate) ends every group still registered.
// A thread claims a slot before it starts a command (while the signals of
// RunStatus::HandledSignals are blocked in it), records the command's
// process id once it runs, and releases the slot after the command has
// ended but before it is reaped, so that the group id stays valid for as
// long as it is registered (ProcessGroups::End). Once the run is ending,
// Claim and Release do not return: nothing new may start, and no group id
// that the error exit signals goes free. The first claim also starts the
// guard (CommandGuard), which each command tells of its group before it
// runs and the registry of its end.
class CommandRegistry {
 public:
  static constexpr int kSlots = 1024;

  // Ends the run with "Too many external commands at once (more than %d)."
  // when every slot is taken.
  static int Claim();
  static void Record(int slot, pid_t pid);
  static void Release(int slot);

  // Ends every registered group: SIGTERM to each, SIGKILL to those still
  // there after the grace time. For the error exit, so async-signal-safe.
  static void EndAll();
};

}  // namespace melliflux

#endif

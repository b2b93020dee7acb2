#ifndef MELLIFLUX_COMMON_PROCESSRUNNER_H
#define MELLIFLUX_COMMON_PROCESSRUNNER_H

#include <chrono>
#include <string>

namespace melliflux {

// Runs the command lines of one job (a calculation) one after the other,
// each through the platform shell ("/bin/sh -c"), under one deadline.
// Each line runs in a process group of its own, which the run's error exit
// ends (CommandRegistry), and the guard when the run dies without a word
// (CommandGuard); the group ends as the line's shell ends: whatever the
// line left running in the background gets SIGTERM, and SIGKILL after the
// grace time (ProcessGroups::End; a process that leaves the group, by
// setsid say, is its own business). When standard input is a terminal the
// commands read /dev/null instead, as a background group must not read it.
// The commands take every signal the run handles (and SIGQUIT) the default
// way. Exit statuses are not looked at.
class ProcessRunner {
 public:
  using Clock = std::chrono::steady_clock;

  // A job whose lines must all have ended seconds from now; 0 (or less)
  // sets no deadline.
  explicit ProcessRunner(double seconds);

  // Runs line and waits for it. A line still running at the deadline has
  // its group stopped (SIGTERM, SIGKILL after the grace time) and gives
  // false; true otherwise, also when the shell could not be started (the
  // caller sees that in what the line did not leave).
  bool Run(const std::string& line) const;

 private:
  bool limited_;
  Clock::time_point deadline_;
};

}  // namespace melliflux

#endif

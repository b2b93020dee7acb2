#ifndef MELLIFLUX_COMMON_STANDARDOUTPUT_H
#define MELLIFLUX_COMMON_STANDARDOUTPUT_H

namespace melliflux {

// What a program prints on standard output is its result (the optimizers'
// report, the tools' files and answers): a run whose output could not be
// written whole (a full disk, /dev/full, a closed descriptor) must not end
// as a success.
class StandardOutput {
 public:
  // The message on standard error when standard output failed.
  static const char* const kFailure;

  // Flushes standard output and says whether everything written to it so
  // far has arrived.
  static bool Complete();
  // The exit status of a program at its end: status when standard output is
  // complete; otherwise kFailure goes to standard error and the status is
  // failureStatus (status itself when that already is a failure).
  static int Finish(int status, int failureStatus);
};

}  // namespace melliflux

#endif

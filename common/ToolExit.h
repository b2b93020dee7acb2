#ifndef MELLIFLUX_COMMON_TOOLEXIT_H
#define MELLIFLUX_COMMON_TOOLEXIT_H

namespace melliflux {

// The error exit of the small tools: the message goes to standard output,
// where the caller's command line collects the tool's result, and the
// process ends with status 255.
[[noreturn]] void ToolExit(const char* format, ...) __attribute__((format(printf, 1, 2)));

#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
// Only in the fuzzing build (fuzz/): the error exits of the tools and the
// optimizers, after their message, throw this instead of ending the process,
// so that an in-process fuzz target gets control back for the next input.
struct FuzzedExit {
  int status;
};
#endif

}  // namespace melliflux

#endif

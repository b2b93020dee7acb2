#ifndef MELLIFLUX_COMMON_TOOLEXIT_H
#define MELLIFLUX_COMMON_TOOLEXIT_H

namespace melliflux {

// The error exit of the small tools: the message goes to standard output,
// where the caller's command line collects the tool's result, and the
// process ends with status 255.
[[noreturn]] void ToolExit(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace melliflux

#endif

#include "ToolExit.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "StandardOutput.h"

namespace melliflux {

void ToolExit(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  va_copy(again, args);
  std::vfprintf(stdout, format, args);
  va_end(args);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
  va_end(again);
  std::fflush(stdout);
  throw FuzzedExit{255};
#endif
  // Where standard output takes nothing, the message still reaches the user.
  if (!StandardOutput::Complete()) {
    std::fprintf(stderr, "%s\n", StandardOutput::kFailure);
    std::vfprintf(stderr, format, again);
  }
  va_end(again);
  std::exit(255);
}

}  // namespace melliflux

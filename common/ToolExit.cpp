#include "ToolExit.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace melliflux {

void ToolExit(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vfprintf(stdout, format, args);
  va_end(args);
  std::fflush(stdout);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
  throw FuzzedExit{255};
#endif
  std::exit(255);
}

}  // namespace melliflux

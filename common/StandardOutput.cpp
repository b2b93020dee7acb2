#include "StandardOutput.h"

#include <cstdio>

namespace melliflux {

const char* const StandardOutput::kFailure = "Error: Cannot write the standard output completely.";

bool StandardOutput::Complete() {
  // ferror holds every failed write since the start, also of an unbuffered
  // stream, whose writes fail one by one and leave nothing to flush.
  const bool flushed = std::fflush(stdout) == 0;
  return flushed && std::ferror(stdout) == 0;
}

int StandardOutput::Finish(int status, int failureStatus) {
  if (Complete()) return status;
  std::fprintf(stderr, "%s\n", kFailure);
  return status != 0 ? status : failureStatus;
}

}  // namespace melliflux

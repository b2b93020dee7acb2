#ifndef MELLIFLUX_BENCH_BENCHSUPPORT_H
#define MELLIFLUX_BENCH_BENCHSUPPORT_H

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "ForceFieldLennardJones.h"

namespace melliflux::bench {

// The Lennard-Jones cluster of n atoms in reduced units (epsilon = sigma = 1),
// read from a parameter file like every force field of a run.
inline std::unique_ptr<ForceFieldLennardJones> MakeLennardJones(int n) {
  char path[] = "/tmp/melliflux-bench-lj-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) std::abort();
  std::string text = std::to_string(n) + "\n";
  for (int i = 0; i < n; ++i) text += "1.0 1.0\n";
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
  ::close(fd);
  auto ff = std::make_unique<ForceFieldLennardJones>(path);
  std::remove(path);
  return ff;
}

}  // namespace melliflux::bench

#endif

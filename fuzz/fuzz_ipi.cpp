// The i-PI message reader: the input is everything a client replies to one
// evaluation of two atoms. Whatever it holds, the evaluation must end (no
// read past the input), and an accepted reply must carry finite values for
// exactly the atoms asked for.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "IpiProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace melliflux;
  std::size_t at = 0;
  const ipi::ReadFn read = [&](void* buffer, std::size_t n) {
    if (size - at < n) return false;
    std::memcpy(buffer, data + at, n);
    at += n;
    return true;
  };
  const ipi::WriteFn write = [](const void*, std::size_t) { return true; };
  const std::vector<double> positions = {0, 0, 0, 2.0, 0, 0};
  double energy = 0.0;
  std::vector<double> forces;
  std::string problem;
  if (ipi::Evaluate(read, write, 200.0, positions, energy, forces, problem)) {
    fuzz::RequireFinite(energy, "energy");
    if (forces.size() != positions.size()) __builtin_trap();
    for (const double f : forces) fuzz::RequireFinite(f, "force");
  } else if (problem.empty()) {
    __builtin_trap();
  }
  return 0;
}

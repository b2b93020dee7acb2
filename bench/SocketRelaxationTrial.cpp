// Not a timing benchmark of the kernels: relaxations of random LJ38 clusters
// per second through one energy path, for bench/socket_measure.py.
//   socket_trial builtin  LJFILE     COUNT   built-in Lennard-Jones
//   socket_trial socket   SOCKETFILE COUNT   i-PI clients (started beside it)
//   socket_trial external CMDFILE    COUNT   the external-program exchange
// Relaxations run in OMP_NUM_THREADS threads; the same seeded starts in
// every mode.

#include <omp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "ForceFieldExternalProgram.h"
#include "ForceFieldLennardJones.h"
#include "ForceFieldSocket.h"
#include "PotentialEnergySurface.h"

namespace {

constexpr int kAtoms = 38;

std::vector<std::vector<double>> Starts(int count) {
  std::mt19937 engine(38);
  std::uniform_real_distribution<double> box(-1.8, 1.8);
  std::vector<std::vector<double>> starts(count, std::vector<double>(3 * kAtoms));
  for (auto& x : starts) {
    for (double& v : x) v = box(engine);
  }
  return starts;
}

template <class Relax>
void Measure(const char* mode, int count, Relax relax) {
  std::vector<std::vector<double>> xs = Starts(count);
  std::vector<double> energies(count);
  const auto t0 = std::chrono::steady_clock::now();
#pragma omp parallel for schedule(dynamic)
  for (int i = 0; i < count; ++i) energies[i] = relax(xs[i], i);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  double best = energies[0];
  for (const double e : energies) best = std::min(best, e);
  std::printf("%-8s threads %d: %d relaxations in %.2f s = %.1f per second (lowest %.6f)\n", mode,
              omp_get_max_threads(), count, seconds, count / seconds, best);
}

}  // namespace

int main(int argc, char* argv[]) {
  using namespace melliflux;
  if (argc != 4) {
    std::fprintf(stderr, "usage: socket_trial builtin|socket|external FILE COUNT\n");
    return 2;
  }
  const std::string mode = argv[1];
  const int count = std::atoi(argv[3]);
  if (mode == "builtin") {
    const ForceFieldLennardJones ff(argv[2]);
    Measure("builtin", count, [&](std::vector<double>& x, int) {
      double e = 0.0;
      PotentialEnergySurface::LocalOptimization(x, ff, e);
      return e;
    });
  } else if (mode == "socket") {
    const ForceFieldSocket ff(argv[2], kAtoms);
    Measure("socket", count, [&](std::vector<double>& x, int) {
      double e = 0.0;
      PotentialEnergySurface::LocalOptimization(x, ff, e);
      return e;
    });
  } else if (mode == "external") {
    const ForceFieldExternalProgram ff(argv[2]);
    const std::vector<std::string> symbols(kAtoms, "Ar");
    Measure("external", count, [&](std::vector<double>& x, int i) {
      return ff.LocalOptimization(x, symbols, "trial-" + std::to_string(i));
    });
  }
  return 0;
}

// The hot path of rigidopt on TIP4P (H2O)20: one energy and gradient over
// all molecule pairs, the chain rule to the six pose values of every
// molecule included; one whole L-BFGS relaxation from a random
// arrangement; and the per-molecule energies that the funnel search's
// relocation move ranks the molecules by.

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "RMCluster.h"
#include "Relaxation.h"
#include "tinyfun.h"

namespace {

using melliflux::RMCluster;

constexpr int kWaters = 20;
constexpr double kEdge = 9.0;  // cube of the random arrangements (Angstrom)

const char* const kTip4p =
    "4\nTIP4P\n"
    "O    0.00000000  0.00000000  0.00000000\n"
    "H    0.75695033  0.00000000  0.58588228\n"
    "H   -0.75695033  0.00000000  0.58588228\n"
    "q    0.00000000  0.00000000  0.15000000\n"
    "TIP4P\n0.00 0.64852 3.15365\n0.52 0 0\n0.52 0 0\n-1.04 0 0\n";

std::string WriteTemp(const std::string& text) {
  char path[] = "/tmp/melliflux-bench-rigid-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    std::abort();
  }
  ::close(fd);
  return path;
}

RMCluster Water20() {
  const std::string molecule = WriteTemp(kTip4p);
  const std::string cluster = WriteTemp("1\n" + molecule + " " + std::to_string(kWaters) + "\n* " +
                                        std::to_string(kEdge) + "\n");
  RMCluster c;
  c.LoadRMCluster(cluster);
  std::remove(molecule.c_str());
  std::remove(cluster.c_str());
  return c;
}

// Pairs of sites on different molecules: what one evaluation visits.
double SitePairs(const RMCluster& c) {
  const double m = c.GetNRigidMolecules(), s = 4.0;
  return m * (m - 1) / 2 * s * s;
}

void BM_EnergyGradWater20(benchmark::State& state) {
  melliflux::rng.seed(20u);
  RMCluster c = Water20();
  c.LocalOptimization();
  const std::vector<double> x = c.GeteCoords();
  std::vector<double> g(x.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(c.EnergyGrad(x.data(), g.data()));
    benchmark::ClobberMemory();
  }
  const double pairs = SitePairs(c);
  state.counters["site_pairs"] = pairs;
  // Seconds per site pair, printed with its SI prefix ("2.4n" = 2.4 ns).
  state.counters["time_per_pair"] =
      benchmark::Counter(pairs * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EnergyGradWater20);

// Every molecule's sum of pair energies with all others, at a relaxed
// cluster: the same pair function as the energy, in plain loops over the
// sites of each pair of molecules.
void BM_MoleculeEnergiesWater20(benchmark::State& state) {
  melliflux::rng.seed(20u);
  RMCluster c = Water20();
  c.LocalOptimization();
  const std::vector<double> lab = c.LabPositions();
  for (auto _ : state) {
    benchmark::DoNotOptimize(c.MoleculeEnergies(lab));
    benchmark::ClobberMemory();
  }
  const double pairs = SitePairs(c);
  state.counters["time_per_pair"] =
      benchmark::Counter(pairs * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MoleculeEnergiesWater20);

// One relaxation from a random arrangement per iteration, through the
// suite's relaxation exactly as RMCluster::LocalOptimization calls it.
void BM_RelaxWater20(benchmark::State& state) {
  melliflux::rng.seed(2020u);
  RMCluster c = Water20();
  long evaluations = 0, relaxations = 0, bound = 0;
  double energySum = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    RMCluster::random(c, kEdge);
    std::vector<double> x = c.GeteCoords();
    state.ResumeTiming();
    const double e = melliflux::Relaxation::Relax(x, [&](const double* v, double* g) {
      ++evaluations;
      return c.EnergyGrad(v, g);
    });
    ++relaxations;
    // A start with sites nearly on top of each other (about one in a
    // thousand) can leave the minimizer stuck high on a wall; those ends are
    // counted apart so that they do not swamp the mean.
    if (e < 0.0) {
      energySum += e;
      ++bound;
    }
  }
  state.counters["evaluations"] =
      static_cast<double>(evaluations) / static_cast<double>(relaxations);
  state.counters["mean_energy"] = energySum / static_cast<double>(bound);
  state.counters["ends_above_0"] = static_cast<double>(relaxations - bound);
}
BENCHMARK(BM_RelaxWater20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

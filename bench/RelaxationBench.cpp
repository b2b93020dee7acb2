// One complete L-BFGS relaxation of a 38-atom Lennard-Jones cluster from a
// random box, the step that dominates every atomopt run.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "ForceField.h"
#include "ForceFieldLennardJones.h"
#include "PotentialEnergySurface.h"
#include "tinyfun.h"

namespace {

using melliflux::ForceField;
using melliflux::ForceFieldLennardJones;

constexpr int kAtoms = 38;
constexpr int kStarts = 4000;

// Counts the energy evaluations of the force field it wraps and the time
// spent inside them, so that the minimizer's own share can be told apart.
class CountingForceField : public ForceField {
 public:
  explicit CountingForceField(const ForceField& inner) : inner_(inner) {}
  double EnergyGrad(const std::vector<double>& x, std::vector<double>& g) const override {
    ++evaluations;
    const auto t0 = std::chrono::steady_clock::now();
    const double e = inner_.EnergyGrad(x, g);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return e;
  }
  int GetN() const override { return inner_.GetN(); }
  int GetDOF() const override { return inner_.GetDOF(); }

  mutable long evaluations = 0;
  mutable double seconds = 0.0;

 private:
  const ForceField& inner_;
};

std::unique_ptr<ForceFieldLennardJones> MakeLJ38() { return melliflux::bench::MakeLennardJones(kAtoms); }

// Random starts as the search draws them: every coordinate uniform in a box
// of side s around the origin. The seed is fixed, so every run relaxes the
// same starts.
std::vector<std::vector<double>> RandomStarts(double s) {
  melliflux::rng.seed(38u);
  std::vector<std::vector<double>> starts(kStarts);
  for (auto& x : starts) {
    for (int j = 0; j < 3 * kAtoms; ++j) x.push_back((melliflux::rand01() - 0.5) * s);
  }
  return starts;
}

double GradientNorm(const ForceField& ff, const std::vector<double>& x) {
  std::vector<double> g;
  ff.EnergyGrad(x, g);
  double s = 0.0;
  for (const double c : g) s += c * c;
  return std::sqrt(s);
}

// Argument: the box side in tenths (30 = 3.0, the amplitude of the shipped
// LJ38 example; 67 = 2 * 38^(1/3), a looser gas of about liquid density / 8).
// Counters per relaxation: energy evaluations, the share of relaxations that
// end unbound (energy not below 0) or away from a stationary point
// (|g| > 1e-3), the mean relaxed energy of the bound ones with its standard
// error, and the time spent in the force field (the rest is the minimizer's).
void BM_RelaxLJ38FromRandomBox(benchmark::State& state) {
  static const std::unique_ptr<ForceFieldLennardJones> lj = MakeLJ38();
  const CountingForceField counted(*lj);
  const std::vector<std::vector<double>> starts = RandomStarts(state.range(0) / 10.0);
  long relaxations = 0;
  long nonstationary = 0;
  double energySum = 0.0;
  double energySquares = 0.0;
  long bound = 0;
  long unbound = 0;
  for (auto _ : state) {
    std::vector<double> x = starts[relaxations % kStarts];
    double energy = 0.0;
    melliflux::PotentialEnergySurface::LocalOptimization(x, counted, energy);
    benchmark::DoNotOptimize(x.data());
    state.PauseTiming();
    if (GradientNorm(*lj, x) > 1e-3) ++nonstationary;
    state.ResumeTiming();
    ++relaxations;
    // A start whose atoms overlap can blow apart; such relaxations are
    // counted, and the mean is taken over the bound ones.
    if (!(energy < 0.0)) {
      ++unbound;
      continue;
    }
    energySum += energy;
    energySquares += energy * energy;
    ++bound;
  }
  using benchmark::Counter;
  const double n = static_cast<double>(bound);
  const double mean = energySum / n;
  const double variance = n > 1 ? (energySquares - n * mean * mean) / (n - 1) : 0.0;
  state.counters["evaluations"] = Counter(static_cast<double>(counted.evaluations), Counter::kAvgIterations);
  state.counters["energy"] = mean;
  state.counters["energy_stderr"] = std::sqrt(std::max(variance, 0.0) / n);
  state.counters["unbound"] = Counter(static_cast<double>(unbound), Counter::kAvgIterations);
  state.counters["nonstationary"] = Counter(static_cast<double>(nonstationary), Counter::kAvgIterations);
  state.counters["forcefield_ms"] = Counter(1e3 * counted.seconds, Counter::kAvgIterations);
}

BENCHMARK(BM_RelaxLJ38FromRandomBox)
    ->Arg(30)
    ->Arg(67)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kStarts);

// Whole relaxations per second on one core, over the 4000 starts of the
// example's box in turn.
void BM_LJ38RelaxationsPerSecond(benchmark::State& state) {
  static const std::unique_ptr<ForceFieldLennardJones> lj = MakeLJ38();
  const std::vector<std::vector<double>> starts = RandomStarts(3.0);
  long relaxations = 0;
  for (auto _ : state) {
    std::vector<double> x = starts[relaxations % kStarts];
    double energy = 0.0;
    melliflux::PotentialEnergySurface::LocalOptimization(x, *lj, energy);
    benchmark::DoNotOptimize(energy);
    ++relaxations;
  }
  state.counters["relaxations"] = benchmark::Counter(static_cast<double>(relaxations), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_LJ38RelaxationsPerSecond)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();

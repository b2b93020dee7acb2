// One complete L-BFGS relaxation of a 38-atom Lennard-Jones cluster from a
// random box, the step that dominates every atomopt run.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ForceField.h"
#include "ForceFieldLennardJones.h"
#include "PotentialEnergySurface.h"
#include "tinyfun.h"

namespace {

using melliflux::ForceField;
using melliflux::ForceFieldLennardJones;

constexpr int kAtoms = 38;
constexpr int kStarts = 64;

// Counts the energy evaluations of the force field it wraps.
class CountingForceField : public ForceField {
 public:
  explicit CountingForceField(const ForceField& inner) : inner_(inner) {}
  double EnergyGrad(const std::vector<double>& x, std::vector<double>& g) const override {
    ++evaluations;
    return inner_.EnergyGrad(x, g);
  }
  int GetN() const override { return inner_.GetN(); }
  int GetDOF() const override { return inner_.GetDOF(); }

  mutable long evaluations = 0;

 private:
  const ForceField& inner_;
};

// LJ38 in reduced units (epsilon = sigma = 1), read from a parameter file
// like every force field of a run.
std::unique_ptr<ForceFieldLennardJones> MakeLJ38() {
  char path[] = "/tmp/melliflux-bench-lj38-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) std::abort();
  std::string text = std::to_string(kAtoms) + "\n";
  for (int i = 0; i < kAtoms; ++i) text += "1.0 1.0\n";
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
  ::close(fd);
  auto ff = std::make_unique<ForceFieldLennardJones>(path);
  std::remove(path);
  return ff;
}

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

// Argument: the box side in tenths (30 = 3.0, the amplitude of the shipped
// LJ38 example; 67 = 2 * 38^(1/3), a looser gas of about liquid density / 8).
void BM_RelaxLJ38FromRandomBox(benchmark::State& state) {
  static const std::unique_ptr<ForceFieldLennardJones> lj = MakeLJ38();
  const CountingForceField counted(*lj);
  const std::vector<std::vector<double>> starts = RandomStarts(state.range(0) / 10.0);
  long relaxations = 0;
  double energySum = 0.0;
  for (auto _ : state) {
    std::vector<double> x = starts[relaxations % kStarts];
    double energy = 0.0;
    melliflux::PotentialEnergySurface::LocalOptimization(x, counted, energy);
    benchmark::DoNotOptimize(x.data());
    energySum += energy;
    ++relaxations;
  }
  state.counters["evaluations"] =
      benchmark::Counter(static_cast<double>(counted.evaluations), benchmark::Counter::kAvgIterations);
  state.counters["energy"] = benchmark::Counter(energySum, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_RelaxLJ38FromRandomBox)
    ->Arg(30)
    ->Arg(67)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();

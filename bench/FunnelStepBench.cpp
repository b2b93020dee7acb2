// One step of atomopt's funnel search on LJ75: a move of a few atoms of a
// relaxed structure and the relaxation that follows, the step every nectar
// takes each generation. The move alone is timed too, to show it is small
// beside the relaxation.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "AtomCluster.h"
#include "BenchSupport.h"
#include "ClusterMoves.h"
#include "ForceFieldLennardJones.h"
#include "FunnelSearchOptimizer.h"
#include "tinyfun.h"

namespace {

using melliflux::AtomCluster;
using melliflux::ClusterMoves;
using melliflux::ForceFieldLennardJones;
using melliflux::bench::MakeLennardJones;
using Cluster = AtomCluster<ForceFieldLennardJones>;
using Funnel = melliflux::FunnelSearchOptimizer<Cluster>;

constexpr int kAtoms = 75;

// Sixteen relaxed LJ75 structures from random starts (fixed seed), the kind
// of structure a walk moves from.
const std::vector<Cluster>& Relaxed(const ForceFieldLennardJones& lj) {
  static const std::vector<Cluster> relaxed = [&lj] {
    melliflux::rng.seed(75u);
    std::vector<Cluster> v;
    for (int k = 0; k < 16; ++k) {
      Cluster c(kAtoms);
      c.forcefield = &lj;
      Cluster::rand(c, 5.6);
      Cluster::loopt(c);
      v.push_back(c);
    }
    return v;
  }();
  return relaxed;
}

// Argument 1: with the compaction phase (the search's relaxation); 0: the
// plain relaxation alone.
void BM_FunnelStepLJ75(benchmark::State& state) {
  static const std::unique_ptr<ForceFieldLennardJones> lj = MakeLennardJones(kAtoms);
  const std::vector<Cluster>& starts = Relaxed(*lj);
  const double d = ClusterMoves::NeighbourDistance(starts[0].coordinates);
  const double weight = state.range(0) != 0 ? Funnel::CompactionWeight(starts[0], d) : 0.0;
  long steps = 0;
  double gained = 0.0;
  for (auto _ : state) {
    Cluster c = starts[steps % starts.size()];
    Funnel::Move(c, d);
    Cluster::CompactThenRelax(c, weight);
    benchmark::DoNotOptimize(c.energy);
    gained += c.energy < starts[steps % starts.size()].energy - 1e-5 ? 1.0 : 0.0;
    ++steps;
  }
  state.counters["improved"] = benchmark::Counter(gained, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FunnelStepLJ75)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FunnelMoveLJ75(benchmark::State& state) {
  static const std::unique_ptr<ForceFieldLennardJones> lj = MakeLennardJones(kAtoms);
  const std::vector<Cluster>& starts = Relaxed(*lj);
  const double d = ClusterMoves::NeighbourDistance(starts[0].coordinates);
  long steps = 0;
  for (auto _ : state) {
    Cluster c = starts[steps++ % starts.size()];
    Funnel::Move(c, d);
    benchmark::DoNotOptimize(c.coordinates.data());
  }
}
BENCHMARK(BM_FunnelMoveLJ75)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

#ifndef MELLIFLUX_ATOMOPT_FUNNELSEARCHOPTIMIZER_H
#define MELLIFLUX_ATOMOPT_FUNNELSEARCHOPTIMIZER_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "ArtificialBeeColonyOptimizer.h"
#include "ClusterMoves.h"
#include "FunnelWalk.h"

namespace melliflux {

// The funnel search (atomopt --funnel): the bee colony's population,
// parallel relaxations, archive and reports, with candidates made near a
// minimum instead of by blending coordinates. Every nectar walks downhill on
// its own from minimum to minimum (monotonic basin hopping): its employed bee
// moves a few atoms, relaxes, and the nectar takes the result when it is
// lower. Putting a surface atom inside makes the core rearrange, which is
// how a walk leaves the icosahedral structures for a decahedral or
// close-packed funnel; the surface moves then finish the surface. A nectar
// that has not improved for a while starts afresh as a scout (the walk
// itself, shared with rigidopt, is FunnelWalk; here are its moves). On an analytic
// force field every relaxation runs in two phases: first with a weak pull of
// all atoms towards each other, which widens the catchment of compact
// structures, then on the energy alone.
template <class Cluster>
class FunnelSearchOptimizer : public ArtificialBeeColonyOptimizer<Cluster> {
  using Base = ArtificialBeeColonyOptimizer<Cluster>;

 public:
  static constexpr double Pinterior = 0.4;  // moves that put a surface atom inside
  static constexpr double Psurface = 0.3;   // moves that relocate surface atoms; the rest displace
  static constexpr double SurfaceShare = 0.04;  // most atoms one relocation moves, share of N
  static constexpr double InteriorRadius = 0.5;  // where inside, in neighbour distances
  static constexpr double Step = 0.4;  // displacement along each axis, in neighbour distances
  // Pull of the first relaxation phase per unit of distance between two
  // atoms, in bond energies per neighbour distance.
  static constexpr double Compaction = 0.2;

  // atomopt's part of the walk: its moves, its two-phase relaxation and its
  // fresh starts.
  struct Rules {
    static constexpr int kMinPatience = 30;
    static void Move(Cluster& c, const FunnelWalkState& s, const std::vector<Cluster>&, int) {
      FunnelSearchOptimizer::Move(c, s.distance);
    }
    // Relaxed to the end always: the compaction's first phase leaves no
    // energy to judge the structure by before the second.
    static bool Relax(Cluster& c, const FunnelWalkState& s,
                      double = std::numeric_limits<double>::infinity()) {
      Cluster::CompactThenRelax(c, s.weight);
      return true;
    }
    static void Restart(Cluster& c, double amplitude, const FunnelWalkState& s);
    static bool Failed(const Cluster& c) { return c.energy == kFailureEnergy; }
  };
  using Walk = FunnelWalk<Cluster, Rules>;

  int Optimization(const ABCparam& param, const Cluster& seed, Cluster& globalMinimum,
                   std::vector<Cluster>& localMinima);

  static int Patience(const ABCparam& param) { return Walk::Patience(param); }

  // Moves the atoms of c (without relaxing it), d being the neighbour distance.
  static void Move(Cluster& c, double d);

  // The pull of the first relaxation phase for relaxed structures like c,
  // whose neighbour distance is d: Compaction bond energies (c's binding
  // energy per pair of neighbours) per neighbour distance; none for a
  // structure that is not bound.
  static double CompactionWeight(const Cluster& c, double d);

  // The walk, whose state a continued run sets back.
  Walk walk;

 private:
  using Base::archive;
  using Base::population;

  // The scales of the best relaxed structure of the first population: its
  // neighbour distance (the length of every move) and the compaction weight.
  void StartWalk();
  // The walks' state after generationsDone generations, for the checkpoint.
  void Publish(int generationsDone, const Cluster& globalMinimum, bool final) const {
    const FunnelWalkState& s = walk.State();
    Base::PublishCheckpoint("funnel", generationsDone, 0, globalMinimum.energy, globalMinimum,
                            s.lastGain, s.distance, s.weight, final);
  }
};

template <class Cluster>
void FunnelSearchOptimizer<Cluster>::Move(Cluster& c, double d) {
  const int natoms = static_cast<int>(c.coordinates.size() / 3);
  const double u = rand01();
  if (u < Pinterior) {
    ClusterMoves::MoveSurfaceAtomInside(c.coordinates, d, InteriorRadius * d);
  } else if (u < Pinterior + Psurface) {
    const int most = std::max(1, static_cast<int>(std::lround(SurfaceShare * natoms)));
    ClusterMoves::RelocateSurfaceAtoms(c.coordinates, 1 + static_cast<int>(rand01() * most), d);
  } else {
    ClusterMoves::DisplaceAtoms(c.coordinates, natoms, Step * d);
  }
}

template <class Cluster>
void FunnelSearchOptimizer<Cluster>::StartWalk() {
  const Cluster& best = *std::min_element(
      population.begin(), population.end(),
      [](const Cluster& a, const Cluster& b) { return a.energy < b.energy; });
  const double d = ClusterMoves::NeighbourDistance(best.coordinates);
  walk.Start(population, d, CompactionWeight(best, d));
}

template <class Cluster>
double FunnelSearchOptimizer<Cluster>::CompactionWeight(const Cluster& c, double d) {
  if (!(d > 0.0) || !(c.energy < 0.0)) return 0.0;
  long bonds = 0;
  for (const int k : ClusterMoves::Coordination(c.coordinates, ClusterMoves::kBond * d)) bonds += k;
  bonds /= 2;
  return bonds > 0 ? Compaction * (-c.energy / static_cast<double>(bonds)) / d : 0.0;
}

template <class Cluster>
void FunnelSearchOptimizer<Cluster>::Rules::Restart(Cluster& c, double amplitude,
                                                     const FunnelWalkState& s) {
  for (int attempt = 0; attempt < Base::Nretry; ++attempt) {
    Cluster::rand(c, amplitude);
    Relax(c, s);
    if (c.energy != kFailureEnergy) break;
  }
}

template <class Cluster>
int FunnelSearchOptimizer<Cluster>::Optimization(const ABCparam& param, const Cluster& seed,
                                                 Cluster& globalMinimum,
                                                 std::vector<Cluster>& localMinima) {
  const bool fresh = Base::resume == nullptr || Base::ResumesFirstPopulation();
  if (fresh) {
    Base::FirstPopulation(param, seed, "funnel");
    // A walk cannot leave a failed start (atoms on top of each other stay
    // so under small moves): such a nectar starts afresh at once.
    BeeColony::CountInParallel(static_cast<int>(population.size()), [&](int i) {
      Base::RetryFailure(population[static_cast<std::size_t>(i)], param.amplitude);
      return false;
    });
    StartWalk();
    archive.clear();
  }

  BeeColony::PrintRule();
  std::printf(" * Population: %d; Maximal cycles: %d\n", param.populationSize,
              param.maximalGeneration);
  std::printf(" * Funnel search: every nectar walks downhill from minimum to minimum.\n");
  std::printf(" * EM = Employed Bee; a few atoms moved: a surface atom into the interior,\n");
  std::printf("        surface atoms to vacant surface sites, or all atoms a little.\n");
  std::printf(" * OL = Onlooker Bee; none: every nectar walks on its own.\n");
  std::printf(" * SC = Scout Bee; fresh start after %d generations without improvement.\n",
              Patience(param));
  BeeColony::PrintColumnTitles();

  int first = 0;
  if (fresh) {
    globalMinimum = population[0];
    globalMinimum.energy = CappedEnergy(Cluster::spenergy(globalMinimum));
    // Written at once: a run stopped from here on continues with the
    // relaxed first population.
    Publish(0, globalMinimum, true);
  } else {
    std::vector<int> lastGain;
    double bestEnergy = 0.0;
    int stagnation = 0;
    Base::RestoreCheckpoint(*Base::resume, globalMinimum, bestEnergy, stagnation, lastGain);
    walk.SetState(Base::resume->walk);
    first = Base::resume->header.generation;
  }
  bool bestChanged = true;
  for (int g = first; g < param.maximalGeneration; ++g) {
    const typename Walk::Counts counts = walk.Generation(population, param, g);
    Base::EndGeneration(g, counts.byEM, 0, counts.bySC, param.savedMinima, globalMinimum,
                        bestChanged);
    Publish(g + 1, globalMinimum, g + 1 == param.maximalGeneration);
  }
  localMinima = archive;
  BeeColony::PrintRule();
  return 0;
}

}  // namespace melliflux

#endif

#ifndef MELLIFLUX_ATOMOPT_FUNNELSEARCHOPTIMIZER_H
#define MELLIFLUX_ATOMOPT_FUNNELSEARCHOPTIMIZER_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "ABCparam.h"
#include "AtomCluster.h"
#include "AtomSearch.h"
#include "BeeColony.h"
#include "ClusterMoves.h"
#include "FunnelWalk.h"
#include "SearchLoop.h"

namespace melliflux {

// The funnel search (atomopt --funnel): atomopt's part of the funnel walk
// (FunnelWalk), which the search loop runs with the bee colony's
// population, parallel relaxations, archive and reports. Every nectar walks
// downhill on its own from minimum to minimum (monotonic basin hopping): its
// employed bee moves a few atoms, relaxes, and the nectar takes the result
// when it is lower. Putting a surface atom inside makes the core rearrange,
// which is how a walk leaves the icosahedral structures for a decahedral or
// close-packed funnel; the surface moves then finish the surface. A nectar
// that has not improved for a while starts afresh as a scout. On an
// analytic force field every relaxation runs in two phases: first with a
// weak pull of all atoms towards each other, which widens the catchment of
// compact structures, then on the energy alone.
template <class Cluster>
struct FunnelSearchOptimizer {
  static constexpr double Pinterior = 0.4;  // moves that put a surface atom inside
  static constexpr double Psurface = 0.3;   // moves that relocate surface atoms; the rest displace
  static constexpr double SurfaceShare = 0.04;  // most atoms one relocation moves, share of N
  static constexpr double InteriorRadius = 0.5;  // where inside, in neighbour distances
  static constexpr double Step = 0.4;  // displacement along each axis, in neighbour distances
  // Pull of the first relaxation phase per unit of distance between two
  // atoms, in bond energies per neighbour distance.
  static constexpr double Compaction = 0.2;
  static constexpr int kMinPatience = 30;

  using Walk = FunnelWalk<Cluster, FunnelSearchOptimizer>;
  // The whole search: atomopt's part on the loop with the walk.
  using Search = SearchLoop<AtomSearch<Cluster>, Walk>;

  static int Patience(const ABCparam& param) { return Walk::Patience(param); }

  // Moves the atoms of c (without relaxing it), d being the neighbour distance.
  static void Move(Cluster& c, double d);

  // The pull of the first relaxation phase for relaxed structures like c,
  // whose neighbour distance is d: Compaction bond energies (c's binding
  // energy per pair of neighbours) per neighbour distance; none for a
  // structure that is not bound.
  static double CompactionWeight(const Cluster& c, double d);

  // The walk's rules.
  static void Move(Cluster& c, const FunnelWalkState& s, const std::vector<Cluster>&, int) {
    Move(c, s.distance);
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
  // A walk cannot leave a failed start (atoms on top of each other stay
  // so under small moves): such a nectar starts afresh at once.
  static void Renew(std::vector<Cluster>& population, const Cluster&, const ABCparam& param) {
    BeeColony::CountInParallel(static_cast<int>(population.size()), [&](int i) {
      AtomSearch<Cluster>::RetryFailure(population[static_cast<std::size_t>(i)], param.amplitude);
      return false;
    });
  }
  // The scales of the best relaxed structure of the first population: its
  // neighbour distance (the length of every move) and the compaction
  // weight; the walk goes downhill only.
  static FunnelWalkState Scales(const Cluster& best) {
    FunnelWalkState s;
    s.distance = ClusterMoves::NeighbourDistance(best.coordinates);
    s.weight = CompactionWeight(best, s.distance);
    return s;
  }
  static void PrintHeaderLines(int patience) {
    std::printf(" * Funnel search: every nectar walks downhill from minimum to minimum.\n");
    std::printf(" * EM = Employed Bee; a few atoms moved: a surface atom into the interior,\n");
    std::printf("        surface atoms to vacant surface sites, or all atoms a little.\n");
    std::printf(" * OL = Onlooker Bee; none: every nectar walks on its own.\n");
    std::printf(" * SC = Scout Bee; fresh start after %d generations without improvement.\n",
                patience);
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
double FunnelSearchOptimizer<Cluster>::CompactionWeight(const Cluster& c, double d) {
  if (!(d > 0.0) || !(c.energy < 0.0)) return 0.0;
  long bonds = 0;
  for (const int k : ClusterMoves::Coordination(c.coordinates, ClusterMoves::kBond * d)) bonds += k;
  bonds /= 2;
  return bonds > 0 ? Compaction * (-c.energy / static_cast<double>(bonds)) / d : 0.0;
}

template <class Cluster>
void FunnelSearchOptimizer<Cluster>::Restart(Cluster& c, double amplitude,
                                             const FunnelWalkState& s) {
  for (int attempt = 0; attempt < AtomSearch<Cluster>::Nretry; ++attempt) {
    Cluster::rand(c, amplitude);
    Relax(c, s);
    if (c.energy != kFailureEnergy) break;
  }
}

}  // namespace melliflux

#endif

#ifndef MELLIFLUX_RIGIDOPT_FUNNELSEARCHOPTIMIZER_H
#define MELLIFLUX_RIGIDOPT_FUNNELSEARCHOPTIMIZER_H

#include <limits>
#include <vector>

#include "ABCparam.h"
#include "FunnelWalk.h"
#include "RMCluster.h"
#include "RigidSearch.h"
#include "SearchLoop.h"

namespace melliflux {

// The funnel search of rigidopt (rigidopt --funnel): rigidopt's part of
// the funnel walk (FunnelWalk), which the search loop runs with the bee
// colony's population, parallel relaxations, archive and reports. Every
// nectar walks on its own from minimum to minimum, downhill and, at a
// temperature, now and then uphill: the minima of a hydrogen-bond network
// differ by a few kJ/mol, and a strictly downhill walk stops in the first of
// them. The moves are rigidopt's own (RigidMoves): mostly all molecules
// displaced and turned at once, or a loop of hydrogen bonds reversed;
// besides, half of another nectar spliced in, the least-bound molecules to
// the best vacant places on the surface with fresh orientations, or a few
// molecules turned in place.
struct FunnelSearchOptimizer {
  static constexpr double Psplice = 0.1;     // moves that splice in half of another nectar
  static constexpr double Prelocate = 0.1;   // moves that relocate the least-bound molecules
  static constexpr double Pturn = 0.1;       // moves that turn molecules
  static constexpr double Ploop = 0.3;       // moves that reverse a hydrogen-bond loop
                                             // (the rest shake)
  static constexpr double RelocateShare = 0.1;  // most molecules one relocation moves, share of N
  static constexpr int RelocateTries = 30;      // candidate places per relocated molecule
  static constexpr int TurnMost = 3;            // most molecules one turn move turns
  // The shake: a water cluster's minimum holds every molecule within about a
  // third of a neighbour distance and a radian of its place, so a smaller
  // shake relaxes back into the same minimum nearly always.
  static constexpr double Step = 0.3;  // displacement per axis, in neighbour distances
  static constexpr double MaxAngle = 2.2;  // largest turn of a molecule (radian)
  // The temperature of the walk, in bond energies (the binding energy of
  // the best first cluster per pair of neighbouring molecules): for water
  // about 2.5 kJ/mol, so that the walk crosses between the networks of one
  // framework, a few kJ/mol apart.
  static constexpr double Temperature = 0.1;
  // A hydrogen-bond network settles over many turns of single molecules:
  // a walk needs that long before it is judged stuck.
  static constexpr int kMinPatience = 400;

  using Walk = FunnelWalk<RMCluster, FunnelSearchOptimizer>;
  // The whole search: rigidopt's part on the loop with the walk.
  using Search = SearchLoop<RigidSearch, Walk>;

  // The walk's rules.
  static void Move(RMCluster& c, const FunnelWalkState& s, const std::vector<RMCluster>& snap,
                   int i);
  static bool Relax(RMCluster& c, const FunnelWalkState&,
                    double ceiling = std::numeric_limits<double>::infinity()) {
    return c.RelaxUnlessAbove(ceiling);
  }
  static void Restart(RMCluster& c, double amplitude, const FunnelWalkState& s);
  static bool Failed(const RMCluster& c) { return RigidSearch::IsBroken(c); }
  // The walk starts from sound clusters only: a broken one (molecules on
  // top of each other) could hold an energy far below every real minimum.
  static void Renew(std::vector<RMCluster>& population, const RMCluster& seed,
                    const ABCparam& param) {
    RigidSearch::Repair(population, seed, param.amplitude);
  }
  // The scales of the best relaxed cluster of the first population: its
  // neighbour distance and the walk's temperature.
  static FunnelWalkState Scales(const RMCluster& best);
  static void PrintHeaderLines(int patience);

  // The walk's temperature for relaxed clusters like c, whose neighbour
  // distance is d: Temperature bond energies; none for a cluster that is
  // not bound.
  static double WalkTemperature(const RMCluster& c, double d);
};

}  // namespace melliflux

#endif

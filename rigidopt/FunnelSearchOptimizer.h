#ifndef MELLIFLUX_RIGIDOPT_FUNNELSEARCHOPTIMIZER_H
#define MELLIFLUX_RIGIDOPT_FUNNELSEARCHOPTIMIZER_H

#include <vector>

#include "ABCparam.h"
#include "ArtificialBeeColonyOptimizer.h"
#include "FunnelWalk.h"
#include "RMCluster.h"

namespace melliflux {

// The funnel search of rigidopt (rigidopt --funnel): the bee colony's
// population, parallel relaxations, archive and reports, with every nectar
// walking downhill on its own from minimum to minimum (FunnelWalk). The
// moves are rigidopt's own (RigidMoves): the least-bound molecules to the
// best vacant places on the surface with fresh orientations, a few
// molecules turned in place, or all molecules displaced and turned a little.
class FunnelSearchOptimizer : public ArtificialBeeColonyOptimizer {
 public:
  // rigidopt's part of the walk.
  struct Rules {
    static void Move(RMCluster& c, const FunnelWalkState& s, const std::vector<RMCluster>& snap,
                     int i);
    static void Relax(RMCluster& c, const FunnelWalkState& s);
    static void Restart(RMCluster& c, double amplitude, const FunnelWalkState& s);
    static bool Failed(const RMCluster& c) { return IsBroken(c); }
  };
  using Walk = FunnelWalk<RMCluster, Rules>;

  int Optimization(const ABCparam& param, const RMCluster& initial, RMCluster& best,
                   std::vector<RMCluster>& localMinima);

  // The pull of the first relaxation phase for relaxed clusters like c,
  // whose neighbour distance is d: a share of c's binding energy per pair of
  // neighbours, per neighbour distance; none for a cluster that is not bound.
  static double CompactionWeight(const RMCluster& c, double d);

  // The walk, whose state a continued run sets back.
  Walk walk;

 private:
  // The scales of the best relaxed cluster of the first population.
  void StartWalk();
};

}  // namespace melliflux

#endif

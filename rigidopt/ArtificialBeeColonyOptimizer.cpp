/*
 * Builds the bee colony's candidates for rigid-molecule clusters and decides when the best one is
 * replaced. Employed and Onlooker return trials that are not yet relaxed, leaving that to the
 * separate Relax step, whereas Scout relaxes its cluster itself.
 */
#include "ArtificialBeeColonyOptimizer.h"

#include <cstdio>

namespace melliflux {

RMCluster ArtificialBeeColonyOptimizer::Employed(const std::vector<RMCluster>& s, int p1, int p2,
                                                 int p3) {
  RMCluster trial;
  RMCluster::cross3p(s[p1], s[p2], s[p3], s[p1].GetEnergy(), s[p2].GetEnergy(), s[p3].GetEnergy(),
                     trial);
  return trial;
}

// The unnamed index is part of the call but plays no role in this move.
RMCluster ArtificialBeeColonyOptimizer::Onlooker(const std::vector<RMCluster>& s, int, int a,
                                                 int b, int c, int d, const RMCluster& base,
                                                 double F) {
  RMCluster trial;
  RMCluster::cross5p(s[a], s[b], s[c], s[d], base, F, trial);
  return trial;
}

void ArtificialBeeColonyOptimizer::Scout(RMCluster& c, double amplitude) {
  RMCluster::random(c, amplitude);
  c.LocalOptimization();
}

bool ArtificialBeeColonyOptimizer::ReplacesBest(const RMCluster& best, const RMCluster& lowest) {
  // A broken best may have a very low energy, so comparing energies alone could keep it forever.
  return lowest < best || (RigidSearch::IsBroken(best) && !RigidSearch::IsBroken(lowest));
}

void ArtificialBeeColonyOptimizer::PrintHeaderLines(const ABCparam& param) {
  std::printf(" * SC = Scout Bee; Random nectar; Limit = %d\n", param.scoutLimit);
}

}  // namespace melliflux

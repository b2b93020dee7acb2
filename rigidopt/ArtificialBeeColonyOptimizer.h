#ifndef MELLIFLUX_RIGIDOPT_ARTIFICIALBEECOLONYOPTIMIZER_H
#define MELLIFLUX_RIGIDOPT_ARTIFICIALBEECOLONYOPTIMIZER_H

#include <vector>

#include "ABCparam.h"
#include "ColonySteps.h"
#include "RMCluster.h"
#include "RigidSearch.h"
#include "SearchLoop.h"

namespace melliflux {

// rigidopt's artificial bee colony: its part of the colony's steps
// (ColonySteps), which the search loop runs. New candidates come from
// cross3p (employed bees), cross5p (onlookers) and random poses (scouts);
// every one is relaxed before it is compared, and the nectars that the
// generation left broken are repaired from the best cluster.
struct ArtificialBeeColonyOptimizer {
  static constexpr double Pabcbest2 = 0.5;  // share of ABC/best/2 moves among onlookers
  static constexpr int Nplayers = 5;        // tournament size of the onlookers
  static constexpr double Pexchange = 0.0;  // no exchange phase
  static constexpr int Nexchange = 0;

  static RMCluster Employed(const std::vector<RMCluster>& s, int p1, int p2, int p3);
  static RMCluster Onlooker(const std::vector<RMCluster>& s, int w, int a, int b, int c, int d,
                            const RMCluster& base, double F);
  static void Relax(RMCluster& trial, const ABCparam&) { trial.LocalOptimization(); }
  static void Scout(RMCluster& c, double amplitude);
  static void Repair(std::vector<RMCluster>& population, const RMCluster& best,
                     const ABCparam& param) {
    RigidSearch::Repair(population, best, param.amplitude);
  }
  // A broken start (molecules on top of each other) is no best to keep:
  // the first repaired generation replaces it whatever its energy.
  static bool ReplacesBest(const RMCluster& best, const RMCluster& lowest);
  static void PrintHeaderLines(const ABCparam& param);

  using Steps = ColonySteps<RMCluster, ArtificialBeeColonyOptimizer>;
  // The whole search: rigidopt's part on the loop with these steps.
  using Search = SearchLoop<RigidSearch, Steps>;
};

}  // namespace melliflux

#endif

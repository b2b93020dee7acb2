#ifndef MELLIFLUX_ATOMOPT_ARTIFICIALBEECOLONYOPTIMIZER_H
#define MELLIFLUX_ATOMOPT_ARTIFICIALBEECOLONYOPTIMIZER_H

#include <cstdio>
#include <vector>

#include "ABCparam.h"
#include "AtomCluster.h"
#include "AtomSearch.h"
#include "BeeColony.h"
#include "ColonySteps.h"
#include "SearchLoop.h"

namespace melliflux {

// atomopt's artificial bee colony: its part of the colony's steps
// (ColonySteps), which the search loop runs. Employed bees blend three
// nectars (cross3p), onlookers five around the best or their own nectar
// (cross5p), and now and then the exchange phase swaps unlike atoms in the
// first nectars; a failed trial gets fresh random structures, and so does a
// scout. Every trial is relaxed before it is compared.
template <class Cluster>
struct ArtificialBeeColonyOptimizer {
  static constexpr double Pabcbest2 = 0.5;  // share of ABC/best/2 moves among onlookers
  static constexpr int Nplayers = 5;        // tournament size of the onlookers
  static constexpr double Pexchange = 0.1;  // chance of the exchange phase per generation
  static constexpr int Nexchange = 5;       // nectars the exchange phase treats

  // nectar 0 lends the symbols and the force field; nectar i is only the bar to beat
  static Cluster Employed(const std::vector<Cluster>& s, int p1, int p2, int p3) {
    Cluster trial = s[0];
    Cluster::cross3p(s[p1], s[p2], s[p3], trial, s[p1].energy, s[p2].energy, s[p3].energy);
    return trial;
  }
  static Cluster Onlooker(const std::vector<Cluster>& s, int w, int a, int b, int c, int d,
                          const Cluster& base, double F) {
    Cluster trial = s[w];
    Cluster::cross5p(s[a], s[b], s[c], s[d], base, trial, F);
    return trial;
  }
  static Cluster Exchange(const Cluster& c) { return Cluster::ExchangeUnlike(c); }
  static void Relax(Cluster& trial, const ABCparam& param) {
    Cluster::loopt(trial);
    AtomSearch<Cluster>::RetryFailure(trial, param.amplitude);
  }
  static void Scout(Cluster& c, double amplitude) {
    for (int attempt = 0; attempt < AtomSearch<Cluster>::Nretry; ++attempt) {
      Cluster::rand(c, amplitude);
      Cluster::loopt(c);
      if (c.energy != kFailureEnergy) break;
    }
  }
  // A failed structure carries the failure energy, which any other beats.
  static void Repair(std::vector<Cluster>&, const Cluster&, const ABCparam&) {}
  static bool ReplacesBest(const Cluster& best, const Cluster& lowest) {
    return BeeColony::LowerThanBest(best, lowest);
  }
  static void PrintHeaderLines(const ABCparam& param) {
    std::printf("        With %3.1f using exchange operator.\n", Pexchange);
    std::printf(" * SC = Scout Bee; Rand/FCC/Icosa/Hollow nectar; Limit = %d\n", param.scoutLimit);
  }

  using Steps = ColonySteps<Cluster, ArtificialBeeColonyOptimizer>;
  // The whole search: atomopt's part on the loop with these steps.
  using Search = SearchLoop<AtomSearch<Cluster>, Steps>;
};

}  // namespace melliflux

#endif

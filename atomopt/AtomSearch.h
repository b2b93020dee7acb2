#ifndef MELLIFLUX_ATOMOPT_ATOMSEARCH_H
#define MELLIFLUX_ATOMOPT_ATOMSEARCH_H

#include <string>

#include "AtomCluster.h"
#include "ColonyCheckpoint.h"
#include "RunFrame.h"
#include "tinyfun.h"

namespace melliflux {

// What atomopt brings to each of its searches (SearchLoop): how it makes
// and relaxes nectars, takes its first best, saves the best so far and
// keeps a cluster in its checkpoint. Its calculations may run for hours on
// an outside program, so the checkpoint follows the first population nectar
// by nectar.
template <class C>
struct AtomSearch {
  using Cluster = C;
  using Record = ColonyCheckpoint<Cluster>;
  static constexpr bool kKeepsFirstPopulation = true;
  // Fresh random structures tried after a failed one.
  static constexpr int Nretry = 20;

  // The atoms and force field the checkpoint names.
  ColonyHeader fit;

  // Half of the nectars are random, the others mapped from the one before.
  static void NextNectar(Cluster& nectar, const Cluster& previous, double amplitude) {
    nectar = previous;
    if (rand01() > 0.5) {
      Cluster::rand(nectar, amplitude);
    } else {
      Cluster::PopulationMap(previous, nectar, amplitude);
    }
  }
  static void Relax(Cluster& c) { Cluster::loopt(c); }
  // While c carries the failure energy, up to Nretry fresh random structures.
  static void RetryFailure(Cluster& c, double amplitude) {
    for (int attempt = 0; attempt < Nretry && c.energy == kFailureEnergy; ++attempt) {
      Cluster::rand(c, amplitude);
      Cluster::loopt(c);
    }
  }
  // The relaxed seed's energy once more, capped like every nectar's: a NaN
  // here would compare lower than nothing and hold the place for the whole
  // run.
  static void FirstBest(Cluster& best) { best.energy = CappedEnergy(Cluster::spenergy(best)); }
  static void Save(const Cluster& best) { best.Save(tmpfn + "-OPT"); }
  static void Take(Cluster& kept, const Cluster& c) { kept = c; }
  static void Give(const Cluster& kept, Cluster& c) { c = kept; }
};

}  // namespace melliflux

#endif

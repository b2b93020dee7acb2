#ifndef MELLIFLUX_RIGIDOPT_RIGIDSEARCH_H
#define MELLIFLUX_RIGIDOPT_RIGIDSEARCH_H

#include <vector>

#include "Checkpoint.h"
#include "RMCluster.h"
#include "RigidCheckpoint.h"

namespace melliflux {

// What rigidopt brings to each of its searches (SearchLoop): nectars are
// the seed's molecules in random poses, relaxed; the checkpoint keeps every
// cluster as its energy and poses, and takes the first population once it
// is relaxed. A cluster whose molecules sit on top of each other is broken;
// the program repairs such nectars with fresh random poses.
struct RigidSearch {
  using Cluster = RMCluster;
  using Record = RigidCheckpoint;
  static constexpr bool kKeepsFirstPopulation = false;
  // Random poses a broken nectar may try before the run gives up: a template
  // whose every arrangement is broken would otherwise repeat for ever.
  static constexpr int Nrepair = 1000;

  RigidSearch() = default;
  // The search of clusters like seed: their head in the checkpoint.
  explicit RigidSearch(const RMCluster& seed) : fit(RigidHeader::Of(seed)) {}

  // The molecules and their models the checkpoint names.
  RigidHeader fit;

  static void NextNectar(RMCluster& nectar, const RMCluster&, double amplitude) {
    RMCluster::random(nectar, amplitude);
  }
  static void Relax(RMCluster& c) { c.LocalOptimization(); }
  // The relaxed seed as it stands.
  static void FirstBest(RMCluster&) {}
  static void Save(const RMCluster& best);
  static void Take(RigidPoses& kept, const RMCluster& c) { kept.Take(c); }
  static void Give(const RigidPoses& kept, RMCluster& c) { kept.Give(c); }

  // A nectar is broken when its energy is not finite or beyond 1e10 in size.
  static bool IsBroken(const RMCluster& c);
  // Gives c random poses with the amplitude and relaxes it (relax(c)) until
  // it is not broken; the run ends after Nrepair broken arrangements.
  template <class Relax>
  static void RenewUntilSound(RMCluster& c, double amplitude, Relax relax) {
    int attempt = 0;
    do {
      if (attempt++ == Nrepair) GiveUpRepair(amplitude);
      RMCluster::random(c, amplitude);
      relax(c);
    } while (IsBroken(c));
  }
  // Every broken nectar of population replaced by a sound relaxed cluster
  // made from templ; how many were.
  static int Repair(std::vector<RMCluster>& population, const RMCluster& templ, double amplitude);
  // Ends the run unless every energy of the checkpoint s (read through r) is
  // the one its poses have in clusters like like: within
  // RecomputedEnergyAgrees, or broken where the poses give a broken energy.
  static void CheckEnergies(const CheckpointReader& r, const RigidCheckpoint& s,
                            const RMCluster& like);

 private:
  [[noreturn]] static void GiveUpRepair(double amplitude);
};

}  // namespace melliflux

#endif

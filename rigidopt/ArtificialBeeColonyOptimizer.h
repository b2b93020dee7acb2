#ifndef MELLIFLUX_RIGIDOPT_ARTIFICIALBEECOLONYOPTIMIZER_H
#define MELLIFLUX_RIGIDOPT_ARTIFICIALBEECOLONYOPTIMIZER_H

#include <vector>

#include "ABCparam.h"
#include "BeeColony.h"
#include "RMCluster.h"
#include "RigidCheckpoint.h"

namespace melliflux {

// The artificial bee colony search of rigidopt over RMCluster values. It owns
// the population ("nectars"), one success mark per nectar and the archive of
// distinct local minima. Each phase reads a snapshot of the population taken
// before it starts and writes only the live population. New candidates come
// from cross3p (employed bees), cross5p (onlookers) and random poses (scouts,
// start, repair); every one is relaxed before it is compared.
class ArtificialBeeColonyOptimizer {
 public:
  static constexpr double Pabcbest2 = 0.5;  // share of ABC/best/2 moves among onlookers
  static constexpr int Nplayers = 5;        // tournament size of the onlookers
  // Random poses a broken nectar may try before the run gives up: a template
  // whose every arrangement is broken would otherwise repeat for ever.
  static constexpr int Nrepair = 1000;

  int Initialization(const ABCparam& param, const RMCluster& seed);
  int LocalOptimization();
  int EmployedBeeSearch(const ABCparam& param);
  int OnlookBeeSearch(const ABCparam& param, const RMCluster& best);
  int ScoutBeeSearch(const ABCparam& param, int generation);
  int RemoveBrokenStructures(const ABCparam& param, const RMCluster& templ);
  int ExtractLocalMinima(const ABCparam& param, const std::vector<RMCluster>& clusters);
  double ComputeDiversity() const;
  int Optimization(const ABCparam& param, const RMCluster& initial, RMCluster& best,
                   std::vector<RMCluster>& localMinima);

  // A nectar is broken when its energy is not finite or beyond 1e10 in size.
  static bool IsBroken(const RMCluster& c);
  // Ends the run unless every energy of the checkpoint s (read through r) is
  // the one its poses have in clusters like like: within
  // RecomputedEnergyAgrees, or broken where the poses give a broken energy.
  static void CheckEnergies(const CheckpointReader& r, const RigidCheckpoint& s,
                            const RMCluster& like);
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

  std::vector<RMCluster> population;
  std::vector<int> success;
  std::vector<RMCluster> archive;
  // Generations without a new best before the colony is redeployed around
  // the best; a member, so that a test can reach it.
  int redeployAfter = BeeColony::kRedeployAfter;

  // For a continued run, the state to go on from; without a configured
  // checkpoint nothing is kept.
  const RigidCheckpoint* resume = nullptr;

 protected:
  // Hands the state after generationsDone generations to the checkpoint;
  // search adds what is its own (its name, its counters, its walk).
  template <class Search>
  void PublishCheckpoint(int generationsDone, int stagnation, double bestEnergy,
                         const RMCluster& best, bool final, Search search) const {
    if (!Checkpoint::Configured()) return;
    Checkpoint::Publish<RigidCheckpoint>(
        [&](RigidCheckpoint& s) {
          FillCheckpoint(s, generationsDone, stagnation, bestEnergy, best);
          search(s);
        },
        final);
  }
  // Takes a continued run's state back, the generators last.
  void RestoreCheckpoint(const RigidCheckpoint& s, const RMCluster& like, RMCluster& best,
                         double& bestEnergy, int& stagnation);

 private:
  [[noreturn]] static void GiveUpRepair(double amplitude);
  // The part of the checkpoint that both searches share, generators included.
  void FillCheckpoint(RigidCheckpoint& s, int generationsDone, int stagnation, double bestEnergy,
                      const RMCluster& best) const;

  std::vector<RMCluster> snapshot_;
};

}  // namespace melliflux

#endif

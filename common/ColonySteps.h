#ifndef MELLIFLUX_COMMON_COLONYSTEPS_H
#define MELLIFLUX_COMMON_COLONYSTEPS_H

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

#include "ABCparam.h"
#include "BeeColony.h"
#include "FunnelWalkState.h"
#include "tinyfun.h"

namespace melliflux {

// The generation of the artificial bee colony, as steps of the search loop
// (SearchLoop): the employed bees, the onlookers and the scouts, each phase
// over a snapshot of the population taken before it starts, writing only the
// live population, so that the bees of one phase never see each other's
// updates. A nectar takes a trial only when it is lower than the nectar was
// at the snapshot, and every success adds to the nectar's mark; a nectar
// whose mark lags the generation by more than the scout limit starts afresh.
// The moves, the relaxation and the rules that differ between the programs
// are the program's; Rules offers them:
//
//   static constexpr double Pabcbest2;  // share of onlookers that move around the best
//   static constexpr int Nplayers;      // tournament size of the onlookers
//   static constexpr double Pexchange;  // chance of the exchange phase (0: none, nothing drawn)
//   static constexpr int Nexchange;     // nectars the exchange phase treats (with Pexchange > 0)
//   // The employed bee's trial from the snapshot's nectars p1, p2, p3.
//   static Cluster Employed(const std::vector<Cluster>& s, int p1, int p2, int p3);
//   // The onlooker's trial around base from a, b, c, d, for nectar w, with factor F.
//   static Cluster Onlooker(const std::vector<Cluster>& s, int w, int a, int b, int c, int d,
//                           const Cluster& base, double F);
//   static Cluster Exchange(const Cluster& c);  // with Pexchange > 0: a relaxed trial
//   static void Relax(Cluster& trial, const ABCparam&);
//   static void Scout(Cluster& c, double amplitude);  // a fresh relaxed structure
//   // After the scouts: what the program does with broken nectars.
//   static void Repair(std::vector<Cluster>& population, const Cluster& best, const ABCparam&);
//   static bool ReplacesBest(const Cluster& best, const Cluster& lowest);
//   static void PrintHeaderLines(const ABCparam&);  // its lines of the header
template <class Cluster, class Rules>
class ColonySteps {
 public:
  static constexpr const char* kSearch = "colony";
  // A colony that stagnates is redeployed around the best.
  static constexpr bool kRedeploys = true;

  // Per nectar, the mark that the scouts compare with the generation.
  std::vector<int> success;

  // Before the first population of n nectars: every mark 0.
  void Reset(int n) { success.assign(static_cast<std::size_t>(n), 0); }
  // After the first population: nothing more to set.
  void Start(std::vector<Cluster>&, const ABCparam&, const Cluster&) {}

  static void PrintHeader(const ABCparam& param) {
    BeeColony::PrintHeaderStart(param.populationSize, param.maximalGeneration, Rules::Pabcbest2,
                                Rules::Nplayers);
    Rules::PrintHeaderLines(param);
    BeeColony::PrintColumnTitles();
  }

  // Generation g (0-based): the three phases, then the program's repair.
  GenerationCounts Generation(std::vector<Cluster>& population, const Cluster& best,
                              const ABCparam& param, int g) {
    GenerationCounts c;
    c.byEM = EmployedBeeSearch(population, param);
    c.byOL = OnlookBeeSearch(population, best, param);
    c.bySC = ScoutBeeSearch(population, param, g);
    Rules::Repair(population, best, param);
    return c;
  }

  static bool ReplacesBest(const Cluster& best, const Cluster& lowest) {
    return Rules::ReplacesBest(best, lowest);
  }

  // The colony redeployed in generation g: every mark there.
  void Redeployed(int g) { success.assign(success.size(), g); }

  // The marks, for the checkpoint record and back.
  template <class Record>
  void Fill(Record& s) const {
    s.success = success;
    s.walk = FunnelWalkState();
  }
  template <class Record>
  void Restore(const Record& s) {
    success = s.success;
  }

  int EmployedBeeSearch(std::vector<Cluster>& population, const ABCparam& param) {
    snapshot_ = population;
    const int n = static_cast<int>(population.size());
    return BeeColony::CountInParallel(n, [&](int i) {
      const int p1 = randnotn(0, n, i);
      const int p2 = randnotn(0, n, i);
      const int p3 = randnotn(0, n, i);
      Cluster trial = Rules::Employed(snapshot_, p1, p2, p3);
      Rules::Relax(trial, param);
      return Accept(population, i, trial);
    });
  }

  int OnlookBeeSearch(std::vector<Cluster>& population, const Cluster& best,
                      const ABCparam& param) {
    snapshot_ = population;
    const int n = static_cast<int>(population.size());
    if constexpr (Rules::Pexchange > 0.0) {
      if (rand01() < Rules::Pexchange) {
        return BeeColony::CountInParallel(std::min(n, Rules::Nexchange), [&](int i) {
          Cluster trial = Rules::Exchange(snapshot_[static_cast<std::size_t>(i)]);
          return Accept(population, i, trial);
        });
      }
    }
    // Several onlookers may pick the same nectar: each compares with the
    // snapshot, and the last accepted one stays.
    std::mutex acceptance;
    return BeeColony::CountInParallel(n, [&](int) {
      const int w = BeeColony::Tournament(snapshot_, Rules::Nplayers);
      const int a = randnotn(0, n, w);
      const int b = randnotn(0, n, w);
      const int c = randnotn(0, n, w);
      const int d = randnotn(0, n, w);
      const bool aroundBest = rand01() < Rules::Pabcbest2;
      const double F = rand01();
      Cluster trial = Rules::Onlooker(snapshot_, w, a, b, c, d,
                                      aroundBest ? best : snapshot_[static_cast<std::size_t>(w)], F);
      Rules::Relax(trial, param);
      const std::lock_guard<std::mutex> lock(acceptance);
      return Accept(population, w, trial);
    });
  }

  int ScoutBeeSearch(std::vector<Cluster>& population, const ABCparam& param, int generation) {
    const int n = static_cast<int>(population.size());
    return BeeColony::CountInParallel(n, [&](int i) {
      const std::size_t k = static_cast<std::size_t>(i);
      if (generation - success[k] <= param.scoutLimit) return false;
      Rules::Scout(population[k], param.amplitude);
      success[k] = generation;
      return true;
    });
  }

 private:
  // Nectar i takes trial when it is lower than the snapshot of nectar i.
  bool Accept(std::vector<Cluster>& population, int i, Cluster& trial) {
    const std::size_t k = static_cast<std::size_t>(i);
    if (!BeeColony::Lower(BeeColony::EnergyOf(trial), BeeColony::EnergyOf(snapshot_[k]))) {
      return false;
    }
    population[k] = std::move(trial);
    ++success[k];
    return true;
  }

  std::vector<Cluster> snapshot_;
};

}  // namespace melliflux

#endif

#ifndef MELLIFLUX_ATOMOPT_ARTIFICIALBEECOLONYOPTIMIZER_H
#define MELLIFLUX_ATOMOPT_ARTIFICIALBEECOLONYOPTIMIZER_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "AtomCluster.h"
#include "BeeColony.h"
#include "Checkpoint.h"
#include "ColonyCheckpoint.h"
#include "MellifluxInput.h"
#include "tinyfun.h"

namespace melliflux {

// The artificial bee colony search over clusters of one type. The optimizer
// owns the population ("nectars"), one success counter per nectar and the
// archive of distinct local minima. Each phase reads a snapshot of the
// population taken before it starts and writes only the live population, so
// the bees of one phase never see each other's updates.
template <class Cluster>
class ArtificialBeeColonyOptimizer {
 public:
  static constexpr double Pabcbest2 = 0.5;      // share of ABC/best/2 moves among onlookers
  static constexpr int Nplayers = 5;            // tournament size of the onlookers
  static constexpr double Pexchange = 0.1;      // chance of the exchange phase per generation
  static constexpr int Nexchange = 5;           // nectars the exchange phase treats
  static constexpr int Nretry = 20;             // fresh structures tried after a failure
  // Stagnant generations before redeployment.
  static constexpr int Nredeploy = BeeColony::kRedeployAfter;

  int Initialization(const ABCparam& param, const Cluster& seed);
  int LocalOptimization();
  // The first population of a search named search: Initialization and
  // LocalOptimization nectar by nectar, each step handed to the checkpoint,
  // so that a run stopped in between (by a signal, say, in the hours that
  // an outside program may take for it) goes on from there without
  // calculating a nectar twice. Continues such a record when resume is one.
  void FirstPopulation(const ABCparam& param, const Cluster& seed, const char* search);
  int EmployedBeeSearch(const ABCparam& param);
  int OnlookBeeSearch(const ABCparam& param, const Cluster& globalMinimum);
  int ScoutBeeSearch(const ABCparam& param, int generation);
  int Optimization(const ABCparam& param, const Cluster& seed, Cluster& globalMinimum,
                   std::vector<Cluster>& localMinima);

  // Merges candidates into the archive: sorted by energy, one entry per energy
  // (within the tolerance, the lowest first kept), at most maxSize entries.
  static void UpdateArchive(std::vector<Cluster>& archive, const std::vector<Cluster>& candidates,
                            int maxSize) {
    BeeColony::MergeArchive(archive, candidates, maxSize);
  }
  // Population standard deviation of the energies.
  static double Diversity(const std::vector<Cluster>& clusters) {
    return BeeColony::Diversity(clusters);
  }

  std::vector<Cluster> population;
  std::vector<int> success;
  std::vector<Cluster> archive;

  // The checkpoint: what it names besides the search (force-field type and
  // the fingerprint of its parameters), and, for a continued run, the state
  // to go on from. Without a configured checkpoint nothing is kept.
  std::string checkpointForceField;
  std::string checkpointParameters;
  const ColonyCheckpoint<Cluster>* resume = nullptr;

 protected:
  // Hands the state at the end of generationsDone generations to the
  // checkpoint; counters are the per-nectar counters of the search (the
  // colony's trial counters or the funnel's last gains), d and w the
  // funnel's scales.
  void PublishCheckpoint(const char* search, int generationsDone, int stagnation,
                         double bestEnergy, const Cluster& globalMinimum,
                         const std::vector<int>& counters, double d, double w, bool final) const;
  // Takes the state of a continued run back, the generators last: from here
  // on the run draws the numbers the stopped run would have drawn.
  void RestoreCheckpoint(const ColonyCheckpoint<Cluster>& s, Cluster& globalMinimum,
                         double& bestEnergy, int& stagnation, std::vector<int>& counters);

  // The end of generation g (0-based): the population's spread, the archive,
  // the table row and, when the population's lowest structure is lower than
  // the global minimum, the new global minimum (true) and its "-OPT" files.
  // bestChanged says the files are due; they are written once per change,
  // since rewriting the same content would make every generation wait on
  // the file system.
  bool EndGeneration(int g, int byEM, int byOL, int bySC, int savedMinima, Cluster& globalMinimum,
                     bool& bestChanged);

  // Whether resume is a record of an unfinished first population.
  bool ResumesFirstPopulation() const {
    return resume != nullptr && !resume->firstPopulation.empty();
  }

  // While c carries the failure energy, up to Nretry fresh random structures.
  static void RetryFailure(Cluster& c, double s);
  // The nectar that Initialization makes after previous.
  static Cluster NextNectar(const Cluster& previous, double amplitude);
  // Nectar i takes trial when it is lower than the snapshot of nectar i.
  bool Accept(int i, Cluster& trial);
  static bool Lower(double a, double b) { return BeeColony::Lower(a, b); }

  std::vector<Cluster> snapshot_;
  std::vector<Cluster> sorted_;
  // Per nectar its progress while the first population is made and
  // relaxed; empty afterwards.
  std::vector<int> firstPopulation_;
};

template <class Cluster>
bool ArtificialBeeColonyOptimizer<Cluster>::EndGeneration(int g, int byEM, int byOL, int bySC,
                                                          int savedMinima, Cluster& globalMinimum,
                                                          bool& bestChanged) {
  return BeeColony::EndGeneration(population, archive, sorted_, g, byEM, byOL, bySC, savedMinima,
                                  globalMinimum, bestChanged,
                                  [](const Cluster& c) { c.Save(tmpfn + "-OPT"); });
}

template <class Cluster>
void ArtificialBeeColonyOptimizer<Cluster>::PublishCheckpoint(
    const char* search, int generationsDone, int stagnation, double bestEnergy,
    const Cluster& globalMinimum, const std::vector<int>& counters, double d, double w,
    bool final) const {
  if (!Checkpoint::Configured()) return;
  Checkpoint::Publish<ColonyCheckpoint<Cluster>>(
      [&](ColonyCheckpoint<Cluster>& s) {
        s.header.search = search;
        s.header.population = static_cast<int>(population.size());
        s.header.generation = generationsDone;
        s.header.stagnation = stagnation;
        s.fit.atoms = static_cast<int>(globalMinimum.coordinates.size() / 3);
        s.fit.forceField = checkpointForceField;
        s.fit.parameters = checkpointParameters;
        s.bestEnergy = bestEnergy;
        s.firstPopulation = firstPopulation_;
        s.population = population;
        (s.Funnel() ? s.walk.lastGain : s.success) = counters;
        s.archive = archive;
        s.best = globalMinimum;
        s.walk.distance = d;
        s.walk.weight = w;
        SaveGenerators(s.generators);
      },
      final);
}

template <class Cluster>
void ArtificialBeeColonyOptimizer<Cluster>::RestoreCheckpoint(const ColonyCheckpoint<Cluster>& s,
                                                              Cluster& globalMinimum,
                                                              double& bestEnergy, int& stagnation,
                                                              std::vector<int>& counters) {
  population = s.population;
  counters = s.Funnel() ? s.walk.lastGain : s.success;
  archive = s.archive;
  globalMinimum = s.best;
  bestEnergy = s.bestEnergy;
  stagnation = s.header.stagnation;
  RestoreGenerators(s.generators);
}

template <class Cluster>
Cluster ArtificialBeeColonyOptimizer<Cluster>::NextNectar(const Cluster& previous,
                                                          double amplitude) {
  Cluster w = previous;
  if (rand01() > 0.5) {
    Cluster::rand(w, amplitude);
  } else {
    Cluster::PopulationMap(previous, w, amplitude);
  }
  return w;
}

template <class Cluster>
int ArtificialBeeColonyOptimizer<Cluster>::Initialization(const ABCparam& param,
                                                          const Cluster& seed) {
  population.clear();
  population.reserve(param.populationSize);
  population.push_back(seed);
  for (int i = 1; i < param.populationSize; ++i) {
    population.push_back(NextNectar(population.back(), param.amplitude));
  }
  return static_cast<int>(population.size());
}

template <class Cluster>
void ArtificialBeeColonyOptimizer<Cluster>::FirstPopulation(const ABCparam& param,
                                                            const Cluster& seed,
                                                            const char* search) {
  using Record = ColonyCheckpoint<Cluster>;
  const std::size_t n = static_cast<std::size_t>(param.populationSize);
  std::vector<int>& progress = firstPopulation_;
  if (ResumesFirstPopulation()) {
    population = resume->population;
    progress = resume->firstPopulation;
    RestoreGenerators(resume->generators);
  } else {
    population.assign(n, seed);
    progress.assign(n, Record::kUnmade);
    progress[0] = Record::kMade;
  }
  success.assign(n, 0);
  archive.clear();
  // The record stands at generation 0; the seed is its global minimum.
  const auto publish = [&] {
    PublishCheckpoint(search, 0, 0, population[0].energy, population[0], success, 0.0, 0.0,
                      false);
  };
  // Made one after the other from the random numbers, each one after the
  // one before; the relaxations draw none, so the record's generators stay
  // those after the last nectar made.
  for (std::size_t i = 1; i < n; ++i) {
    if (progress[i] != Record::kUnmade) continue;
    population[i] = NextNectar(population[i - 1], param.amplitude);
    progress[i] = Record::kMade;
    publish();
  }
  std::vector<int> due;
  for (std::size_t i = 0; i < n; ++i) {
    if (progress[i] != Record::kRelaxed) due.push_back(static_cast<int>(i));
  }
  if (!due.empty()) publish();
  // A thread relaxes a copy and puts it back in the critical section, where
  // the record is taken: the population is never read while it changes.
  const int m = static_cast<int>(due.size());
#pragma omp parallel for schedule(dynamic, 1)
  for (int k = 0; k < m; ++k) {
    const std::size_t i = static_cast<std::size_t>(due[static_cast<std::size_t>(k)]);
    Cluster c = population[i];
    Cluster::loopt(c);
#pragma omp critical(melliflux_first_population)
    {
      population[i] = std::move(c);
      progress[i] = Record::kRelaxed;
      publish();
    }
  }
  progress.clear();
}

template <class Cluster>
int ArtificialBeeColonyOptimizer<Cluster>::LocalOptimization() {
  const int n = static_cast<int>(population.size());
#pragma omp parallel for schedule(dynamic, 1)
  for (int i = 0; i < n; ++i) Cluster::loopt(population[i]);
  return 0;
}

template <class Cluster>
void ArtificialBeeColonyOptimizer<Cluster>::RetryFailure(Cluster& c, double s) {
  for (int attempt = 0; attempt < Nretry && c.energy == kFailureEnergy; ++attempt) {
    Cluster::rand(c, s);
    Cluster::loopt(c);
  }
}

template <class Cluster>
bool ArtificialBeeColonyOptimizer<Cluster>::Accept(int i, Cluster& trial) {
  if (!Lower(trial.energy, snapshot_[i].energy)) return false;
  population[i] = std::move(trial);
  ++success[i];
  return true;
}

template <class Cluster>
int ArtificialBeeColonyOptimizer<Cluster>::EmployedBeeSearch(const ABCparam& param) {
  snapshot_ = population;
  const int n = static_cast<int>(population.size());
  return BeeColony::CountInParallel(n, [&](int i) {
    // nectar 0 lends the symbols and the force field; nectar i is only the bar to beat
    Cluster trial = snapshot_[0];
    const int p1 = randnotn(0, n, i);
    const int p2 = randnotn(0, n, i);
    const int p3 = randnotn(0, n, i);
    Cluster::cross3p(snapshot_[p1], snapshot_[p2], snapshot_[p3], trial, snapshot_[p1].energy,
                     snapshot_[p2].energy, snapshot_[p3].energy);
    Cluster::loopt(trial);
    RetryFailure(trial, param.amplitude);
    return Accept(i, trial);
  });
}

template <class Cluster>
int ArtificialBeeColonyOptimizer<Cluster>::OnlookBeeSearch(const ABCparam& param,
                                                           const Cluster& globalMinimum) {
  snapshot_ = population;
  const int n = static_cast<int>(population.size());
  if (rand01() < Pexchange) {
    return BeeColony::CountInParallel(std::min(n, Nexchange), [&](int i) {
      Cluster trial = Cluster::ExchangeUnlike(snapshot_[i]);
      return Accept(i, trial);
    });
  }

  return BeeColony::CountInParallel(n, [&](int) {
    const int w = BeeColony::Tournament(snapshot_, Nplayers);
    Cluster trial = snapshot_[w];
    const int a = randnotn(0, n, w);
    const int b = randnotn(0, n, w);
    const int c = randnotn(0, n, w);
    const int d = randnotn(0, n, w);
    const bool aroundBest = rand01() < Pabcbest2;
    const double F = rand01();
    Cluster::cross5p(snapshot_[a], snapshot_[b], snapshot_[c], snapshot_[d],
                     aroundBest ? globalMinimum : snapshot_[w], trial, F);
    Cluster::loopt(trial);
    RetryFailure(trial, param.amplitude);
    // Several bees may pick the same nectar: each compares with the
    // snapshot, and the last accepted copy stays.
    bool accepted = false;
#pragma omp critical(melliflux_onlooker_acceptance)
    accepted = Accept(w, trial);
    return accepted;
  });
}

template <class Cluster>
int ArtificialBeeColonyOptimizer<Cluster>::ScoutBeeSearch(const ABCparam& param, int generation) {
  snapshot_ = population;
  const int n = static_cast<int>(population.size());
  return BeeColony::CountInParallel(n, [&](int i) {
    if (generation - success[i] <= param.scoutLimit) return false;
    Cluster fresh = snapshot_[i];
    for (int attempt = 0; attempt < Nretry; ++attempt) {
      Cluster::rand(fresh, param.amplitude);
      Cluster::loopt(fresh);
      if (fresh.energy != kFailureEnergy) break;
    }
    population[i] = std::move(fresh);
    success[i] = generation;
    return true;
  });
}

template <class Cluster>
int ArtificialBeeColonyOptimizer<Cluster>::Optimization(const ABCparam& param, const Cluster& seed,
                                                        Cluster& globalMinimum,
                                                        std::vector<Cluster>& localMinima) {
  double bestEnergy = 0.0;
  int stagnation = 0;
  int first = 0;
  const bool fresh = resume == nullptr || ResumesFirstPopulation();
  if (fresh) FirstPopulation(param, seed, "colony");

  BeeColony::PrintHeaderStart(param.populationSize, param.maximalGeneration, Pabcbest2, Nplayers);
  std::printf("        With %3.1f using exchange operator.\n", Pexchange);
  std::printf(" * SC = Scout Bee; Rand/FCC/Icosa/Hollow nectar; Limit = %d\n", param.scoutLimit);
  BeeColony::PrintColumnTitles();

  if (fresh) {
    // The global minimum starts from the relaxed seed with its energy capped
    // like every nectar's: a NaN here would compare lower than nothing and
    // hold the place for the whole run.
    globalMinimum = population[0];
    bestEnergy = CappedEnergy(Cluster::spenergy(globalMinimum));
    globalMinimum.energy = bestEnergy;
    // Written at once: a run stopped from here on continues with the
    // relaxed first population.
    PublishCheckpoint("colony", 0, stagnation, bestEnergy, globalMinimum, success, 0.0, 0.0,
                      true);
  } else {
    RestoreCheckpoint(*resume, globalMinimum, bestEnergy, stagnation, success);
    first = resume->header.generation;
  }
  // The "-OPT" files hold the best structure so far.
  bool bestChanged = true;

  for (int g = first; g < param.maximalGeneration; ++g) {
    const int byEM = EmployedBeeSearch(param);
    const int byOL = OnlookBeeSearch(param, globalMinimum);
    const int bySC = ScoutBeeSearch(param, g);

    if (EndGeneration(g, byEM, byOL, bySC, param.savedMinima, globalMinimum, bestChanged)) {
      bestEnergy = globalMinimum.energy;
      stagnation = 0;
    } else {
      ++stagnation;
    }

    if (stagnation > Nredeploy) {
      Initialization(param, globalMinimum);
      LocalOptimization();
      success.assign(population.size(), g);
      BeeColony::PrintRedeploy(bestEnergy);
      stagnation = 0;
    }
    PublishCheckpoint("colony", g + 1, stagnation, bestEnergy, globalMinimum, success, 0.0, 0.0,
                      g + 1 == param.maximalGeneration);
  }

  localMinima = archive;
  BeeColony::PrintRule();
  return 0;
}

}  // namespace melliflux

#endif

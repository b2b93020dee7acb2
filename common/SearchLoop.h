#ifndef MELLIFLUX_COMMON_SEARCHLOOP_H
#define MELLIFLUX_COMMON_SEARCHLOOP_H

#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

#include "ABCparam.h"
#include "BeeColony.h"
#include "Checkpoint.h"
#include "StatusLine.h"
#include "tinyfun.h"

namespace melliflux {

// The one generation loop of atomopt's and rigidopt's searches. It makes and
// relaxes the first population (or takes a continued run's state back),
// then runs generation after generation: the steps of the search (Steps:
// the bee colony's phases, ColonySteps, or the funnel walk, FunnelWalk),
// the end of the generation (the table row, the archive, the best so far
// and its "-OPT" files), the redeployment of a colony that stagnates, and
// the hand-over to the checkpoint. Program is what the program brings to
// every search:
//
//   using Cluster;
//   using Record;                       // its SearchCheckpoint
//   typename Record::Fit fit;           // what its checkpoint names besides the search
//   // Whether the checkpoint follows the first population nectar by nectar
//   // (a calculation may take hours), or only once it is relaxed.
//   static constexpr bool kKeepsFirstPopulation;
//   // The nectar after previous (nectar starts as a copy of the seed).
//   static void NextNectar(Cluster& nectar, const Cluster& previous, double amplitude);
//   static void Relax(Cluster&);
//   static void FirstBest(Cluster&);    // the relaxed seed made the first best
//   static void Save(const Cluster& best);  // the "-OPT" files
//   static void Take(typename Record::Form&, const Cluster&);  // into the record
//   static void Give(const typename Record::Form&, Cluster&);  // and back
//
// Steps offers kSearch (its name in the checkpoint), kRedeploys, Reset(n)
// (before the first population), Start(population, param, seed) (after it),
// PrintHeader(param), Generation(population, best, param, g),
// ReplacesBest(best, lowest), Fill(record) and Restore(record), and with
// kRedeploys Redeployed(g).
template <class Program, class Steps>
class SearchLoop {
 public:
  using Cluster = typename Program::Cluster;
  using Record = typename Program::Record;

  explicit SearchLoop(Program p = Program()) : program(std::move(p)) {}

  // The search over param's population and generations from seed: best is
  // the lowest structure found, localMinima the archive.
  void Run(const ABCparam& param, const Cluster& seed, Cluster& best,
           std::vector<Cluster>& localMinima);

  Program program;
  Steps steps;
  // For a continued run, the state to go on from; without a configured
  // checkpoint nothing is kept.
  const Record* resume = nullptr;
  // Stagnant generations before a colony is redeployed around the best; a
  // member, so that a test can shorten it.
  int redeployAfter = BeeColony::kRedeployAfter;
  std::vector<Cluster> population;
  std::vector<Cluster> archive;

 private:
  // The first population: made one nectar after the other from the random
  // numbers, then relaxed; each step handed to the checkpoint where the
  // program keeps it, so that a run stopped in between goes on from there
  // without calculating a nectar twice. Continues such a record when resume
  // is one.
  void FirstPopulation(const ABCparam& param, const Cluster& seed);
  // A fresh population around seed (the redeployment), relaxed.
  void Redeploy(const Cluster& seed, double amplitude);
  // Hands the state after generationsDone generations to the checkpoint.
  void Publish(int generationsDone, const Cluster& best, bool final);
  // Takes a continued run's state back into clusters like like, the
  // generators last: from here on the run draws the numbers the stopped run
  // would have drawn.
  void Restore(const Record& s, const Cluster& like, Cluster& best);

  std::vector<Cluster> sorted_;
  // Per nectar its progress while the first population is made and
  // relaxed; empty afterwards.
  std::vector<int> firstPopulation_;
  int stagnation_ = 0;
};

template <class Program, class Steps>
void SearchLoop<Program, Steps>::Run(const ABCparam& param, const Cluster& seed, Cluster& best,
                                     std::vector<Cluster>& localMinima) {
  const bool fresh = resume == nullptr || !resume->firstPopulation.empty();
  stagnation_ = 0;
  if (fresh) {
    FirstPopulation(param, seed);
    steps.Start(population, param, seed);
    archive.clear();
  }
  Steps::PrintHeader(param);
  int first = 0;
  if (fresh) {
    best = population[0];
    Program::FirstBest(best);
    // Written at once: a run stopped from here on continues with the
    // relaxed first population.
    Publish(0, best, true);
  } else {
    Restore(*resume, seed, best);
    first = resume->header.generation;
  }
  // The "-OPT" files hold the best structure so far.
  bool bestChanged = true;
  int sinceBetter = stagnation_;
  StatusLine::Show(first, param.maximalGeneration, BeeColony::EnergyOf(best), -1, -1, true);
  for (int g = first; g < param.maximalGeneration; ++g) {
    const GenerationCounts counts = steps.Generation(population, best, param, g);
    StatusLine::PauseForOutput();
    const bool improved = BeeColony::EndGeneration(
        population, archive, sorted_, g, counts, param.savedMinima, best, bestChanged,
        [](const Cluster& b, const Cluster& lowest) { return Steps::ReplacesBest(b, lowest); },
        [](const Cluster& b) { Program::Save(b); });
    if constexpr (Steps::kRedeploys) {
      stagnation_ = improved ? 0 : stagnation_ + 1;
      if (stagnation_ > redeployAfter) {
        Redeploy(best, param.amplitude);
        steps.Redeployed(g);
        BeeColony::PrintRedeploy(BeeColony::EnergyOf(best));
        stagnation_ = 0;
      }
    }
    Publish(g + 1, best, g + 1 == param.maximalGeneration);
    sinceBetter = improved ? 0 : sinceBetter + 1;
    StatusLine::Show(g + 1, param.maximalGeneration, BeeColony::EnergyOf(best), sinceBetter, -1,
                     g + 1 == param.maximalGeneration);
    StatusLine::Restore();
  }
  StatusLine::Finish();
  localMinima = archive;
  BeeColony::PrintRule();
}

template <class Program, class Steps>
void SearchLoop<Program, Steps>::FirstPopulation(const ABCparam& param, const Cluster& seed) {
  const std::size_t n = static_cast<std::size_t>(param.populationSize);
  std::vector<int>& progress = firstPopulation_;
  if (resume != nullptr) {
    population.assign(n, seed);
    for (std::size_t i = 0; i < n; ++i) Program::Give(resume->population[i], population[i]);
    progress = resume->firstPopulation;
    RestoreGenerators(resume->generators);
  } else {
    population.assign(n, seed);
    progress.assign(n, Record::kUnmade);
    progress[0] = Record::kMade;
  }
  steps.Reset(param.populationSize);
  archive.clear();
  // The record stands at generation 0; the seed is its best.
  const auto publish = [&] {
    if constexpr (Program::kKeepsFirstPopulation) Publish(0, population[0], false);
  };
  // Made from the random numbers, each one after the one before; the
  // relaxations draw none, so the record's generators stay those after the
  // last nectar made.
  for (std::size_t i = 1; i < n; ++i) {
    if (progress[i] != Record::kUnmade) continue;
    Program::NextNectar(population[i], population[i - 1], param.amplitude);
    progress[i] = Record::kMade;
    publish();
  }
  std::vector<int> due;
  for (std::size_t i = 0; i < n; ++i) {
    if (progress[i] != Record::kRelaxed) due.push_back(static_cast<int>(i));
  }
  if (!due.empty()) publish();
  // A thread relaxes a copy and puts it back under the lock, where the
  // record is taken: the population is never read while it changes.
  std::mutex handOver;
  const int m = static_cast<int>(due.size());
#pragma omp parallel for schedule(dynamic, 1)
  for (int k = 0; k < m; ++k) {
    const std::size_t i = static_cast<std::size_t>(due[static_cast<std::size_t>(k)]);
    Cluster c = population[i];
    Program::Relax(c);
    const std::lock_guard<std::mutex> lock(handOver);
    population[i] = std::move(c);
    progress[i] = Record::kRelaxed;
    publish();
  }
  progress.clear();
}

template <class Program, class Steps>
void SearchLoop<Program, Steps>::Redeploy(const Cluster& seed, double amplitude) {
  const std::size_t n = population.size();
  population.assign(n, seed);
  for (std::size_t i = 1; i < n; ++i) {
    Program::NextNectar(population[i], population[i - 1], amplitude);
  }
  BeeColony::CountInParallel(static_cast<int>(n), [&](int i) {
    Program::Relax(population[static_cast<std::size_t>(i)]);
    return false;
  });
}

template <class Program, class Steps>
void SearchLoop<Program, Steps>::Publish(int generationsDone, const Cluster& best, bool final) {
  if (!Checkpoint::Configured()) return;
  Checkpoint::Publish<Record>(
      [&](Record& s) {
        s.header.search = Steps::kSearch;
        s.header.population = static_cast<int>(population.size());
        s.header.generation = generationsDone;
        s.header.stagnation = stagnation_;
        s.fit = program.fit;
        s.bestEnergy = BeeColony::EnergyOf(best);
        s.firstPopulation = firstPopulation_;
        steps.Fill(s);
        s.population.resize(population.size());
        for (std::size_t i = 0; i < population.size(); ++i) {
          Program::Take(s.population[i], population[i]);
        }
        s.archive.resize(archive.size());
        for (std::size_t i = 0; i < archive.size(); ++i) Program::Take(s.archive[i], archive[i]);
        Program::Take(s.best, best);
        SaveGenerators(s.generators);
      },
      final);
}

template <class Program, class Steps>
void SearchLoop<Program, Steps>::Restore(const Record& s, const Cluster& like, Cluster& best) {
  population.assign(s.population.size(), like);
  for (std::size_t i = 0; i < population.size(); ++i) Program::Give(s.population[i], population[i]);
  archive.assign(s.archive.size(), like);
  for (std::size_t i = 0; i < archive.size(); ++i) Program::Give(s.archive[i], archive[i]);
  best = like;
  Program::Give(s.best, best);
  stagnation_ = s.header.stagnation;
  steps.Restore(s);
  RestoreGenerators(s.generators);
}

}  // namespace melliflux

#endif

#include "ArtificialBeeColonyOptimizer.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "BeeColony.h"
#include "Checkpoint.h"
#include "RunFrame.h"
#include "RunStatus.h"
#include "tinyfun.h"

namespace melliflux {

bool ArtificialBeeColonyOptimizer::IsBroken(const RMCluster& c) {
  const double e = c.GetEnergy();
  return !std::isfinite(e) || std::fabs(e) > 1e10;
}

void ArtificialBeeColonyOptimizer::GiveUpRepair(double amplitude) {
  RunStatus::ErrorTermination(
      "Cannot repair a broken cluster: %d random arrangements with the amplitude %f all gave an "
      "energy that is not finite or beyond 1e10.",
      Nrepair, amplitude);
}

int ArtificialBeeColonyOptimizer::Initialization(const ABCparam& param, const RMCluster& seed) {
  population.clear();
  population.reserve(static_cast<std::size_t>(param.populationSize));
  population.push_back(seed);
  for (int i = 1; i < param.populationSize; ++i) {
    population.push_back(seed);
    RMCluster::random(population.back(), param.amplitude);
  }
  return static_cast<int>(population.size());
}

int ArtificialBeeColonyOptimizer::LocalOptimization() {
  const int n = static_cast<int>(population.size());
  BeeColony::CountInParallel(n, [&](int i) {
    population[i].LocalOptimization();
    return false;
  });
  return 0;
}

int ArtificialBeeColonyOptimizer::EmployedBeeSearch(const ABCparam&) {
  snapshot_ = population;
  const int n = static_cast<int>(population.size());
  return BeeColony::CountInParallel(n, [&](int i) {
    const int k1 = randnotn(0, n, i);
    const int k2 = randnotn(0, n, i);
    const int k3 = randnotn(0, n, i);
    RMCluster trial;
    RMCluster::cross3p(snapshot_[k1], snapshot_[k2], snapshot_[k3], snapshot_[k1].GetEnergy(),
                       snapshot_[k2].GetEnergy(), snapshot_[k3].GetEnergy(), trial);
    trial.LocalOptimization();
    if (!(trial < snapshot_[i])) return false;
    population[i] = std::move(trial);
    ++success[i];
    return true;
  });
}

int ArtificialBeeColonyOptimizer::OnlookBeeSearch(const ABCparam&, const RMCluster& best) {
  snapshot_ = population;
  const int n = static_cast<int>(population.size());
  return BeeColony::CountInParallel(n, [&](int) {
    const int w = BeeColony::Tournament(snapshot_, Nplayers);
    const int a = randnotn(0, n, w);
    const int b = randnotn(0, n, w);
    const int c = randnotn(0, n, w);
    const int d = randnotn(0, n, w);
    const bool aroundBest = rand01() < Pabcbest2;
    const double F = rand01();
    RMCluster trial;
    RMCluster::cross5p(snapshot_[a], snapshot_[b], snapshot_[c], snapshot_[d],
                       aroundBest ? best : snapshot_[w], F, trial);
    trial.LocalOptimization();
    // Several onlookers may pick the same nectar: each compares with the
    // snapshot, and the last accepted one stays.
    bool accepted = false;
#pragma omp critical(melliflux_rigid_onlooker_acceptance)
    {
      if (trial < snapshot_[w]) {
        population[w] = std::move(trial);
        ++success[w];
        accepted = true;
      }
    }
    return accepted;
  });
}

int ArtificialBeeColonyOptimizer::ScoutBeeSearch(const ABCparam& param, int generation) {
  const int n = static_cast<int>(population.size());
  return BeeColony::CountInParallel(n, [&](int i) {
    if (generation - success[i] <= param.scoutLimit) return false;
    RMCluster fresh = population[i];
    RMCluster::random(fresh, param.amplitude);
    fresh.LocalOptimization();
    population[i] = std::move(fresh);
    success[i] = generation;
    return true;
  });
}

int ArtificialBeeColonyOptimizer::RemoveBrokenStructures(const ABCparam& param,
                                                         const RMCluster& templ) {
  int repaired = 0;
  for (std::size_t i = 0; i < population.size(); ++i) {
    if (!IsBroken(population[i])) continue;
    RMCluster c = templ;
    RenewUntilSound(c, param.amplitude, [](RMCluster& r) { r.LocalOptimization(); });
    population[i] = std::move(c);
    ++repaired;
  }
  return repaired;
}

int ArtificialBeeColonyOptimizer::ExtractLocalMinima(const ABCparam& param,
                                                     const std::vector<RMCluster>& clusters) {
  BeeColony::MergeArchive(archive, clusters, param.savedMinima);
  return static_cast<int>(archive.size());
}

double ArtificialBeeColonyOptimizer::ComputeDiversity() const {
  return BeeColony::Diversity(population);
}

void ArtificialBeeColonyOptimizer::FillCheckpoint(RigidCheckpoint& s, int generationsDone,
                                                  int stagnation, double bestEnergy,
                                                  const RMCluster& best) const {
  s.header.population = static_cast<int>(population.size());
  s.header.generation = generationsDone;
  s.header.stagnation = stagnation;
  s.fit = RigidHeader::Of(best);
  s.bestEnergy = bestEnergy;
  s.population.resize(population.size());
  for (std::size_t i = 0; i < population.size(); ++i) s.population[i].Take(population[i]);
  s.archive.resize(archive.size());
  for (std::size_t i = 0; i < archive.size(); ++i) s.archive[i].Take(archive[i]);
  s.best.Take(best);
  SaveGenerators(s.generators);
}

void ArtificialBeeColonyOptimizer::CheckEnergies(const CheckpointReader& r,
                                                  const RigidCheckpoint& s,
                                                  const RMCluster& like) {
  RMCluster c = like;
  std::vector<double> gradient(s.best.x.size());
  s.CheckEnergies(r, [&](const RigidPoses& p, const char* kind, std::size_t k) {
    const double e = c.EnergyGrad(p.x.data(), gradient.data());
    // A broken cluster's energy is what its relaxation stopped at (NaN when
    // only the gradient left the numbers); it is never taken as it stands.
    c.SetEnergy(p.energy);
    const bool broken = IsBroken(c);
    c.SetEnergy(e);
    if (broken ? !IsBroken(c) : !RecomputedEnergyAgrees(p.energy, e)) {
      r.EnergyMisfit(kind, k, p.energy, e);
    }
  });
}

void ArtificialBeeColonyOptimizer::RestoreCheckpoint(const RigidCheckpoint& s,
                                                     const RMCluster& like, RMCluster& best,
                                                     double& bestEnergy, int& stagnation) {
  population.assign(s.population.size(), like);
  for (std::size_t i = 0; i < population.size(); ++i) s.population[i].Give(population[i]);
  archive.assign(s.archive.size(), like);
  for (std::size_t i = 0; i < archive.size(); ++i) s.archive[i].Give(archive[i]);
  best = like;
  s.best.Give(best);
  success = s.Funnel() ? s.walk.lastGain : s.success;
  bestEnergy = s.bestEnergy;
  stagnation = s.header.stagnation;
  RestoreGenerators(s.generators);
}

int ArtificialBeeColonyOptimizer::Optimization(const ABCparam& param, const RMCluster& initial,
                                               RMCluster& best,
                                               std::vector<RMCluster>& localMinima) {
  if (resume == nullptr) {
    Initialization(param, initial);
    LocalOptimization();
    success.assign(population.size(), 0);
    archive.clear();
  }

  BeeColony::PrintHeaderStart(param.populationSize, param.maximalGeneration, Pabcbest2, Nplayers);
  std::printf(" * SC = Scout Bee; Random nectar; Limit = %d\n", param.scoutLimit);
  BeeColony::PrintColumnTitles();

  double bestEnergy = 0.0;
  int stagnation = 0;
  int first = 0;
  const auto colony = [this](RigidCheckpoint& s) {
    s.header.search = "colony";
    s.success = success;
  };
  if (resume == nullptr) {
    best = population[0];
    bestEnergy = best.GetEnergy();
    // Written at once: a run stopped from here on continues with the
    // relaxed first population.
    PublishCheckpoint(0, stagnation, bestEnergy, best, true, colony);
  } else {
    RestoreCheckpoint(*resume, initial, best, bestEnergy, stagnation);
    first = resume->header.generation;
  }
  std::vector<RMCluster> sorted;
  // The "-OPT" files hold the best cluster so far; rewriting them with the
  // same content would only make every generation wait on the file system.
  bool bestChanged = true;

  for (int g = first; g < param.maximalGeneration; ++g) {
    const int byEM = EmployedBeeSearch(param);
    const int byOL = OnlookBeeSearch(param, best);
    const int bySC = ScoutBeeSearch(param, g);
    RemoveBrokenStructures(param, best);

    const double diversity = ComputeDiversity();
    sorted = population;
    BeeColony::SortByEnergy(sorted);
    const double minE = sorted.front().GetEnergy();
    const double maxE = sorted[population.size() - 1].GetEnergy();
    ++stagnation;
    // A broken start (molecules on top of each other) is no best to keep:
    // the first repaired generation replaces it whatever its energy.
    if (sorted.front() < best || (IsBroken(best) && !IsBroken(sorted.front()))) {
      best = sorted.front();
      bestEnergy = minE;
      stagnation = 0;
      bestChanged = true;
    }
    ExtractLocalMinima(param, sorted);

    BeeColony::PrintRow(g + 1, diversity, maxE, minE, byEM, byOL, bySC);
    if (bestChanged) {
      best.SaveRMCluster(tmpfn + "-OPT");
      bestChanged = false;
    }

    if (stagnation > redeployAfter) {
      Initialization(param, best);
      LocalOptimization();
      success.assign(population.size(), g);
      BeeColony::PrintRedeploy(bestEnergy);
      stagnation = 0;
    }
    PublishCheckpoint(g + 1, stagnation, bestEnergy, best, g + 1 == param.maximalGeneration,
                      colony);
  }

  localMinima = archive;
  BeeColony::PrintRule();
  return RunStatus::Succeed;
}

}  // namespace melliflux

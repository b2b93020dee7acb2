#ifndef MELLIFLUX_ATOMOPT_WORK_H
#define MELLIFLUX_ATOMOPT_WORK_H

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ArtificialBeeColonyOptimizer.h"
#include "AtomCluster.h"
#include "FunnelSearchOptimizer.h"
#include "MellifluxInput.h"
#include "RunFrame.h"
#include "RunStatus.h"

namespace melliflux {

// One whole optimization of atomopt for force-field class FF: force field,
// starting structure, the bee colony search, the results report and files.
template <class FF>
void Work(const MellifluxInput& input, const std::string& lmDirectory, bool funnel) {
  using Cluster = AtomCluster<FF>;
  const FF forceField(input.forceFieldFileName);
  Cluster start(input.atomCount);
  if (forceField.GetN() != input.atomCount) {
    RunStatus::ErrorTermination(
        "The number of the force field parameters (%d) is inconsistent with this cluster (%d).",
        forceField.GetN(), input.atomCount);
  }
  start.forcefield = &forceField;
  if (input.seedFileName == RANDOMGUESSFLAG) {
    Cluster::rand(start, input.abc.amplitude);
  } else {
    start.Load(input.seedFileName);
    Cluster::spenergy(start);
    std::printf("Initial guess loaded from [ %s ], with energy: %15.8f\n",
                input.seedFileName.c_str(), start.energy);
  }

  Cluster globalMinimum = start;
  std::vector<Cluster> localMinima;
  std::printf("\nArtificial Bee Colony optimization starts!\n");
  if (funnel) {
    FunnelSearchOptimizer<Cluster> search;
    search.Optimization(input.abc, start, globalMinimum, localMinima);
  } else {
    ArtificialBeeColonyOptimizer<Cluster> abc;
    abc.Optimization(input.abc, start, globalMinimum, localMinima);
  }
  std::printf("Artificial Bee Colony optimization finished!\n\n");

  const int k = std::min(input.abc.savedMinima, static_cast<int>(localMinima.size()));
  std::vector<double> energies;
  for (int j = 0; j < k; ++j) energies.push_back(localMinima[j].energy);
  RunFrame::PrintMinimaTable(lmDirectory, energies);
  for (int j = 0; j < k; ++j) localMinima[j].Save(lmDirectory + "/" + std::to_string(j));

  globalMinimum.Save(input.resultFileName);
  std::printf(" * Final Global Minimal Energy: %15.8f\n", globalMinimum.energy);
  std::printf(" * The Global Minimum is saved as: [ %s.(gjf/.xyz) ]\n",
              input.resultFileName.c_str());
}

}  // namespace melliflux

#endif

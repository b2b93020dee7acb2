#ifndef MELLIFLUX_ATOMOPT_WORK_H
#define MELLIFLUX_ATOMOPT_WORK_H

#include <algorithm>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "ArtificialBeeColonyOptimizer.h"
#include "AtomCluster.h"
#include "AtomSearch.h"
#include "Checkpoint.h"
#include "ColonyCheckpoint.h"
#include "ExchangeProtocol.h"
#include "FunnelSearchOptimizer.h"
#include "MellifluxInput.h"
#include "ProgramOptions.h"
#include "RunFrame.h"
#include "RunStatus.h"
#include "WayBack.h"

namespace melliflux {

// One whole optimization of atomopt for force-field class FF: force field,
// starting structure, the bee colony search, the results report and files.
// A continued run (reader given, with its head read and checked) takes the
// rest of its checkpoint back once the starting structure tells the
// symbols, checks last that generations are left, and makes the "-LM"
// directory only if it is gone. parameters is
// the fingerprint of the force field's parameters that the checkpoint names;
// symbols, when not empty, the element symbols of a random start.
template <class FF>
void Work(const MellifluxInput& input, const std::string& lmDirectory,
          const ProgramOptions& options, CheckpointReader* reader, const ColonyCheckpointHead& head,
          const std::string& parameters, const std::vector<std::string>& symbols) {
  using Cluster = AtomCluster<FF>;
  // The socket force field takes its atom count from the input file; every
  // other one reads it from its parameter file.
  const FF forceField = [&input]() -> FF {
    if constexpr (std::is_constructible_v<FF, const std::string&, int>) {
      return FF(input.forceFieldFileName, input.atomCount);
    } else {
      return FF(input.forceFieldFileName);
    }
  }();
  Cluster start(input.atomCount);
  if (forceField.GetN() != input.atomCount) {
    RunStatus::ErrorTermination(
        "The number of the force field parameters (%d) is inconsistent with this cluster (%d).",
        forceField.GetN(), input.atomCount);
  }
  start.forcefield = &forceField;
  if (input.seedFileName == RANDOMGUESSFLAG) {
    start.elements = symbols;  // empty: every atom "C"
    Cluster::rand(start, input.abc.amplitude);
  } else {
    start.Load(input.seedFileName);
    // A continued run starts from its checkpoint: the seed only names the
    // atoms, and is not worth a calculation.
    if (reader == nullptr) {
      Cluster::spenergy(start);
      std::printf("Initial guess loaded from [ %s ], with energy: %15.8f\n",
                  input.seedFileName.c_str(), start.energy);
    }
  }
  ColonyCheckpoint<Cluster> continued;
  const ColonyCheckpoint<Cluster>* resumed = nullptr;
  if (reader != nullptr) {
    static_cast<ColonyCheckpointHead&>(continued) = head;
    continued.ReadBody(*reader, start, input.abc.savedMinima);
    // An edited file with a fitting checksum must not bring in energies
    // that its structures do not have.
    CheckColonyEnergies(*reader, continued, [](const Cluster& c, double& e) {
      return Cluster::CheapEnergy(c, e);
    });
    head.header.CheckUnfinished(*reader, input.abc.maximalGeneration, input.inputFileName);
    RunFrame::KeepMinimaDirectory(lmDirectory);
    resumed = &continued;
  }
  WayBack::Arm(input.resultFileName + ".checkpoint", reader != nullptr);

  Cluster globalMinimum = start;
  std::vector<Cluster> localMinima;
  AtomSearch<Cluster> program;
  program.fit.atoms = input.atomCount;
  program.fit.forceField = input.forceFieldType;
  program.fit.parameters = parameters;
  const auto run = [&](auto search) {
    search.resume = resumed;
    search.Run(input.abc, start, globalMinimum, localMinima);
  };
  std::printf("\nArtificial Bee Colony optimization starts!\n");
  if (options.funnel) {
    run(typename FunnelSearchOptimizer<Cluster>::Search(program));
  } else {
    run(typename ArtificialBeeColonyOptimizer<Cluster>::Search(program));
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
  if (options.calcTimeout > 0.0) {
    std::printf(" * Calculations stopped at the time limit of %g s: %d\n", options.calcTimeout,
                StoppedCalculations() + ForceFieldSocket::StoppedRequests());
  }
}

}  // namespace melliflux

#endif

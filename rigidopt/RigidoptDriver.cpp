#include "RigidoptDriver.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ArtificialBeeColonyOptimizer.h"
#include "CodeInfo.h"
#include "MellifluxInput.h"
#include "RMCluster.h"
#include "RunFrame.h"
#include "RunStatus.h"
#include "tinyfun.h"

namespace melliflux {

namespace {

void PrintParameters(const MellifluxInput& in, const std::string& lmDirectory) {
  std::printf(" -- Input/Output Parameters --\n");
  std::printf("Input file name:      %s\n", in.inputFileName.c_str());
  std::printf("Cluster file name:    %s\n", in.clusterFileName.c_str());
  std::printf("Result file name:     %s.(cluster/xyz/gjf)\n", in.resultFileName.c_str());
  std::printf("Temporary file name:  %s-OPT\n", tmpfn.c_str());
  std::printf("# of saved LMs:       %d\n", in.abc.savedMinima);
  std::printf("LMs are stored in:    %s\n", lmDirectory.c_str());
  std::printf("\n");
  std::printf(" -- ABC Control Parameters --\n");
  std::printf("Population size:      %15d\n", in.abc.populationSize);
  std::printf("Maximal generation:   %15d\n", in.abc.maximalGeneration);
  std::printf("Scout limit:          %15d\n", in.abc.scoutLimit);
  std::printf("Amplitude:            %15.8f\n", in.abc.amplitude);
  std::printf("\n");
}

void PrintComponents(const std::string& clusterFileName, const RMCluster& cluster) {
  static const char* const kDashes = " -------------------------------------------------\n";
  std::printf(" -- Cluster Components: from [ %s ] --\n", clusterFileName.c_str());
  std::printf("%s", kDashes);
  std::printf("   %-40s %5s\n", "Source", "#");
  std::printf("%s", kDashes);
  for (const auto& [molecule, count] : cluster.GetComponents()) {
    std::printf("   %-40s %5d\n", molecule.c_str(), count);
  }
  std::printf("%s", kDashes);
  std::printf("\n");
}

// Memory the search holds, in bytes, counted low: four clusters per nectar
// (population, snapshot, sorted copy, archive merge), each molecule with its
// coordinates, parameters and symbols.
double SearchMemory(const RMCluster& c, int population) {
  double cluster = 128.0;
  for (const RigidMolecule& m : c.GetRigidMolecules()) {
    cluster += sizeof(RigidMolecule) + m.GetNAtoms() * (6.0 * sizeof(double) + sizeof(std::string));
  }
  return 4.0 * static_cast<double>(population) * cluster;
}

}  // namespace

int RigidoptMain(int argc, char* argv[]) {
  CodeInfo::SetCitation(CodeInfo::RigidCitation());
  RunStatus::Start(argc, argv);
  RunFrame::PrintRandomTest();
  tmpfn = RunFrame::TemporaryName();
  if (argc < 2) RunStatus::ErrorTermination("Need one input file name.");

  const MellifluxInput input(argv[1]);
  const std::string bestName = input.resultFileName + "-OPT";
  const std::string lmDirectory = input.resultFileName + "-LM";
  // The running best cluster is written to the working directory after every
  // improving generation: a directory that takes no files would end the run
  // there, and leave behind a directory of minima that blocks the rerun.
  if (!dirwritable("")) {
    RunStatus::ErrorTermination(
        "Cannot write the temporary files \" %s-OPT.cluster/.xyz/.gjf \" in the working "
        "directory to keep the best structure.",
        tmpfn.c_str());
  }
  RunFrame::MakeMinimaDirectory(lmDirectory);
  PrintParameters(input, lmDirectory);

  RMCluster initial;
  initial.LoadRMCluster(input.clusterFileName);
  const double needed = SearchMemory(initial, input.abc.populationSize);
  const double available = RunFrame::MachineMemory();
  if (available > 0.0 && needed > available) {
    RunStatus::ErrorTermination(
        "The size of population (%d) with %d molecules in [ %s ] needs about %.1f GB of memory, "
        "more than this machine has (%.1f GB).",
        input.abc.populationSize, initial.GetNRigidMolecules(), input.inputFileName.c_str(),
        needed / 1e9, available / 1e9);
  }
  PrintComponents(input.clusterFileName, initial);

  RMCluster best;
  std::vector<RMCluster> localMinima;
  std::printf("Artificial Bee Colony Optimization Starts!\n");
  {
    ArtificialBeeColonyOptimizer abc;
    abc.Optimization(input.abc, initial, best, localMinima);
  }
  std::printf("Artificial Bee Colony Optimization Finished!\n\n");

  const std::size_t k =
      std::min(static_cast<std::size_t>(input.abc.savedMinima), localMinima.size());
  std::vector<double> energies;
  for (std::size_t j = 0; j < k; ++j) energies.push_back(localMinima[j].GetEnergy());
  RunFrame::PrintMinimaTable(lmDirectory, energies);
  for (std::size_t j = 0; j < k; ++j) {
    localMinima[j].SaveRMCluster(lmDirectory + "/" + std::to_string(j));
  }

  std::printf("\n");
  best.SaveRMCluster(bestName);
  std::printf(" * Final Global Minimal Energy: %15.8f\n", best.GetEnergy());
  std::printf(" * The Global Minimum is saved as: [ %s.(cluster/xyz/gjf) ]\n", bestName.c_str());
  return RunStatus::NormalTermination();
}

}  // namespace melliflux

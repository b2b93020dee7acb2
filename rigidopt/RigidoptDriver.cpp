/*
 * Runs a structure search from the command line to the saved results. RigidoptMain reads the
 * options and the input, loads the starting cluster, hands it to the funnel or the bee colony
 * search and saves what comes back in best and localMinima. A continued run reads its checkpoint
 * in two steps around the loading of the cluster, because the second step needs the number of
 * molecules. The helpers before it print the parameters, estimate memory and write the results;
 * the global tmpfn must be set before the parameters are printed.
 */
#include "RigidoptDriver.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ArtificialBeeColonyOptimizer.h"
#include "Checkpoint.h"
#include "CodeInfo.h"
#include "FunnelSearchOptimizer.h"
#include "LogMarkers.h"
#include "RigidInput.h"
#include "ProgramOptions.h"
#include "RMCluster.h"
#include "RigidCheckpoint.h"
#include "RigidSearch.h"
#include "RunFrame.h"
#include "RunStatus.h"
#include "StandardOutput.h"
#include "StatusLine.h"
#include "WayBack.h"
#include "tinyfun.h"

namespace melliflux {

namespace {

const std::string kHelp =
    std::string("Usage: rigidopt [options] inputfile\n"
                "Searches for the lowest-energy structure of the cluster of rigid molecules that "
                "inputfile\n"
                "describes.\n"
                "\n"
                "Options (before the input file name):\n"
                "  --funnel    funnel search: each candidate walks from minimum to minimum, mostly\n"
                "              downhill, moving its molecules (all displaced and turned, the\n"
                "              least-bound ones to the best vacant surface sites with fresh\n"
                "              orientations, or a few turned in place); it finds the minima of\n"
                "              larger clusters, such as (H2O)20, that the bee colony search misses.\n"
                "              Same input file, result files and progress table.\n") +
    ProgramOptions::kSearchHelp + ProgramOptions::kNoStatusHelp + ProgramOptions::kHelpHelp;

// A null continued means a fresh run: the "Continued from" line is left out and generation is not
// used.
void PrintParameters(const RigidInput& in, const std::string& lmDirectory,
                     const CheckpointReader* continued, int generation) {
  LogMarkers::PrintSectionTitle("Input/Output Parameters");
  std::printf("Input file name:      %s\n", in.inputFileName.c_str());
  std::printf("%-22s%s\n", LogMarkers::kClusterFileName, in.clusterFileName.c_str());
  std::printf("%-22s%s%s\n", LogMarkers::kRigidoptResult, in.resultFileName.c_str(),
              LogMarkers::kRigidoptFiles);
  std::printf("%-22s%s-OPT\n", LogMarkers::kTemporaryFileName, tmpfn.c_str());
  std::printf("# of saved LMs:       %d\n", in.abc.savedMinima);
  std::printf("LMs are stored in:    %s\n", lmDirectory.c_str());
  if (continued != nullptr) {
    std::printf("Continued from:       generation %d of [ %s ]\n", generation,
                continued->Path().c_str());
  }
  std::printf("\n");
  RunFrame::PrintControlParameters(in.abc);
}

void PrintComponents(const std::string& clusterFileName, const RMCluster& cluster) {
  static const char* const kDashes = " -------------------------------------------------\n";
  LogMarkers::PrintSectionTitle("Cluster Components: from [ " + clusterFileName + " ]");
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
// (population, snapshot, sorted copy, archive merge), each with the pose of
// every molecule, and once for all of them what the copies of a molecule
// kind share (sites, parameters, its file's text).
double SearchMemory(const RMCluster& c, int population) {
  // Relies on the molecules standing in the order of the components. With counts 2 and 3, first is
  // 0 and then 2, so each kind's shared data is counted at its first copy and not again for the
  // others.
  const std::vector<RigidMolecule>& molecules = c.GetRigidMolecules();
  double shared = 0.0;
  std::size_t first = 0;  // the first copy of each component
  for (const auto& component : c.GetComponents()) {
    // Keeps the index inside the list when the counts reach past the molecules that are there, as
    // with an empty cluster.
    if (first < molecules.size()) shared += molecules[first].SharedBytes();
    first += static_cast<std::size_t>(component.second);
  }
  const double cluster = 128.0 + static_cast<double>(molecules.size()) * sizeof(RigidMolecule);
  // The product is formed in double, so a huge population cannot overflow an integer. A population
  // of 100 counts as 400 clusters.
  return shared + 4.0 * static_cast<double>(population) * cluster;
}

// Ends the run when the search would need more memory than the machine has.
void CheckMemory(const RigidInput& input, const RMCluster& initial) {
  const double needed = SearchMemory(initial, input.abc.populationSize);
  const double available = RunFrame::MachineMemory();
  // A machine memory of zero or less skips the check, so the run goes on without an estimate to
  // compare.
  if (available > 0.0 && needed > available) {
    RunStatus::ErrorTermination(
        "The size of population (%d) with %d molecules in [ %s ] needs about %.1f GB of memory, "
        "more than this machine has (%.1f GB).",
        input.abc.populationSize, initial.GetNRigidMolecules(), input.inputFileName.c_str(),
        needed / 1e9, available / 1e9);
  }
}

// The results report, the saved minima and the global minimum.
void SaveResults(const RigidInput& input, const std::string& lmDirectory, const RMCluster& best,
                 const std::vector<RMCluster>& localMinima) {
  // Fewer minima may have been found than the input asks for: with savedMinima 10 and 4 found, k
  // is 4 and the files are named 0 to 3.
  const std::size_t k =
      std::min(static_cast<std::size_t>(input.abc.savedMinima), localMinima.size());
  std::vector<double> energies;
  for (std::size_t j = 0; j < k; ++j) energies.push_back(localMinima[j].GetEnergy());
  // The energies go into the table in the order of localMinima, the same order that numbers the
  // files below.
  RunFrame::PrintMinimaTable(lmDirectory, energies);
  for (std::size_t j = 0; j < k; ++j) {
    localMinima[j].SaveRMCluster(lmDirectory + "/" + std::to_string(j));
  }

  std::printf("\n");
  // The best cluster is written from its own object, not from localMinima, so it is saved even
  // when the list of minima is empty.
  const std::string bestName = input.resultFileName + "-OPT";
  best.SaveRMCluster(bestName);
  std::printf(" * Final Global Minimal Energy: %15.8f\n", best.GetEnergy());
  std::printf(" * The Global Minimum is saved as: [ %s.(cluster/xyz/gjf) ]\n", bestName.c_str());
}

}  // namespace

int RigidoptMain(int argc, char* argv[]) {
  const ProgramOptions options = ProgramOptions::Read(
      argc, argv, "rigidopt",
      ProgramOptions::kFunnel | ProgramOptions::kContinue | ProgramOptions::kSeed |
          ProgramOptions::kCheckpointInterval | ProgramOptions::kNoStatus);
  // Help ends the program only if the options were read without a problem; otherwise control goes
  // on to RunFrame::Start with the options as read.
  if (options.help && options.problem.empty()) {
    std::fputs(kHelp.c_str(), stdout);
    return StandardOutput::Finish(0, RunStatus::ErrorExit);
  }
  CodeInfo::SetCitation(CodeInfo::RigidCitation());
  RunFrame::Start(argc, argv, options);
  // Set before the working directory is checked and the parameters are printed, since both use
  // this name.
  tmpfn = RunFrame::TemporaryName();
  WayBack::Prepare("rigidopt", options);

  const RigidInput input(options.inputFile);
  // The output names all derive from the result file name: "w6" gives the directory "w6-LM", the
  // checkpoint "w6.checkpoint" and the final structure "w6-OPT".
  const std::string lmDirectory = input.resultFileName + "-LM";
  const std::string checkpointPath = input.resultFileName + ".checkpoint";
  std::unique_ptr<CheckpointReader> reader;
  RigidCheckpoint continued;
  // The head is checked against the input alone, before the cluster is loaded, so a checkpoint of
  // the other kind of search or of another population size is caught early. In a fresh run reader
  // stays null, which later steps take as the sign that nothing is continued.
  if (options.resume) {
    reader = std::make_unique<CheckpointReader>(checkpointPath, "rigidopt");
    continued.ReadHead(*reader);
    continued.header.Check(*reader, options.funnel ? "funnel" : "colony", input.abc.populationSize,
                           input.inputFileName);
  }
  RunFrame::CheckWorkingDirectory(tmpfn, ".cluster/.xyz/.gjf");
  // A continued run does not make the directory here; it deals with it only after the checkpoint
  // has passed all the checks below.
  if (!options.resume) RunFrame::MakeMinimaDirectory(lmDirectory, checkpointPath);
  PrintParameters(input, lmDirectory, reader.get(), continued.header.generation);

  RMCluster initial;
  initial.LoadRMCluster(input.clusterFileName);
  // Needs the loaded molecules for its estimate, and comes before the checkpoint's body is read
  // and the search starts.
  CheckMemory(input, initial);
  if (reader != nullptr) {
    // The fit with the loaded cluster is checked first, because ReadBody is given a size computed
    // from that cluster's number of molecules.
    continued.fit.Check(*reader, initial, input.clusterFileName);
    continued.ReadBody(*reader, RigidPoses::Of(initial.GetNRigidMolecules()),
                       input.abc.savedMinima);
    // An edited file with a fitting checksum must not bring in energies
    // that its poses do not have.
    RigidSearch::CheckEnergies(*reader, continued, initial);
    // Last: a checkpoint of other molecules is refused for that, not for its generations.
    continued.header.CheckUnfinished(*reader, input.abc.maximalGeneration, input.inputFileName);
    RunFrame::KeepMinimaDirectory(lmDirectory);
  }
  PrintComponents(input.clusterFileName, initial);
  StatusLine::Start(!options.noStatus, "generation");
  Checkpoint::Configure(checkpointPath, "rigidopt", options.checkpointInterval);
  WayBack::Arm(checkpointPath, reader != nullptr);
  if (reader != nullptr) Checkpoint::ContinuesFrom(continued.Progress());

  RMCluster best;
  std::vector<RMCluster> localMinima;
  // The two searches are different types, so the lambda is generic. It takes the search by value
  // and gives it a pointer to continued, which lives in this function and so outlasts the run. The
  // results come back through best and localMinima.
  const auto run = [&](auto search) {
    search.resume = reader != nullptr ? &continued : nullptr;
    search.Run(input.abc, initial, best, localMinima);
  };
  std::printf("Artificial Bee Colony Optimization Starts!\n");
  if (options.funnel) {
    run(FunnelSearchOptimizer::Search(RigidSearch(initial)));
  } else {
    run(ArtificialBeeColonyOptimizer::Search(RigidSearch(initial)));
  }
  std::printf("Artificial Bee Colony Optimization Finished!\n\n");

  // Comes after the search has returned, since best and localMinima are empty objects until then.
  SaveResults(input, lmDirectory, best, localMinima);
  Checkpoint::WarnIfStale();
  return RunStatus::NormalTermination();
}

}  // namespace melliflux

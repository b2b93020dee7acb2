#include "IsomerscanDriver.h"

#include <sys/stat.h>

#include <omp.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "CalculationEngine.h"
#include "CalculationQueue.h"
#include "Checkpoint.h"
#include "Cluster.h"
#include "ExchangeProtocol.h"
#include "IsomerInput.h"
#include "LogMarkers.h"
#include "ProgramOptions.h"
#include "RunFrame.h"
#include "RunStatus.h"
#include "ScanCheckpoint.h"
#include "StandardOutput.h"
#include "StructureGenerator.h"
#include "TransientFiles.h"
#include "tinyfun.h"

namespace melliflux {

namespace {

const std::string kRule(63, LogMarkers::kSectionRule);

const char* const kHelp =
    "Usage: isomerscan [options] inputfile\n"
    "Searches for the isomers of the chemical formula that inputfile gives: many starting\n"
    "structures, each relaxed by the commands of inputfile.\n"
    "\n"
    "Options (before the input file name):\n"
    "  --continue  go on with the stopped scan of inputfile: take back the calculations saved\n"
    "              in the result name + \"-LM\" directory and run the remaining ones, with the\n"
    "              random numbers of its checkpoint file (the result name + \".checkpoint\")\n"
    "  --seed N    seed the random numbers with N (0 to 4294967295) instead of the clock;\n"
    "              a scan with the same seed makes the same starting structures\n"
    "  --checkpoint-interval SECONDS\n"
    "              write the checkpoint at most every SECONDS seconds (default 60; 0: after\n"
    "              every calculation); it is always written when the scan ends\n"
    "  --calc-timeout SECONDS\n"
    "              end a calculation still running after SECONDS seconds (SIGTERM, SIGKILL\n"
    "              5 s later); it shows as a failed row\n";

// Exchange-file base name of calculation i: unique per process and
// calculation. It reaches the user's shell commands, so user and host names
// keep only their shell-safe characters (and no '/').
std::string BaseName(int i) {
  return ShellSafeName(RunFrame::TemporaryName()) + "-" + std::to_string(i);
}

// Makes the directory of the saved structures, or takes over one that a
// scan killed before it saved anything left (RunFrame::LeftEmpty, with the
// checkpoint file checkpoint; "" takes over none).
void MakeScanDirectory(const std::string& directory, const std::string& checkpoint) {
  if (!makedir(directory) && !RunFrame::LeftEmpty(directory, checkpoint)) {
    RunStatus::ErrorTermination(
        "Cannot create the directory [ %s ] to store the local minima. If this directory "
        "already exists, please delete it.",
        directory.c_str());
  }
  // An error before the first file: no directory to block the rerun. (The
  // directory that a continued scan finds is the earlier scan's, not made
  // here, and stays.)
  TransientFiles::AddEmptyDirectory(directory);
}

}  // namespace

int IsomerscanMain(int argc, char* argv[]) {
  const ProgramOptions options = ProgramOptions::Read(
      argc, argv, "isomerscan",
      ProgramOptions::kContinue | ProgramOptions::kSeed | ProgramOptions::kCheckpointInterval |
          ProgramOptions::kCalcTimeout);
  if (options.help && options.problem.empty()) {
    std::fputs(kHelp, stdout);
    std::fputs(ProgramOptions::kHelpHelp, stdout);
    return StandardOutput::Finish(0, RunStatus::ErrorExit);
  }
  RunStatus::Start(argc, argv);
  RunFrame::PrintRandomTest(options.seeded, options.seed);
  if (!options.problem.empty()) RunStatus::ErrorTermination("%s", options.problem.c_str());
  if (options.inputFile.empty()) RunStatus::ErrorTermination("Need one input file name.");

  const IsomerInput input(options.inputFile);
  const std::string directory = input.resultName + LogMarkers::kMinimaDirectory;
  const std::string checkpointPath = input.resultName + ".checkpoint";
  std::unique_ptr<CheckpointReader> reader;
  ScanCheckpoint continued;
  if (options.resume) {
    reader = std::make_unique<CheckpointReader>(checkpointPath, "isomerscan");
    continued.Read(*reader);
    continued.Check(*reader, input.formula, input.structureType, input.maxCalculations,
                    input.inputFileName);
    struct stat info {};
    const bool found = ::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    // A scan stopped before its first structure was saved leaves no
    // directory: there is nothing to take back, and it is made anew.
    if (!found && continued.saved > 0) {
      RunStatus::ErrorTermination(
          "Cannot find the directory [ %s ] of the scan to continue.", directory.c_str());
    }
    if (!found) MakeScanDirectory(directory, "");
  } else {
    MakeScanDirectory(directory, checkpointPath);
  }

  LogMarkers::PrintSectionTitle("Input/Output Parameters");
  std::printf("Input file name:       %s\n", input.inputFileName.c_str());
  std::printf("%-23s%s\n", LogMarkers::kIsomerscanResult, directory.c_str());
  std::printf("\n");
  LogMarkers::PrintSectionTitle("Cluster Information");
  std::printf("%10s %10s\n", "Symbol", "#");
  for (const auto& [symbol, count] : input.formula) std::printf("%10s %10d\n", symbol.c_str(), count);
  const int N = input.AtomCount();
  std::printf("%10s %10d\n", "Sum", N);
  std::printf("\n");
  LogMarkers::PrintSectionTitle("Structure Generation");
  StructureGenerator generator;
  generator.Initialization(input.structureType, N);
  std::printf("\n");
  LogMarkers::PrintSectionTitle("External Commands");
  for (const std::string& command : input.commands) std::printf("%s\n", command.c_str());
  std::printf("\n");
  LogMarkers::PrintSectionTitle("Isomer Optimization");
  std::printf("Will perform at most %d calculations.\n", input.maxCalculations);
  int first = 0;
  if (reader != nullptr) {
    // The template as the stopped scan left it: the same sites in the same order.
    if (continued.sites.size() != generator.Sites().size()) reader->Damaged();
    generator.SetSites(continued.sites);
    RestoreGenerators(continued.generators);
    first = TakeBackCalculations(directory, input.formula, continued.made, generator);
    std::printf("Continued from [ %s ]: %d calculations taken back from [ %s ].\n",
                checkpointPath.c_str(), first, directory.c_str());
  }
  SetCalculationTimeLimit(options.calcTimeout);
  Checkpoint::Configure(checkpointPath, "isomerscan", options.checkpointInterval);
  if (reader != nullptr) Checkpoint::ContinuesFrom(continued.Progress());
  const auto publish = [&](int saved, int made, bool final) {
    Checkpoint::Publish<ScanCheckpoint>(
        [&](ScanCheckpoint& s) {
          s.formula = input.formula;
          s.structureType = input.structureType;
          s.saved = saved;
          s.made = made;
          s.sites = generator.Sites();
          SaveGenerators(s.generators);
        },
        final);
  };
  // Written at once for a new scan: every structure it saves from here on
  // can be taken back by a continued scan, however soon it is stopped.
  publish(first, first, reader == nullptr);

  std::printf("%s\n", kRule.c_str());
  static_assert(std::size(LogMarkers::kCalculationColumns) == 4, "a title for each column");
  const char* const* title = LogMarkers::kCalculationColumns;
  std::printf("%5s %15s %10s   %s\n", title[0], title[1], title[2], title[3]);
  std::printf("%s\n", kRule.c_str());

  // As many calculations in flight as there are threads. Starting
  // structures are made in calculation order from the one random stream, a
  // splice from the best of the calculations finished by then; rows and
  // files follow calculation order. With one thread the row's number shows
  // while its calculation runs, as the commands' own output may follow it.
  const CalculationEngine engine;
  CalculationQueue queue(engine, input.commands, BaseName, omp_get_max_threads());
  const bool serial = queue.Threads() == 1;
  std::map<int, CalculationQueue::Finished> finished;
  int next = first;
  for (int row = first; row < input.maxCalculations;) {
    while (next < input.maxCalculations && queue.HasRoom()) {
      Cluster cluster;
      generator.OneCluster(input.formula, cluster);
      if (serial) std::printf("%5d ", next);
      queue.Submit(next++, cluster);
    }
    CalculationQueue::Finished f = queue.Next();
    generator.AddSample(f.cluster);
    const int index = f.index;
    finished.emplace(index, std::move(f));
    for (auto it = finished.find(row); it != finished.end(); it = finished.find(row)) {
      const CalculationQueue::Finished& done = it->second;
      done.cluster.Save(directory + "/" + std::to_string(row));
      if (!serial) std::printf("%5d ", row);
      std::printf("%15.8f %10u   %s\n", done.cluster.GetEnergy(), done.seconds,
                  done.status.c_str());
      finished.erase(it);
      ++row;
      publish(row, next, row == input.maxCalculations);
    }
  }

  std::printf("%s\n", kRule.c_str());
  std::printf("%s\n", LogMarkers::kCalculationsFinished);
  if (options.calcTimeout > 0.0) {
    std::printf("Calculations stopped at the time limit of %g s: %d\n", options.calcTimeout,
                StoppedCalculations());
  }
  Checkpoint::WarnIfStale();
  std::printf("\n");
  return RunStatus::NormalTermination();
}

}  // namespace melliflux

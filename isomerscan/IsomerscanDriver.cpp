#include "IsomerscanDriver.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "CalculationEngine.h"
#include "Cluster.h"
#include "ExchangeProtocol.h"
#include "IsomerInput.h"
#include "ProgramOptions.h"
#include "RunFrame.h"
#include "RunStatus.h"
#include "StandardOutput.h"
#include "StructureGenerator.h"
#include "TransientFiles.h"
#include "tinyfun.h"

namespace melliflux {

namespace {

const std::string kRule(63, '=');

const char* const kHelp =
    "Usage: isomerscan [options] inputfile\n"
    "Searches for the isomers of the chemical formula that inputfile gives: many starting\n"
    "structures, each relaxed by the commands of inputfile.\n"
    "\n"
    "Options (before the input file name):\n"
    "  --seed N  seed the random numbers with N (0 to 4294967295) instead of the clock;\n"
    "            a scan with the same seed makes the same starting structures.\n"
    "  --help    print this help and exit\n";

// Exchange-file base name of calculation i: unique per process and
// calculation. It reaches the user's shell commands, so user and host names
// keep only their shell-safe characters (and no '/').
std::string BaseName(int i) {
  return ShellSafeName(RunFrame::TemporaryName()) + "-" + std::to_string(i);
}

}  // namespace

int IsomerscanMain(int argc, char* argv[]) {
  const ProgramOptions options =
      ProgramOptions::Read(argc, argv, "isomerscan", ProgramOptions::kSeed);
  if (options.help && options.problem.empty()) {
    std::fputs(kHelp, stdout);
    return StandardOutput::Finish(0, RunStatus::ErrorExit);
  }
  RunStatus::Start(argc, argv);
  RunFrame::PrintRandomTest(options.seeded, options.seed);
  if (!options.problem.empty()) RunStatus::ErrorTermination("%s", options.problem.c_str());
  if (options.inputFile.empty()) RunStatus::ErrorTermination("Need one input file name.");

  const IsomerInput input(options.inputFile);
  const std::string directory = input.resultName + "-LM";
  if (!makedir(directory)) {
    RunStatus::ErrorTermination(
        "Cannot create the directory [ %s ] to store the local minima. If this directory already "
        "exists, please delete it.",
        directory.c_str());
  }
  TransientFiles::AddEmptyDirectory(directory);  // an error before the first file: no block

  std::printf(" -- Input/Output Parameters --\n");
  std::printf("Input file name:       %s\n", input.inputFileName.c_str());
  std::printf("Result file directory: %s\n", directory.c_str());
  std::printf("\n");
  std::printf(" -- Cluster Information --\n");
  std::printf("%10s %10s\n", "Symbol", "#");
  for (const auto& [symbol, count] : input.formula) std::printf("%10s %10d\n", symbol.c_str(), count);
  const int N = input.AtomCount();
  std::printf("%10s %10d\n", "Sum", N);
  std::printf("\n");
  std::printf(" -- Structure Generation --\n");
  StructureGenerator generator;
  generator.Initialization(input.structureType, N);
  std::printf("\n");
  std::printf(" -- External Commands --\n");
  for (const std::string& command : input.commands) std::printf("%s\n", command.c_str());
  std::printf("\n");
  std::printf(" -- Isomer Optimization --\n");
  std::printf("Will perform at most %d calculations.\n", input.maxCalculations);

  std::printf("%s\n", kRule.c_str());
  std::printf("%5s %15s %10s   %s\n", "#", "Energy", "Time", "State");
  std::printf("%s\n", kRule.c_str());

  const CalculationEngine engine;
  for (int i = 0; i < input.maxCalculations; ++i) {
    const std::string basename = BaseName(i);
    Cluster cluster;
    generator.OneCluster(input.formula, cluster);
    std::printf("%5d ", i);
    std::string status;
    const std::time_t start = std::time(nullptr);
    engine.LocalOptimization(cluster, status, basename, input.commands);
    const std::time_t end = std::time(nullptr);
    std::uint32_t seconds = 0;
    RunStatus::GetRunningTime(end, start, seconds);
    cluster.Save(directory + "/" + std::to_string(i));
    generator.AddSample(cluster);
    std::printf("%15.8f %10u   %s\n", cluster.GetEnergy(), seconds, status.c_str());
  }

  std::printf("%s\n", kRule.c_str());
  std::printf("All the calculations are finished!\n");
  std::printf("\n");
  return RunStatus::NormalTermination();
}

}  // namespace melliflux

#include "AtomoptDriver.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "ForceFieldTable.h"
#include "MellifluxInput.h"
#include "ProgramOptions.h"
#include "RunFrame.h"
#include "RunStatus.h"
#include "StandardOutput.h"
#include "Work.h"
#include "tinyfun.h"

namespace melliflux {

namespace {

void PrintParameters(const MellifluxInput& in, const std::string& lmDirectory) {
  std::printf(" -- Input/Output Parameters --\n");
  std::printf("Input file name:              %s\n", in.inputFileName.c_str());
  std::printf("Cluster size:                 %d\n", in.atomCount);
  if (in.seedFileName == RANDOMGUESSFLAG) {
    std::printf("Initial guess:                Random generated\n");
  } else {
    std::printf("Initial guess:                from file [ %s ]\n", in.seedFileName.c_str());
  }
  std::printf("Force field type:             %s\n", in.forceFieldType.c_str());
  std::printf("Force field parameters:       %s\n", in.forceFieldFileName.c_str());
  std::printf("Result will be stored in:     %s.gjf/.xyz\n", in.resultFileName.c_str());
  std::printf("Temporary file name:          %s-OPT.gjf/.xyz\n", tmpfn.c_str());
  std::printf("# of saved LMs:               %d\n", in.abc.savedMinima);
  std::printf("LMs are stored in:            %s\n", lmDirectory.c_str());
  std::printf("\n");
  RunFrame::PrintControlParameters(in.abc);
}

const char* const kHelp =
    "Usage: atomopt [options] inputfile\n"
    "Searches for the lowest-energy structure of the atomic cluster that inputfile describes.\n"
    "\n"
    "Options (before the input file name):\n"
    "  --funnel  funnel search: each candidate walks downhill from minimum to minimum,\n"
    "            moving a few atoms at a time (the least-bound surface atoms to the best\n"
    "            vacant surface sites or into the interior); it finds global minima in\n"
    "            narrow funnels, such as LJ75 and LJ98, that the bee colony search misses.\n"
    "            Same input file, result files and progress table.\n"
    "  --seed N  seed the random numbers with N (0 to 4294967295) instead of the clock;\n"
    "            with OMP_NUM_THREADS=1 a run with the same seed is repeated exactly.\n"
    "  --help    print this help and exit\n"
    "\n"
    "Without an option the search is the artificial bee colony search.\n";

}  // namespace

int AtomoptMain(int argc, char* argv[]) {
  const ProgramOptions options = ProgramOptions::Read(
      argc, argv, "atomopt", ProgramOptions::kFunnel | ProgramOptions::kSeed);
  if (options.help && options.problem.empty()) {
    std::fputs(kHelp, stdout);
    return StandardOutput::Finish(0, RunStatus::ErrorExit);
  }
  RunStatus::Start(argc, argv);
  RunFrame::PrintRandomTest(options.seeded, options.seed);
  tmpfn = RunFrame::TemporaryName();
  if (!options.problem.empty()) RunStatus::ErrorTermination("%s", options.problem.c_str());
  if (options.inputFile.empty()) RunStatus::ErrorTermination("Need one input file name.");
  const bool funnel = options.funnel;

  const MellifluxInput input(options.inputFile);
  const std::string lmDirectory = input.resultFileName + "-LM";
  RunFrame::CheckWorkingDirectory(tmpfn, ".gjf/.xyz");
  RunFrame::MakeMinimaDirectory(lmDirectory);
  PrintParameters(input, lmDirectory);

  const ForceFieldEntry* entry = FindForceField(input.forceFieldType);
  if (entry == nullptr) {
    RunStatus::ErrorTermination("Unkown force field: %s.", input.forceFieldType.c_str());
  }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
  std::printf(entry->announcement, input.forceFieldFileName.c_str());
#pragma GCC diagnostic pop
  VisitForceField(*entry, [&](auto tag) {
    using FF = typename decltype(tag)::type;
    Work<FF>(input, lmDirectory, funnel);
  });
  return RunStatus::NormalTermination();
}

}  // namespace melliflux

#include "AtomoptDriver.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "ForceFieldTable.h"
#include "MellifluxInput.h"
#include "RunFrame.h"
#include "RunStatus.h"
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
  std::printf(" -- ABC Control Parameters --\n");
  std::printf("Population size:      %15d\n", in.abc.populationSize);
  std::printf("Maximal generation:   %15d\n", in.abc.maximalGeneration);
  std::printf("Scout limit:          %15d\n", in.abc.scoutLimit);
  std::printf("Amplitude:            %15.8f\n", in.abc.amplitude);
  std::printf("\n");
}

}  // namespace

int AtomoptMain(int argc, char* argv[]) {
  RunStatus::Start(argc, argv);
  RunFrame::PrintRandomTest();
  tmpfn = RunFrame::TemporaryName();
  if (argc < 2) RunStatus::ErrorTermination("Need one input file name.");

  const MellifluxInput input(argv[1]);
  const std::string lmDirectory = input.resultFileName + "-LM";
  // Every generation may rewrite the "-OPT" files in the working directory.
  // One that takes no files must stop the run here, before the search, and
  // before a "-LM" directory exists that would block the rerun.
  if (!dirwritable("")) {
    RunStatus::ErrorTermination(
        "Cannot write the temporary files \" %s-OPT.gjf/.xyz \" in the working directory to "
        "keep the best structure.",
        tmpfn.c_str());
  }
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
    Work<FF>(input, lmDirectory);
  });
  return RunStatus::NormalTermination();
}

}  // namespace melliflux

#include "MellifluxInput.h"

#include <omp.h>

#include "ForceField.h"
#include "InputFileLines.h"
#include "RunFrame.h"
#include "RunStatus.h"
#include "tinyfun.h"

namespace melliflux {

const std::string RANDOMGUESSFLAG = "*";

namespace {

// Memory the search holds for a population of clusters of atoms atoms, in
// bytes, counted low: the population, its snapshot, the sorted copy and the
// archive merge (four clusters per nectar), each with 3N coordinates and N
// symbols; and per thread a few trial clusters, the seed-lattice sites and
// the relaxation's history of 2 x 6 gradients.
double SearchMemory(int atoms, int population) {
  const double n = atoms;
  const double cluster = 128.0 + 3.0 * n * sizeof(double) + n * sizeof(std::string);
  const double threads = omp_get_max_threads();
  const double perThread = 4.0 * cluster + 3.0 * n * sizeof(double) * (1.0 + 12.0 + 4.0);
  return 4.0 * static_cast<double>(population) * cluster + threads * perThread;
}

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

MellifluxInput::MellifluxInput(const std::string& fileName) : inputFileName(fileName) {
  InputFileLines in(fileName);
  atomCount = in.Integer("An integer is required for the number of atoms.");
  in.Positive(atomCount, "The number of atoms (%d) in [ %s ] should be positive.");
  // Counts are checked before any arithmetic or allocation uses them: a
  // request that cannot be met ends here, not after minutes of work.
  if (atomCount > kMaxAtoms) {
    RunStatus::ErrorTermination("The number of atoms (%d) in [ %s ] should not exceed %d.",
                                atomCount, fileName.c_str(), kMaxAtoms);
  }
  seedFileName = in.Word("Cannot read the seed input file name.");
  forceFieldType = in.Word("Cannot read the force field type.");
  forceFieldFileName = in.Word("Cannot read the force field parameter file name.");
  abc.populationSize = in.Integer("An integer is required for the size of population.");
  in.Positive(abc.populationSize, "The size of population (%d) in [ %s ] should be positive.");
  const double needed = SearchMemory(atomCount, abc.populationSize);
  const double available = RunFrame::MachineMemory();
  if (available > 0.0 && needed > available) {
    RunStatus::ErrorTermination(
        "The size of population (%d) with %d atoms in [ %s ] needs about %.1f GB of memory, more "
        "than this machine has (%.1f GB).",
        abc.populationSize, atomCount, fileName.c_str(), needed / 1e9, available / 1e9);
  }
  in.SearchSettings(abc, resultFileName);
}

#pragma GCC diagnostic pop

std::string MellifluxInput::triminput(const std::string& line) { return melliflux::triminput(line); }

}  // namespace melliflux

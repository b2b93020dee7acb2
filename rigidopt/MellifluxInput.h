#ifndef MELLIFLUX_RIGIDOPT_MELLIFLUXINPUT_H
#define MELLIFLUX_RIGIDOPT_MELLIFLUXINPUT_H

#include <string>

#include "ABCparam.h"

namespace melliflux {

// Base name of the running best structure ("-OPT" files); set once by the driver.
extern std::string tmpfn;

// The seven-line input file of rigidopt, validated on construction; the
// first error ends the run.
class MellifluxInput {
 public:
  // Largest population a run accepts: every nectar is a whole cluster, held
  // several times over (population, snapshots, trials).
  static constexpr int kMaxPopulation = 100000;

  explicit MellifluxInput(const std::string& fileName);

  std::string inputFileName;
  std::string clusterFileName;
  ABCparam abc;
  std::string resultFileName;
};

}  // namespace melliflux

#endif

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
  explicit MellifluxInput(const std::string& fileName);

  std::string inputFileName;
  std::string clusterFileName;
  ABCparam abc;
  std::string resultFileName;
};

}  // namespace melliflux

#endif

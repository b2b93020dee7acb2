#ifndef MELLIFLUX_RIGIDOPT_RIGIDINPUT_H
#define MELLIFLUX_RIGIDOPT_RIGIDINPUT_H

#include <string>

#include "ABCparam.h"

namespace melliflux {

// The seven-line input file of rigidopt, validated on construction; the
// first error ends the run.
class RigidInput {
 public:
  explicit RigidInput(const std::string& fileName);

  std::string inputFileName;
  std::string clusterFileName;
  ABCparam abc;
  std::string resultFileName;
};

}  // namespace melliflux

#endif

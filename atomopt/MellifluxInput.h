#ifndef MELLIFLUX_ATOMOPT_MELLIFLUXINPUT_H
#define MELLIFLUX_ATOMOPT_MELLIFLUXINPUT_H

#include <string>

#include "ABCparam.h"

namespace melliflux {

// A seed file name equal to this requests a random starting structure.
extern const std::string RANDOMGUESSFLAG;

// The ten-line input file of atomopt, validated on construction; the first
// error ends the run.
class MellifluxInput {
 public:
  explicit MellifluxInput(const std::string& fileName);

  static std::string triminput(const std::string& line);

  std::string inputFileName;
  int atomCount = 0;
  std::string seedFileName;
  std::string forceFieldType;
  std::string forceFieldFileName;
  ABCparam abc;
  std::string resultFileName;
};

}  // namespace melliflux

#endif

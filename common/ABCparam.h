#ifndef MELLIFLUX_COMMON_ABCPARAM_H
#define MELLIFLUX_COMMON_ABCPARAM_H

namespace melliflux {

// Control record of the bee colony, in the order of the input file's values.
struct ABCparam {
  int populationSize = 0;
  int maximalGeneration = 0;
  int scoutLimit = 0;
  double amplitude = 0.0;
  int savedMinima = 0;
};

}  // namespace melliflux

#endif

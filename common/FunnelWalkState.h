#ifndef MELLIFLUX_COMMON_FUNNELWALKSTATE_H
#define MELLIFLUX_COMMON_FUNNELWALKSTATE_H

#include <vector>

namespace melliflux {

// What a funnel walk carries from one generation to the next, apart from
// the population itself: plain data, so that a run can be saved and
// continued exactly.
struct FunnelWalkState {
  // Per nectar, the generation of its last gain (or of its fresh start):
  // the last time its walk went below its own lowest energy.
  std::vector<int> lastGain;
  // Per nectar, the lowest energy of its walk since its fresh start.
  std::vector<double> walkBest;
  // The length of the moves: the neighbour distance of the best structure
  // of the first population.
  double distance = 0.0;
  // The pull of the first relaxation phase (0: none).
  double weight = 0.0;
  // The temperature of the acceptance, as an energy (kT); 0: downhill only.
  double temperature = 0.0;

  bool operator==(const FunnelWalkState& o) const {
    return lastGain == o.lastGain && walkBest == o.walkBest && distance == o.distance &&
           weight == o.weight && temperature == o.temperature;
  }
};

}  // namespace melliflux

#endif

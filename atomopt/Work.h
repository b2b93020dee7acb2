#ifndef MELLIFLUX_ATOMOPT_WORK_H
#define MELLIFLUX_ATOMOPT_WORK_H

#include <string>

#include "MellifluxInput.h"

namespace melliflux {

// One whole optimization of atomopt for force-field class FF.
template <class FF>
void Work(const MellifluxInput& input, const std::string& lmDirectory) {
  FF forceField(input.forceFieldFileName);
  (void)lmDirectory;
}

}  // namespace melliflux

#endif

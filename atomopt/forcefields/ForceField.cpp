/*
 * Gives the concrete force fields their common parts: an energy-only call built on their
 * EnergyGrad, a size check, and two external-program operations that end the run here.
 */
#include "ForceField.h"

#include "RunStatus.h"

namespace melliflux {

double ForceField::Energy(const std::vector<double>& x) const {
  std::vector<double> scratch;
  // The gradient is computed anyway and dropped; a local scratch vector keeps concurrent callers
  // apart.
  return EnergyGrad(x, scratch);
}

double ForceField::ComputeEnergy(const std::vector<double>&, const std::vector<std::string>&,
                                 const std::string&) const {
  RunStatus::ErrorTermination(
      "It is not allowed to call ComputeEnergy in class other than ForceFieldExternalProgram.");
}

double ForceField::LocalOptimization(std::vector<double>&, const std::vector<std::string>&,
                                     const std::string&) const {
  RunStatus::ErrorTermination(
      "It is not allowed to call LocalOptimization in class other than ForceFieldExternalProgram.");
}

void ForceField::CheckConfiguration(const std::vector<double>& x, int dof) {
  // Compares coordinates, not atoms: with dof 9, ten values are refused although both printed
  // counts are 3.
  if (static_cast<long>(x.size()) != dof) {
    RunStatus::ErrorTermination(
        "The number of force field parameters (%d) and the cluster (%d) are not consistent!",
        dof / 3, static_cast<int>(x.size() / 3));
  }
}

}  // namespace melliflux

#ifndef MELLIFLUX_ATOMOPT_FORCEFIELDS_FORCEFIELDEXTERNALPROGRAM_H
#define MELLIFLUX_ATOMOPT_FORCEFIELDS_FORCEFIELDEXTERNALPROGRAM_H

#include <string>
#include <vector>

#include "ForceField.h"

namespace melliflux {

// Energies and relaxations computed by the user's own commands. The command
// file holds the atom count N on line 1, then the optimization block and the
// energy block, each closed by a ">>>>" marker line. A computation writes
// the structure to basename.xyz, runs the block's lines through the shell with
// "$inp$", "$out$" and "$xxx$" filled in, reads the energy (as written, no
// unit conversion) and the coordinates back from basename.out, and removes
// both files. Structures are 3N coordinates (x, y, z per atom) and N symbols.
//
// There is no gradient: EnergyGrad ends the run. The object is read-only, so
// threads may compute at the same time as long as their base names differ.
class ForceFieldExternalProgram : public ForceField {
 public:
  explicit ForceFieldExternalProgram(const std::string& path);

  // Never returns: there is no gradient to give.
  double EnergyGrad(const std::vector<double>& x, std::vector<double>& g) const override;
  int GetN() const override { return N; }
  int GetDOF() const override { return DOF; }

  // Energy of x by the energy commands; x stays as it is.
  double ComputeEnergy(const std::vector<double>& x, const std::vector<std::string>& symbols,
                       const std::string& basename) const;
  // Energy after the optimization commands; x becomes the relaxed structure.
  double LocalOptimization(std::vector<double>& x, const std::vector<std::string>& symbols,
                           const std::string& basename) const;

  // The steps of one computation. Every failure ends the run and leaves the
  // exchange files behind for the user to inspect. A computation stopped at
  // its time limit (--calc-timeout) is a failed structure instead: x stays
  // as it was and the energy is infinite.
  double ComputationByExternalProgram(std::vector<double>& x,
                                      const std::vector<std::string>& symbols,
                                      const std::string& basename, bool relax) const;
  void WriteInputXYZFile(const std::vector<double>& x, const std::vector<std::string>& symbols,
                         const std::string& path) const;
  // False when the calculation's time limit stopped it.
  bool RunExternalProgram(const std::string& commands, const std::string& inputPath,
                          const std::string& outputPath, const std::string& basename) const;
  void ReadOutputXYZFile(std::vector<double>& x, double& energy, const std::string& path) const;
  void DeleteTmpFiles(const std::string& inputPath, const std::string& outputPath) const;

  // The two blocks, each line followed by "\n".
  const std::string& OptimizationCommands() const { return optcmds; }
  const std::string& EnergyCommands() const { return energycmds; }

 private:
  int N = 0;
  int DOF = 0;
  std::string optcmds;
  std::string energycmds;
};

}  // namespace melliflux

#endif

#ifndef MELLIFLUX_COMMON_ENERGYUNIT_H
#define MELLIFLUX_COMMON_ENERGYUNIT_H

#include <string>

namespace melliflux {

// The unit of a run's energies and its size in kJ/mol. Conversions from the
// CODATA 2018 recommended values (E. Tiesinga et al., Rev. Mod. Phys. 93,
// 025010 (2021)): hartree 4.3597447222071e-18 J, electronvolt
// 1.602176634e-19 J, Boltzmann constant 1.380649e-23 J/K, Avogadro
// constant 6.02214076e23 /mol; the thermochemical calorie is 4.184 J.
// Reduced units (Lennard-Jones epsilon) and the unknown unit of a force
// field have no size in kJ/mol.
struct EnergyUnit {
  std::string name;       // as tables show it: "hartree", "kJ/mol", ...
  double kJPerMol = 0.0;  // one unit in kJ/mol; 0 where there is none

  bool Converts() const { return kJPerMol > 0.0; }
  // Reduced units (Lennard-Jones sigma and epsilon): lengths are no
  // Angstrom either, and bonds are contacts (BondGraph).
  bool Reduced() const { return name == "reduced units"; }

  // The unit an option names: hartree (or au, Eh), ev, kj/mol, kcal/mol,
  // kelvin (or K), reduced; case does not matter. False for any other word.
  static bool FromName(const std::string& word, EnergyUnit& unit);
  // The names FromName takes, for messages and help texts.
  static const char* const kNames;

  static EnergyUnit Hartree();
  static EnergyUnit KJPerMol();
  // A force field's own unit, not known to the reader.
  static EnergyUnit Unknown();
};

}  // namespace melliflux

#endif

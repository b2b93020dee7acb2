/*
 * Maps unit names to a display name and a size in kJ/mol, derived from constants in joules times
 * Avogadro's constant, over 1000 for J to kJ.
 */
#include "EnergyUnit.h"

#include <cctype>

namespace melliflux {

namespace {

const double kAvogadro = 6.02214076e23;             // /mol
const double kHartreeJoule = 4.3597447222071e-18;   // J
const double kElectronvoltJoule = 1.602176634e-19;  // J
const double kBoltzmann = 1.380649e-23;             // J/K

}  // namespace

const char* const EnergyUnit::kNames = "hartree, ev, kj/mol, kcal/mol, kelvin, reduced";

// 4.3597447222071e-18 * 6.02214076e23 / 1000 is about 2625.5 kJ/mol.
EnergyUnit EnergyUnit::Hartree() { return {"hartree", kHartreeJoule * kAvogadro / 1000.0}; }
EnergyUnit EnergyUnit::KJPerMol() { return {"kJ/mol", 1.0}; }
EnergyUnit EnergyUnit::Unknown() { return {"the force field's unit", 0.0}; }

bool EnergyUnit::FromName(const std::string& word, EnergyUnit& unit) {
  std::string w;
  // The cast is needed because tolower is undefined for negative char values other than EOF.
  for (char c : word) w += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (w == "hartree" || w == "au" || w == "eh") {
    unit = Hartree();
  } else if (w == "ev") {
    unit = {"eV", kElectronvoltJoule * kAvogadro / 1000.0};
  } else if (w == "kj/mol") {
    unit = KJPerMol();
  } else if (w == "kcal/mol") {
    unit = {"kcal/mol", 4.184};
  } else if (w == "kelvin" || w == "k") {
    unit = {"K", kBoltzmann * kAvogadro / 1000.0};
  } else if (w == "reduced") {
    // Reduced() compares with this exact name, and the size 0 makes Converts() false.
    unit = {"reduced units", 0.0};
  } else {
    // unit keeps whatever the caller had in it.
    return false;
  }
  return true;
}

}  // namespace melliflux

#ifndef MELLIFLUX_COMMON_ISOMERSORTING_H
#define MELLIFLUX_COMMON_ISOMERSORTING_H

#include <string>
#include <vector>

#include "EnergyUnit.h"

namespace melliflux {

class BondGraph;

// Which distinct molecules a run found: its structures sorted by their bond
// graphs (BondGraph) into isomers, the conformers of each and the
// duplicates, the structures that fell apart into fragments, and the failed
// ones. isomerscan sorts its calculations at its end, the isomers tool the
// structures of any run; both write RESULT-isomers.txt and
// RESULT-isomers.xyz through WriteIsomerFiles.
//
// - Failed: an energy that is NaN or the failure energy 9999, or a failed
//   state in the run's log. Not sorted, only listed.
// - Fragments: the bond graph has several parts. Grouped by the formulas of
//   the parts ("C2H4 + H2O"); the lowest energy of each set is listed.
// - Isomers: the same bond graph up to renumbering of the atoms of an
//   element (the same canonical key). The lowest structure represents it.
// - Conformers and duplicates: in energy order, a structure is a duplicate
//   of the first lower conformer of its isomer that lies within
//   energyThreshold and within rmsdThreshold of it, else a new conformer.
//   RMSD after the best superposition over the graph's matches (atoms of an
//   element that the bonds do not tell apart may trade places) and over
//   rotations and reflections: mirror images count as one conformer, since
//   they have the same energy in every calculation that does not itself
//   tell them apart.

// One structure to sort.
struct IsomerCandidate {
  std::string name;  // how tables name it: its calculation or minimum number
  double energy = 0.0;
  bool failed = false;
  std::vector<std::string> symbols;
  std::vector<double> coordinates;  // x, y, z per atom
};

struct IsomerSortOptions {
  // Bonded within bondScale times the sum of the covalent radii. 1.3, not
  // the 1.2 often used: Cordero's hydrogen radius (0.31 A) comes from bonds
  // to heavier atoms, and 1.2 x 0.62 A = 0.744 A leaves H2 as calculated
  // (0.74-0.78 A; GFN2-xTB gives 0.778 A) unbonded. Hydrogen bonds
  // (H...O 1.7 A and more against 1.26 A) stay unbonded.
  double bondScale = 1.3;
  // Largest RMSD (in the files' length unit, Angstrom) of a duplicate.
  double rmsdThreshold = 0.125;
  // Largest energy difference of a duplicate: kJ/mol where the unit
  // converts to kJ/mol, else the energy unit itself.
  double energyThreshold = -1.0;  // < 0: the default (DefaultEnergyThreshold)
  EnergyUnit unit = EnergyUnit::Hartree();

  // 0.1 kJ/mol, or 1e-5 of a unit without kJ/mol (the suite's rule for
  // equal energies).
  double DefaultEnergyThreshold() const { return unit.Converts() ? 0.1 : 1e-5; }
  double EnergyThreshold() const {
    return energyThreshold >= 0.0 ? energyThreshold : DefaultEnergyThreshold();
  }
  // The threshold in the energy unit.
  double EnergyThresholdInUnit() const {
    return unit.Converts() ? EnergyThreshold() / unit.kJPerMol : EnergyThreshold();
  }
};

struct Conformer {
  int structure = -1;           // index into the candidates: its lowest structure
  double rmsd = 0.0;            // to the isomer's lowest structure
  std::vector<int> duplicates;  // in energy order
};

struct Isomer {
  std::string formula;
  std::vector<Conformer> conformers;  // in energy order: the first one represents the isomer
  std::vector<int> structures;        // every structure of the isomer, in energy order
  bool exact = true;                  // the graph's canonical form is exact (BondGraph)
  int Lowest() const { return conformers.front().structure; }
};

struct FragmentSet {
  std::string parts;            // "C2H4 + H2O", "2 H2O"
  std::vector<int> structures;  // in energy order
};

struct IsomerSorting {
  std::vector<Isomer> isomers;         // lowest first
  std::vector<FragmentSet> fragments;  // by their lowest energy
  std::vector<int> failed;             // in the candidates' order
  int Conformers() const;
  int Duplicates() const;
  int FragmentStructures() const;
};

IsomerSorting SortIsomers(const std::vector<IsomerCandidate>& candidates,
                          const IsomerSortOptions& options);

// The least RMSD between two structures of one isomer (graphs a and b, the
// same canonical key) over their matches, after the best superposition
// with reflections allowed. Coordinates per atom of the structures.
double MatchedRmsd(const BondGraph& a, const std::vector<double>& ax, const BondGraph& b,
                   const std::vector<double>& bx);

// The text of RESULT-isomers.txt; title names the result.
std::string IsomerTable(const std::string& title, const std::vector<IsomerCandidate>& candidates,
                        const IsomerSorting& sorting, const IsomerSortOptions& options);

// Writes result + "-isomers.txt" (the table) and result + "-isomers.xyz"
// (one frame per isomer, lowest first, with its number, energy and lowest
// structure on the comment line), each replaced as a whole. False, with the
// name of the file that could not be written in failedPath, when one could
// not be.
bool WriteIsomerFiles(const std::string& result, const std::vector<IsomerCandidate>& candidates,
                      const IsomerSorting& sorting, const IsomerSortOptions& options,
                      std::string& failedPath);

// Whether an energy marks a failed calculation: NaN, infinite, or the
// failure energy 9999.
bool IsFailureEnergy(double energy);

}  // namespace melliflux

#endif

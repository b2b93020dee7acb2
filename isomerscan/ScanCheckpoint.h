#ifndef MELLIFLUX_ISOMERSCAN_SCANCHECKPOINT_H
#define MELLIFLUX_ISOMERSCAN_SCANCHECKPOINT_H

#include <string>
#include <vector>

#include "Checkpoint.h"
#include "StructureGenerator.h"
#include "tinyfun.h"

namespace melliflux {

// The checkpoint of an isomer scan: what it searches (formula and structure
// type), how many calculations it had saved, and the generator's template
// sites (in their shuffled order) and both random generators as they stood
// then. The structures themselves are the files in RESULT-LM/,
// which a continued scan takes back.
struct ScanCheckpoint {
  Formula formula;
  std::string structureType;
  int saved = 0;  // calculations saved, in calculation order
  int made = 0;   // starting structures made (more, while calculations were in flight)
  std::vector<geom::Vec3D> sites;
  GeneratorStates generators;

  void Write(CheckpointWriter& w) const;
  void Read(CheckpointReader& r);
  // The format version its fields make: the same in every version.
  int Version() const { return 1; }
  // "N calculations" (saved), as the end report names it.
  std::string Progress() const;
  // The field list of both directions (CheckpointFields.h).
  template <class Self, class Fields>
  static void Visit(Self& s, Fields& f);
  // Ends the run unless the checkpoint fits this scan of inputFile, which
  // asks for maxCalculations in all.
  void Check(const CheckpointReader& r, const Formula& thisFormula, const std::string& thisType,
             int maxCalculations, const std::string& inputFile) const;
};

// Takes back the calculations 0, 1, ... that directory holds (up to the
// first one missing) as samples of the generator, whose generators stood
// as in a checkpoint after made starting structures: the structures a
// stopped scan made after that are made once more, unused, so that the
// random numbers go on where they stood. Returns how many were taken back; a file that is
// not such a structure of formula ends the run with its message. taken, where
// given, receives the structures in order.
int TakeBackCalculations(const std::string& directory, const Formula& formula, int made,
                         StructureGenerator& generator, std::vector<Cluster>* taken = nullptr);

}  // namespace melliflux

#endif

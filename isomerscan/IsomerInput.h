#ifndef MELLIFLUX_ISOMERSCAN_ISOMERINPUT_H
#define MELLIFLUX_ISOMERSCAN_ISOMERINPUT_H

#include <string>
#include <vector>

#include "StructureGenerator.h"

namespace melliflux {

// The input file of isomerscan, read and checked by the constructor: result
// name, formula, structure type, number of calculations and the command lines
// between two ">>>>" marker lines. Everything after '#' on a line is a comment.
class IsomerInput {
 public:
  // Largest total atom count a formula may give; far beyond what a
  // quantum-chemistry program relaxes, and it keeps the sum in range.
  static constexpr int MaxAtoms = 100000;

  explicit IsomerInput(const std::string& path);

  // Fills the formula from the cleaned formula line.
  void ParseSymbols(const std::string& line);
  // Sum of the counts.
  int AtomCount() const;

  std::string inputFileName;
  std::string resultName;
  Formula formula;
  std::string structureType;
  int maxCalculations = 0;
  std::vector<std::string> commands;
};

}  // namespace melliflux

#endif

#ifndef MELLIFLUX_COMMON_CHEMICALFORMULA_H
#define MELLIFLUX_COMMON_CHEMICALFORMULA_H

#include <string>
#include <utility>
#include <vector>

namespace melliflux {

// A formula as symbol/count pairs ("C 2 H 6 O 1", "Au 20"), in the order
// written: isomerscan's formula line and atomopt's --symbols.
struct ChemicalFormula {
  enum class Problem {
    kNone,
    kOddWords,     // not pairs of words
    kNotPositive,  // a count that is no positive integer
    kTooMany,      // more than maxAtoms atoms in all
  };

  // Reads line into formula; the first problem met, the pairs before it
  // read.
  static Problem Read(const std::string& line, long long maxAtoms, ChemicalFormula& formula);

  // Each atom's symbol, the pairs one after the other.
  std::vector<std::string> Symbols() const;

  std::vector<std::pair<std::string, int>> parts;
  long long total = 0;
};

}  // namespace melliflux

#endif

/*
 * Turns a line of symbol/count words into pairs with a running atom total, and expands the pairs
 * into one symbol per atom.
 */
#include "ChemicalFormula.h"

#include <sstream>

#include "LineGrammar.h"

namespace melliflux {

ChemicalFormula::Problem ChemicalFormula::Read(const std::string& line, long long maxAtoms,
                                               ChemicalFormula& formula) {
  formula.parts.clear();
  formula.total = 0;
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  // A blank line has zero words and passes: no pairs, total 0.
  if (words.size() % 2 != 0) return Problem::kOddWords;
  for (std::size_t i = 0; i < words.size(); i += 2) {
    int count = 0;
    if (!MatchInteger(words[i + 1], count) || count < 1) return Problem::kNotPositive;
    formula.total += count;
    // Tested before the pair is stored: with maxAtoms 8, "C 2 H 6 O 1" stops at total 9 with only
    // C and H in parts.
    if (formula.total > maxAtoms) return Problem::kTooMany;
    formula.parts.emplace_back(words[i], count);
  }
  return Problem::kNone;
}

std::vector<std::string> ChemicalFormula::Symbols() const {
  std::vector<std::string> symbols;
  symbols.reserve(static_cast<std::size_t>(total));
  for (const auto& [symbol, count] : parts) symbols.insert(symbols.end(), count, symbol);
  return symbols;
}

}  // namespace melliflux

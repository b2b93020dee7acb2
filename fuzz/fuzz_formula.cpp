// The formula reader of isomerscan's formula line and atomopt's --symbols on
// every line of the input. Besides crashes and hangs it checks what a
// formula read promises: positive counts that add up to its total, within
// the limit, and one symbol per atom in the order written.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ChemicalFormula.h"
#include "TextFile.h"

namespace {

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "FINDING: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace melliflux;
  constexpr long long kLimit = 100000;
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const std::string& line : SplitLines(text)) {
    ChemicalFormula formula;
    if (ChemicalFormula::Read(line, kLimit, formula) != ChemicalFormula::Problem::kNone) continue;
    long long total = 0;
    for (const auto& [symbol, count] : formula.parts) {
      Check(count > 0, "a count that is not positive");
      Check(!symbol.empty() && symbol.find_first_of(" \t\n") == std::string::npos,
            "a symbol that is no word");
      total += count;
    }
    Check(total == formula.total && total <= kLimit, "counts that do not add up to the total");
    const std::vector<std::string> symbols = formula.Symbols();
    Check(static_cast<long long>(symbols.size()) == total, "not one symbol per atom");
    std::size_t at = 0;
    for (const auto& [symbol, count] : formula.parts) {
      for (int k = 0; k < count; ++k) Check(symbols[at++] == symbol, "symbols out of order");
    }
  }
  return 0;
}

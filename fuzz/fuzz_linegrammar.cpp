// The whole-line grammars and the input-line cleaner on every line of the
// input. Besides crashes and hangs it checks that the grammars agree with
// each other: one integer or one real read alone and as a sequence gives the
// same value, a sequence gives one value per kind, integers are whole and
// within 32 bits, symbols are letters, words hold no blank.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "LineGrammar.h"
#include "TextFile.h"
#include "tinyfun.h"

namespace {

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "FINDING: %s\n", what);
    std::abort();
  }
}

bool SameNumber(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace melliflux;
  static const char* const kKinds[] = {"", "i", "r", "ir", "rr", "rrr", "irrr", "rrrr", "rrrrr",
                                       "iiirrr", "rrrrrrrr"};
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<double> values;
  for (const std::string& line : SplitLines(text)) {
    int integer = 0;
    const bool isInteger = MatchInteger(line, integer);
    Check(!isInteger || (MatchNumbers(line, "i", values) && values[0] == integer),
          "MatchInteger and MatchNumbers(\"i\") disagree");
    double real = 0.0;
    const bool isReal = MatchReal(line, real);
    Check(!isReal || (MatchNumbers(line, "r", values) && SameNumber(values[0], real)),
          "MatchReal and MatchNumbers(\"r\") disagree");
    std::string word;
    if (MatchWord(line, word)) {
      Check(!word.empty() && word.find_first_of(" \t") == std::string::npos, "word with a blank");
    }
    for (const char* kinds : kKinds) {
      if (!MatchNumbers(line, kinds, values)) continue;
      Check(values.size() == std::strlen(kinds), "one value per kind");
      for (std::size_t k = 0; k < values.size(); ++k) {
        if (kinds[k] == 'i') {
          Check(values[k] == std::floor(values[k]) && values[k] >= -2147483648.0 &&
                    values[k] <= 2147483647.0,
                "integer outside 32 bits");
        }
      }
    }
    std::string symbol;
    double x = 0.0, y = 0.0, z = 0.0;
    if (MatchAtomLine(line, symbol, x, y, z)) {
      for (char c : symbol) {
        Check((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'), "symbol of letters only");
      }
    }
    IsMarkerLine(line);
    const std::string trimmed = triminput(line);
    Check(trimmed.find('#') == std::string::npos, "comment left after triminput");
  }
  return 0;
}

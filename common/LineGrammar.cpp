/*
 * Matches whole lines of text against small Spirit grammars and hands out the values found. The
 * matchers parse into local variables and copy them to the caller only once the line has matched,
 * so a failed line leaves the caller's values as they were. No skipper is used, so each grammar
 * spells out where blanks may stand, and the full flag of the result demands that nothing is left
 * over.
 */
#include "LineGrammar.h"

#include <cmath>

#include <boost/spirit/include/classic_core.hpp>
#include <boost/spirit/include/classic_assign_actor.hpp>

namespace melliflux {

namespace sp = boost::spirit::classic;

using Iter = std::string::const_iterator;

bool MatchInteger(const std::string& line, int& value) {
  int v = 0;
  const auto info = sp::parse(line.begin(), line.end(),
                              *sp::blank_p >> sp::int_p[sp::assign_a(v)] >> *sp::blank_p);
  if (!info.full) return false;
  value = v;
  return true;
}

bool MatchReal(const std::string& line, double& value) {
  double v = 0.0;
  const auto info = sp::parse(line.begin(), line.end(),
                              *sp::blank_p >> sp::real_p[sp::assign_a(v)] >> *sp::blank_p);
  if (!info.full || !std::isfinite(v)) return false;
  value = v;
  return true;
}

bool MatchWord(const std::string& line, std::string& word) {
  std::string w;
  const auto info = sp::parse(
      line.begin(), line.end(),
      *sp::blank_p >> (+sp::range_p('!', '~'))[sp::assign_a(w)] >> *sp::blank_p);
  if (!info.full) return false;
  word = w;
  return true;
}

bool MatchWordInteger(const std::string& line, std::string& word, int& value) {
  std::string w;
  int v = 0;
  // The word takes every printable character it can and gives none back, so a blank must separate
  // the integer: "abc 12" matches, "abc12" does not.
  const auto info = sp::parse(line.begin(), line.end(),
                              *sp::blank_p >> (+sp::range_p('!', '~'))[sp::assign_a(w)] >>
                                  *sp::blank_p >> sp::int_p[sp::assign_a(v)] >> *sp::blank_p);
  if (!info.full) return false;
  word = w;
  value = v;
  return true;
}

bool MatchMarkedReal(const std::string& line, const std::string& marker, double& value) {
  double v = 0.0;
  const auto info = sp::parse(line.begin(), line.end(),
                              *sp::blank_p >> sp::str_p(marker.c_str()) >> *sp::blank_p >>
                                  sp::real_p[sp::assign_a(v)] >> *sp::blank_p);
  if (!info.full) return false;
  value = v;
  return true;
}

bool MatchNumbers(const std::string& line, const std::string& kinds, std::vector<double>& out) {
  std::vector<double> values;
  values.reserve(kinds.size());
  Iter at = line.begin();
  const Iter end = line.end();
  for (const char kind : kinds) {
    double v = 0.0;
    int n = 0;
    // Every kind other than 'i' is read as a real.
    const auto info = kind == 'i'
                          ? sp::parse(at, end, *sp::blank_p >> sp::int_p[sp::assign_a(n)])
                          : sp::parse(at, end, *sp::blank_p >> sp::real_p[sp::assign_a(v)]);
    // Only a hit is asked for here, since further numbers may follow. For an integer v is still 0
    // and passes the test.
    if (!info.hit || !std::isfinite(v)) return false;
    values.push_back(kind == 'i' ? static_cast<double>(n) : v);
    // The next number starts where this one stopped, blank or not: "1-2" with kinds "ii" gives 1
    // and -2.
    at = info.stop;
  }
  if (!sp::parse(at, end, *sp::blank_p).full) return false;
  out = std::move(values);
  return true;
}

bool MatchAtomLine(const std::string& line, std::string& symbol, double& x, double& y, double& z) {
  std::string s;
  double a = 0.0, b = 0.0, c = 0.0;
  // A digit ends the symbol, so "C1 2 3" reads as C at 1, 2, 3, while "C1 0 0 0" has one number
  // too many and fails.
  const auto info = sp::parse(
      line.begin(), line.end(),
      *sp::blank_p >> (*sp::alpha_p)[sp::assign_a(s)] >> *sp::blank_p >>
          sp::real_p[sp::assign_a(a)] >> *sp::blank_p >> sp::real_p[sp::assign_a(b)] >>
          *sp::blank_p >> sp::real_p[sp::assign_a(c)] >> *sp::blank_p);
  if (!info.full || !std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c)) return false;
  symbol = s;
  x = a;
  y = b;
  z = c;
  return true;
}

bool IsMarkerLine(const std::string& line) {
  return sp::parse(line.begin(), line.end(), *sp::blank_p >> sp::str_p(">>>>") >> *sp::blank_p)
      .full;
}

}  // namespace melliflux

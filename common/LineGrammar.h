#ifndef MELLIFLUX_COMMON_LINEGRAMMAR_H
#define MELLIFLUX_COMMON_LINEGRAMMAR_H

#include <string>
#include <vector>

namespace melliflux {

// Whole-line grammars shared by every reader of the suite. A blank is a space
// or a tab; anything else left on the line (a carriage return, a comment, a
// further value) makes the match fail. Reals follow Spirit's real_p: optional
// sign, digits with an optional point and fraction (leading or trailing point
// allowed), optional exponent; integers are decimal with optional sign and
// must fit in 32 bits. A real that does not fit in a double (1e400, which
// would read as infinity) fails the match like any other malformed value: no
// reader of the suite can do anything sound with it.

// Optional blanks, one integer, optional blanks.
bool MatchInteger(const std::string& line, int& value);
// Optional blanks, one real, optional blanks.
bool MatchReal(const std::string& line, double& value);
// Optional blanks, one word of printable non-blank characters (codes 33-126), optional blanks.
bool MatchWord(const std::string& line, std::string& word);
// Optional blanks, a word as MatchWord, blanks, an integer, optional blanks.
bool MatchWordInteger(const std::string& line, std::string& word, int& value);
// Optional blanks, the marker text, optional blanks, a real, optional blanks.
bool MatchMarkedReal(const std::string& line, const std::string& marker, double& value);
// A sequence of numbers described by kinds, one character each: 'i' an
// integer, 'r' a real. Blanks are optional before, between and after them;
// values go to out (integers converted to double).
bool MatchNumbers(const std::string& line, const std::string& kinds, std::vector<double>& out);
// Optional blanks, an element symbol of letters only (possibly empty), then
// x, y and z, each item followed by optional blanks.
bool MatchAtomLine(const std::string& line, std::string& symbol, double& x, double& y, double& z);
// Optional blanks, ">>>>", optional blanks: the line that closes a command block.
bool IsMarkerLine(const std::string& line);

}  // namespace melliflux

#endif

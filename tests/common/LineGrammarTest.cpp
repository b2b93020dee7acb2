/*
 * These tests pin down which text lines the matchers accept and what they store. Each matcher gets
 * a whole line and reports by its return value whether all of it fits, writing results through
 * reference arguments. Spaces and tabs around fields are allowed, while a trailing carriage
 * return, a missing field or leftover text makes the match fail. Output variables are reused
 * between calls within a test, so values are compared only after a match that succeeded.
 */
#include "LineGrammar.h"

#include <gtest/gtest.h>

namespace melliflux {
namespace {

TEST(LineGrammar, Integer) {
  int v = 0;
  EXPECT_TRUE(MatchInteger(" 4 \t", v));
  EXPECT_EQ(v, 4);
  EXPECT_TRUE(MatchInteger("-3", v));
  EXPECT_EQ(v, -3);
  EXPECT_TRUE(MatchInteger("+7", v));
  EXPECT_EQ(v, 7);
  // The carriage return does not count as a blank, so a line with a CRLF ending fails until it is
  // stripped. 99999999999 has valid syntax but exceeds a 32-bit int, and must fail instead of
  // wrapping.
  for (const char* bad : {"", " ", "4 # comment", "4\r", "4.0", "3 atoms", "20 5", "99999999999", "x"}) {
    EXPECT_FALSE(MatchInteger(bad, v)) << '"' << bad << '"';
  }
}

TEST(LineGrammar, Real) {
  const std::vector<std::pair<std::string, double>> good = {
      {"1.0", 1.0}, {".5", 0.5}, {"5.", 5.0}, {"1e-1", 0.1}, {" -2.5E2 ", -250.0}, {"+3", 3.0}};
  for (const auto& [text, value] : good) {
    double v = 0.0;
    EXPECT_TRUE(MatchReal(text, v)) << text;
    EXPECT_DOUBLE_EQ(v, value) << text;
  }
  double v = 0.0;
  for (const char* bad : {"", "1.0 x", "1,0", "e5", "1.0\r", "--1"}) {
    EXPECT_FALSE(MatchReal(bad, v)) << '"' << bad << '"';
  }
}

TEST(LineGrammar, NonFiniteRealsNeverMatch) {
  // Text that would read as infinity or NaN fails like any malformed value,
  // in every grammar that reads reals; the largest doubles still pass.
  double v = 0.0, x = 0.0, y = 0.0, z = 0.0;
  std::string symbol;
  std::vector<double> values;
  for (const char* bad : {"1e400", "-1e400", "1e99999999", "inf", "nan", "NaN", "-inf"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(MatchReal(bad, v));
    // The leading 1 is valid both as r and as i, so only the second field can cause the failure.
    EXPECT_FALSE(MatchNumbers(std::string("1 ") + bad, "rr", values));
    EXPECT_FALSE(MatchNumbers(std::string("1 ") + bad, "ir", values));
    EXPECT_FALSE(MatchAtomLine(std::string("C 0 0 ") + bad, symbol, x, y, z));
    EXPECT_FALSE(MatchAtomLine(std::string("C ") + bad + " 0 0", symbol, x, y, z));
  }
  EXPECT_TRUE(MatchReal("1.7e308", v));
  EXPECT_DOUBLE_EQ(v, 1.7e308);
  // Underflow is not treated like overflow: 1e-400 lies below the smallest double and reads as
  // 0.0, which is finite.
  EXPECT_TRUE(MatchReal("1e-400", v));
  EXPECT_EQ(v, 0.0);
  EXPECT_TRUE(MatchAtomLine("C -1.7e308 0 1", symbol, x, y, z));
}

TEST(LineGrammar, Word) {
  std::string w;
  EXPECT_TRUE(MatchWord("lj.ff", w));
  EXPECT_EQ(w, "lj.ff");
  EXPECT_TRUE(MatchWord("*", w));
  EXPECT_EQ(w, "*");
  EXPECT_FALSE(MatchWord("two words", w));
  EXPECT_FALSE(MatchWord("", w));
}

TEST(LineGrammar, WordThenInteger) {
  std::string w;
  int n = 0;
  EXPECT_TRUE(MatchWordInteger(" tip4p.xyz\t 12 ", w, n));
  EXPECT_EQ(w, "tip4p.xyz");
  EXPECT_EQ(n, 12);
  for (const char* bad : {"", "tip4p.xyz", "tip4p.xyz12", "my water.xyz 2", "w.xyz 2\r", "w.xyz 1.5"}) {
    EXPECT_FALSE(MatchWordInteger(bad, w, n)) << '"' << bad << '"';
  }
}

TEST(LineGrammar, MarkedReal) {
  double v = 0.0;
  EXPECT_TRUE(MatchMarkedReal(" *\t10 ", "*", v));
  EXPECT_EQ(v, 10.0);
  // The blank between marker and number is optional, but the marker must appear exactly once, so
  // "** 10" below fails.
  EXPECT_TRUE(MatchMarkedReal("*-2.5e1", "*", v));
  EXPECT_EQ(v, -25.0);
  for (const char* bad : {"", "*", "10", "* 10 x", "** 10", "Energy: -3.0"}) {
    EXPECT_FALSE(MatchMarkedReal(bad, "*", v)) << '"' << bad << '"';
  }
}

TEST(LineGrammar, NumbersFollowTheirKinds) {
  std::vector<double> v;
  EXPECT_TRUE(MatchNumbers(" 1 2.5\t-3e1 ", "rrr", v));
  EXPECT_EQ(v, (std::vector<double>{1.0, 2.5, -30.0}));
  // The syntax alone separates touching numbers.
  EXPECT_TRUE(MatchNumbers("1.0-2.0", "rr", v));
  EXPECT_EQ(v, (std::vector<double>{1.0, -2.0}));
  // Kind i accepts integer syntax only, yet its value lands in the same vector of doubles. That is
  // why 60 matches here and 60.0 does not.
  EXPECT_TRUE(MatchNumbers("60 1 2 0.5", "irrr", v));
  EXPECT_EQ(v[0], 60.0);
  EXPECT_FALSE(MatchNumbers("60.0 1 2 0.5", "irrr", v));
  EXPECT_FALSE(MatchNumbers("1 2", "rrr", v));
  EXPECT_FALSE(MatchNumbers("1 2 3 4", "rrr", v));
  EXPECT_FALSE(MatchNumbers("1 2 3\r", "rrr", v));
  // No kinds and no text is a match of zero numbers.
  EXPECT_TRUE(MatchNumbers("", "", v));
}

TEST(LineGrammar, AtomLine) {
  std::string s;
  double x = 0, y = 0, z = 0;
  EXPECT_TRUE(MatchAtomLine("  C      0.00000000      0.00000000      1.12800000", s, x, y, z));
  EXPECT_EQ(s, "C");
  EXPECT_DOUBLE_EQ(z, 1.128);
  EXPECT_TRUE(MatchAtomLine("Na\t1\t2\t3\t", s, x, y, z));
  EXPECT_EQ(s, "Na");
  // The minus sign starts a new number, giving x = 1, y = -2 and z = 3.
  EXPECT_TRUE(MatchAtomLine("O 1.0-2.0 3", s, x, y, z));
  EXPECT_DOUBLE_EQ(y, -2.0);
  // The symbol may be absent. The match must then clear s, which still holds "O" from the call
  // before.
  EXPECT_TRUE(MatchAtomLine("  1 2 3", s, x, y, z));
  EXPECT_EQ(s, "");
  for (const char* bad : {"C 1 2 3 4", "C1 0 0 0", "C 1 2 3\r", "C 1 2", ""}) {
    EXPECT_FALSE(MatchAtomLine(bad, s, x, y, z)) << '"' << bad << '"';
  }
}

TEST(LineGrammar, MarkerLine) {
  EXPECT_TRUE(IsMarkerLine(">>>>"));
  EXPECT_TRUE(IsMarkerLine("  >>>>\t"));
  EXPECT_FALSE(IsMarkerLine(">>>> done"));
  EXPECT_FALSE(IsMarkerLine(">>>>\r"));
  EXPECT_FALSE(IsMarkerLine(">>>"));
}

}  // namespace
}  // namespace melliflux

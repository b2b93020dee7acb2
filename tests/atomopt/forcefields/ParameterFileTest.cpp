// Reading the parameter files of the nine analytic force fields: each
// layout, and every way a file can be rejected, with the exact message.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ForceFieldModels.h"
#include "TestSupport.h"

namespace melliflux::test {
namespace {


// The error line of a message, its regular-expression characters escaped.
std::string ErrorLine(const std::string& message) {
  std::string quoted;
  for (char c : message) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) quoted += '\\';
    quoted += c;
  }
  return "Error occurs: " + quoted + "\n";
}

std::string FormatMessage(const std::string& path, const std::string& line) {
  return "Incorrect parameter file [ " + path + " ] format near: \" " + line + " \".";
}

// A valid two-atom file of each layout; its last line is a required one.
struct Layout {
  std::string type;
  std::string text;
};

std::ostream& operator<<(std::ostream& out, const Layout& l) { return out << l.type; }

const std::vector<Layout>& Layouts() {
  static const std::vector<Layout> layouts = {
      {"LennardJones", "2\n1 1\n1.5 0.5\n"},
      {"CoulombLennardJones", "2\n1 1 1\n-1 1.5 0.5\n"},
      {"Morse", "2\n2\n1 1 1\n"},
      {"CoulombBornMayer", "2\n1\n-1\n1000 0.3\n"},
      {"CoulombMorseRepulsion", "2\n1\n-1\n1 1 2 1\n"},
      {"Gupta", "2\n0.1 1.2 2.5 10 3\n"},
      {"SuttonChen", "2\n12 6\n1 1 1\n"},
      {"Girifalco", "2\n60 20 35000 3.55\n"},
      {"Dzugutov", "2\n1 0 0 1 1 12 2 -0.5\n"},
  };
  return layouts;
}

// The text without its last line, and that line.
std::string WithoutLastLine(const std::string& text) {
  return text.substr(0, text.rfind('\n', text.size() - 2) + 1);
}
std::string LastLine(const std::string& text) {
  const std::size_t start = text.rfind('\n', text.size() - 2) + 1;
  return text.substr(start, text.size() - 1 - start);
}

class LayoutTest : public ::testing::TestWithParam<Layout> {
 protected:
  std::string Write(const std::string& text) { return dir_.Write(GetParam().type + ".txt", text); }
  TempDir dir_;
};

TEST_P(LayoutTest, ReadsTheLayout) {
  const auto ff = MakeForceField(GetParam().type, Write(GetParam().text));
  ASSERT_NE(ff, nullptr);
  EXPECT_EQ(ff->GetN(), 2);
  EXPECT_EQ(ff->GetDOF(), 6);
}

TEST_P(LayoutTest, IgnoresLinesAfterTheLastExpectedOne) {
  const auto ff = MakeForceField(GetParam().type, Write(GetParam().text + "not a number\n1 2 3\n"));
  EXPECT_EQ(ff->GetN(), 2);
}

TEST_P(LayoutTest, MissingLineQuotesAnEmptyLine) {
  const std::string path = Write(WithoutLastLine(GetParam().text));
  EXPECT_ERROR_EXIT(MakeForceField(GetParam().type, path), ErrorLine(FormatMessage(path, "")));
}

TEST_P(LayoutTest, LineWithAnExtraValueIsQuoted) {
  const std::string last = LastLine(GetParam().text) + " 7";
  const std::string path = Write(WithoutLastLine(GetParam().text) + last + "\n");
  EXPECT_ERROR_EXIT(MakeForceField(GetParam().type, path), ErrorLine(FormatMessage(path, last)));
}

TEST_P(LayoutTest, MissingFile) {
  const std::string path = dir_.File("no-such-file.txt");
  EXPECT_ERROR_EXIT(MakeForceField(GetParam().type, path),
                    ErrorLine("Fail to open parameter file [ " + path + " ]."));
}

TEST_P(LayoutTest, ConfigurationOfThreeNPlusOneCoordinates) {
  const auto ff = MakeForceField(GetParam().type, Write(GetParam().text));
  std::vector<double> x(7, 0.5), g;
  EXPECT_ERROR_EXIT(ff->EnergyGrad(x, g),
                    ErrorLine("The number of force field parameters (2) and the cluster (2) are "
                              "not consistent!"));
}

INSTANTIATE_TEST_SUITE_P(AnalyticForceFields, LayoutTest, ::testing::ValuesIn(Layouts()),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                           return info.param.type;
                         });

// The first line, read the same way by every force field.
TEST(ParameterFileFirstLine, CountWithBlanksAround) {
  TempDir dir;
  const auto ff =
      MakeForceField("LennardJones", dir.Write("lj.txt", " \t4 \t\n1 1\n1 1\n1 1\n1 1\n"));
  EXPECT_EQ(ff->GetN(), 4);
  EXPECT_EQ(ff->GetDOF(), 12);
}

TEST(ParameterFileFirstLine, RejectedLines) {
  TempDir dir;
  const std::string path = dir.File("first.txt");
  struct Case {
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"4 # four atoms\n1 1\n", FormatMessage(path, "4 # four atoms")},
      {"4\r\n1 1\n", FormatMessage(path, "4\r")},
      {"\n4\n", FormatMessage(path, "")},
      {"", FormatMessage(path, "")},
      {"four\n", FormatMessage(path, "four")},
      {"0\n", "The parameter number (0) in [ " + path + " ] should be positive."},
      {"-3\n1 1\n", "The parameter number (-3) in [ " + path + " ] should be positive."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WriteFile(path, c.text);
    EXPECT_ERROR_EXIT(MakeForceField("LennardJones", path), ErrorLine(c.message));
    EXPECT_ERROR_EXIT(MakeForceField("Dzugutov", path), ErrorLine(c.message));
  }
}

// A count far beyond the lines present ends with the message for the first
// missing line rather than by running out of memory first.
TEST(ParameterFileFirstLine, HugeCountInAShortFile) {
  TempDir dir;
  // The largest count a run takes: the short file ends with the format
  // message, without reserving room for the count first.
  const std::string atoms = dir.Write("atoms.txt", "715827882\n1 1\n");
  EXPECT_ERROR_EXIT(MakeForceField("LennardJones", atoms), ErrorLine(FormatMessage(atoms, "")));
  // Beyond it 3N would not fit in int: refused before any use.
  for (const char* count : {"715827883", "2000000000", "2147483647"}) {
    const std::string huge = dir.Write(std::string("huge") + count, std::string(count) + "\n1 1\n");
    EXPECT_ERROR_EXIT(MakeForceField("LennardJones", huge),
                      ErrorLine("The parameter number (" + std::string(count) + ") in [ " + huge +
                                " ] should not exceed 715827882."));
  }
  const std::string pairs = dir.Write("pairs.txt", "100000\n");
  EXPECT_ERROR_EXIT(MakeForceField("Gupta", pairs), ErrorLine(FormatMessage(pairs, "")));
}

TEST(GirifalcoParameters, CarbonCountMustBeWrittenAsAnInteger) {
  TempDir dir;
  const std::string real = dir.Write("real.txt", "2\n60.0 20 35000 3.55\n");
  EXPECT_ERROR_EXIT(MakeForceField("Girifalco", real),
                    ErrorLine(FormatMessage(real, "60.0 20 35000 3.55")));
  const auto ff = MakeForceField("Girifalco", dir.Write("integer.txt", "2\n60 20 35000 3.55\n"));
  EXPECT_EQ(ff->GetN(), 2);
}

// Real numbers in the forms the line grammar allows, checked through the
// energy they give: sigma 1.0 and epsilon 0.25 in all three spellings.
TEST(ParameterFileNumbers, RealSpellingsReadAlike) {
  TempDir dir;
  const std::vector<double> x = {0, 0, 0, 1.5, 0, 0};
  const double reference =
      MakeForceField("LennardJones", dir.Write("a.txt", "2\n1.0 0.25\n1.0 0.25\n"))->Energy(x);
  for (const std::string& text : {std::string("2\n\t1. .25\n+1 2.5e-1 \n"),
                                  std::string("2\n1E0 25E-2\n 1.0\t0.250\n")}) {
    EXPECT_DOUBLE_EQ(MakeForceField("LennardJones", dir.Write("b.txt", text))->Energy(x), reference)
        << text;
  }
}

}  // namespace
}  // namespace melliflux::test

// outreader as the user's command lines run it: the built program on real
// Gaussian logs and on small logs that show one fault each.

#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliHarness.h"
#include "TextFile.h"
#include "TestSupport.h"

namespace melliflux {
namespace {

using test::RunProgram;
using test::RunResult;
using test::TempDir;

RunResult RunOutReader(const std::string& workdir, const std::vector<std::string>& args) {
  test::RunOptions options;
  options.workdir = workdir;
  options.timeoutSeconds = 30;
  return RunProgram(MELLIFLUX_OUTREADER_BIN, args, options);
}

// Reference values taken from the logs with grep: the last " SCF Done:"
// line and the first and last rows of the last "Standard orientation:" table.
TEST(OutReader, ReadsEveryRealGaussianLog) {
  struct Case {
    const char* file;
    int atoms;
    const char* energy;  // the last SCF energy in "%15.8f"
    const char* first;   // first and last row of the last table
    const char* last;
  };
  const Case cases[] = {
      {"g16_water_mp2.log", 3, "   -74.96432879",  // -74.9643287914
       "X     -0.00000000      0.00000000      0.11915900",
       "X     -0.00000000     -0.79064900     -0.47663700"},
      {"g16_dvb_gopt.out", 20, "  -382.30826660",  // -382.308266602, 5th of 5
       "X      0.26944500      1.41011800      0.00000000",
       "X      2.36475900      0.81304100     -0.00000000"},
      {"g09_dvb_gopt.out", 20, "  -382.30826658",  // -382.308266580
       "X      0.26948100      1.41008700      0.00000000",
       "X      2.36477200      0.81316700      0.00000000"},
      {"g16_dvb_sp_no.out", 20, "  -382.30826656",  // -382.308266561
       "X      0.26948100     -1.41008700     -0.00000000",
       "X      2.36477200     -0.81316700      0.00000000"},
      {"g16_Mo4OCl4-sp.log", 6, "  -202.71363357",  // -202.713633575
       "X      0.00000600      0.29568500      0.00000000",
       "X      0.00000400     -0.41620400     -2.42023600"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const RunResult r =
        RunOutReader(dir.Path(), {std::string(MELLIFLUX_TESTDATA_DIR) + "/gaussian/" + c.file});
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = SplitLines(r.out);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.atoms + 2)) << r.out;
    EXPECT_EQ(lines[0], std::to_string(c.atoms));
    EXPECT_EQ(lines[1], c.energy);
    EXPECT_EQ(lines[2], c.first);
    EXPECT_EQ(lines.back(), c.last);
    EXPECT_EQ(r.out.back(), '\n');
  }
}

// The whole output on each real log, as outreader printed it before it paired
// the energy with the table before it: every one of these logs is complete,
// so the output must not change by a byte. (In the optimizations the table
// printed after convergence differs from the last step's in the signs of
// zeros only.)
TEST(OutReader, OutputOnCompleteRealLogsIsUnchanged) {
  for (const char* file : {"g16_water_mp2.log", "g16_dvb_gopt.out", "g09_dvb_gopt.out",
                           "g16_dvb_sp_no.out", "g16_Mo4OCl4-sp.log"}) {
    SCOPED_TRACE(file);
    TempDir dir;
    const RunResult r =
        RunOutReader(dir.Path(), {std::string(MELLIFLUX_TESTDATA_DIR) + "/gaussian/" + file});
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out, test::ReadFile(std::string(MELLIFLUX_SOURCE_DIR) +
                                    "/tests/tools/expected/outreader/" + file + ".txt"));
  }
}

// The parts of a log that outreader looks at, laid out as Gaussian prints them.
const std::string kRuling =
    " ---------------------------------------------------------------------\n";
const std::string kTitle =
    "                         Standard orientation:                         \n";
const std::string kHeading = kTitle + kRuling +
                             " Center     Atomic      Atomic             Coordinates (Angstroms)\n"
                             " Number     Number       Type             X           Y           Z\n" +
                             kRuling;

std::string Table(const std::string& rows) { return kHeading + rows + kRuling; }
std::string Scf(const std::string& energy) {
  return " SCF Done:  E(RB3LYP) =  " + energy + "     A.U. after   10 cycles\n";
}

const std::string kRowO = "      1          8           0        0.000000    0.000000    0.117300\n";
const std::string kRowH = "      2          1           0        0.000000    0.757200   -0.469200\n";
const std::string kRowHMinusZero =
    "      2          1           0       -0.000000    0.757200   -0.469200\n";
const std::string kRowHMoved =
    "      2          1           0        0.000000    0.757200   -0.512300\n";

TEST(OutReader, TakesTheLastEnergyAndTheLastTable) {
  ASSERT_EQ(kHeading.size(), 349u);  // the fixed width the reader skips
  struct Case {
    const char* name;
    std::string log;
    std::string expected;
  };
  const Case cases[] = {
      {"one step", " Gaussian\n" + Table(kRowO) + Scf("-76.0107465153") + " Normal termination\n",
       "1\n   -76.01074652\nX      0.00000000      0.00000000      0.11730000\n"},
      // An optimization: the last table belongs to another step than the
      // first, and the energy of the last cycle counts.
      {"several steps",
       Table(kRowO + kRowH) + Scf("-1.5") + Table(kRowH) + Scf("-2.25") + kRuling + " end\n",
       "1\n    -2.25000000\nX      0.00000000      0.75720000     -0.46920000\n"},
      {"energy after the table", Table(kRowO) + Scf("  +1.0E2"),
       "1\n   100.00000000\nX      0.00000000      0.00000000      0.11730000\n"},
      // The log ends after the next step's structure, before its energy
      // (a cut or failed optimization): the energy keeps its own structure.
      {"next step without energy", Table(kRowO + kRowH) + Scf("-1.5") + Table(kRowHMoved),
       "2\n    -1.50000000\nX      0.00000000      0.00000000      0.11730000\n"
       "X      0.00000000      0.75720000     -0.46920000\n"},
      {"next step cut in its rows", Table(kRowO + kRowH) + Scf("-1.5") + kHeading + kRowO,
       "2\n    -1.50000000\nX      0.00000000      0.00000000      0.11730000\n"
       "X      0.00000000      0.75720000     -0.46920000\n"},
      {"next step cut in its heading",
       Table(kRowO) + Scf("-1.5") + kHeading.substr(0, 120),
       "1\n    -1.50000000\nX      0.00000000      0.00000000      0.11730000\n"},
      {"next step with a broken row",
       Table(kRowO) + Scf("-1.5") + Table("      1          8           0        0.0x\n"),
       "1\n    -1.50000000\nX      0.00000000      0.00000000      0.11730000\n"},
      // A converged optimization prints its structure again after the last
      // energy: the same coordinates, taken as printed there.
      {"final structure printed again",
       Table(kRowO + kRowH) + Scf("-1.5") + " Optimization completed.\n" +
           Table(kRowO + kRowHMinusZero) + " Normal termination\n",
       "2\n    -1.50000000\nX      0.00000000      0.00000000      0.11730000\n"
       "X     -0.00000000      0.75720000     -0.46920000\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("job.log", c.log);
    const RunResult r = RunOutReader(dir.Path(), {"job.log"});
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out, c.expected);
  }
}

TEST(OutReader, Failures) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* log;  // nullptr: no file
    std::string expected;
  };
  const std::string table = Table(kRowO);
  const std::string cannotEnergy = "Error: Cannot read energy in file [ job.log ].\n";
  const std::string cannotCoordinates = "Error: Cannot read coordinates in file [ job.log ].\n";
  const std::string incorrect = "Error: Incorrect Gaussian format in [ job.log ] near \n    ";
  const std::string fourReals =
      "      1          8           0        0.000000    0.000000    0.117300    1.0";
  const std::string letter = "      1          8           0        0.000000    0.0x0000    0.117300";
  const std::string badEnergy = table + Scf("-74.9x");
  const std::string energyOnly = Scf("-1");
  const std::string tableAfterEnergy = Scf("-1") + table;
  const std::string truncated = kHeading.substr(0, 348 - Scf("-1").size()) + Scf("-1");
  const std::string exact = kHeading + Scf("-1");
  const std::string noRuling = kHeading + kRowO + Scf("-1");
  const std::string withFour = Table(kRowO + fourReals + "\n") + Scf("-1");
  const std::string withLetter = Table(letter + "\n") + Scf("-1");
  const std::string withCR =
      kHeading + kRowO.substr(0, kRowO.size() - 1) + "\r\n" + kRuling + Scf("-1");
  const std::string crRow = kRowO.substr(0, kRowO.size() - 1) + "\r";
  // Numbers beyond the doubles would print as inf: rejected like any other bad number.
  const std::string hugeEnergy = table + Scf("-1e400");
  const std::string hugeRow =
      "      1          8           0        0.000000    1e400    0.117300";
  const std::string withHugeRow = Table(hugeRow + "\n") + Scf("-1");
  // A table without rows is no structure.
  const std::string noRows = Table("") + Scf("3");
  const Case cases[] = {
      {"no argument", {}, nullptr, "outreader outfn\n"},
      {"two arguments", {"job.log", "x"}, "", "outreader outfn\n"},
      {"no file", {"job.log"}, nullptr, "Error: Cannot open input file [ job.log ].\n"},
      {"no SCF line", {"job.log"}, table.c_str(), cannotEnergy},
      {"SCF without =", {"job.log"}, " SCF Done:  E(RHF) -1 A.U.\n", cannotEnergy},
      {"no A.U. after =", {"job.log"}, " SCF Done:  E(RHF) = -1\n", cannotEnergy},
      {"SCF at line start", {"job.log"}, "SCF Done:  E(RHF) =  -1     A.U.\n", cannotEnergy},
      {"energy not a number", {"job.log"}, badEnergy.c_str(),
       incorrect + "  -74.9x      \n"},
      {"no table", {"job.log"}, energyOnly.c_str(), cannotCoordinates},
      // A table after the energy belongs to another step.
      {"table only after the energy", {"job.log"}, tableAfterEnergy.c_str(), cannotCoordinates},
      {"heading cut short by the energy", {"job.log"}, truncated.c_str(), cannotCoordinates},
      {"energy right after the heading", {"job.log"}, exact.c_str(), cannotCoordinates},
      {"no closing ruling", {"job.log"}, noRuling.c_str(), cannotCoordinates},
      {"fourth real", {"job.log"}, withFour.c_str(), incorrect + fourReals + " \n"},
      {"letter in row", {"job.log"}, withLetter.c_str(), incorrect + letter + " \n"},
      {"carriage return", {"job.log"}, withCR.c_str(), incorrect + crRow + " \n"},
      {"energy beyond the doubles", {"job.log"}, hugeEnergy.c_str(),
       incorrect + "  -1e400      \n"},
      {"coordinate beyond the doubles", {"job.log"}, withHugeRow.c_str(),
       incorrect + hugeRow + " \n"},
      {"table without rows", {"job.log"}, noRows.c_str(), cannotCoordinates},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.log != nullptr) dir.Write("job.log", c.log);
    const RunResult r = RunOutReader(dir.Path(), c.args);
    EXPECT_EQ(r.exitStatus, 255);
    EXPECT_EQ(r.out, c.expected);
    EXPECT_EQ(r.err, "");
  }
}

TEST(OutReader, ADirectoryInPlaceOfTheLogIsNotOpened) {
  TempDir dir;
  ASSERT_EQ(::mkdir(dir.File("job.log").c_str(), 0775), 0);
  const RunResult r = RunOutReader(dir.Path(), {"job.log"});
  EXPECT_EQ(r.exitStatus, 255);
  EXPECT_EQ(r.out, "Error: Cannot open input file [ job.log ].\n");
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace melliflux

// The isomers tool as a user runs it: the built program in a temporary
// directory, its standard output, its files and its exit status.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CliHarness.h"
#include "TestSupport.h"

namespace melliflux {
namespace {

namespace fs = std::filesystem;
using test::RunProgram;
using test::RunResult;
using test::TempDir;

// Drives the built isomers program through whole runs and checks its exit status, its printed text
// and, in some tests, the files it writes. Each test fills its own temporary directory with
// structures, either saved test data or small XYZ texts built by Xyz, and RunIsomers then starts
// the program on that directory, so the result names in the arguments are relative to it. A result
// name such as w stands for w.xyz, w-OPT.xyz or the files in w-LM/. Runs within one test share the
// directory, so a later run meets the output files of an earlier one.
RunResult RunIsomers(const TempDir& dir, const std::vector<std::string>& args) {
  return RunProgram(MELLIFLUX_ISOMERS_BIN, args, test::InDir(dir.Path()));
}

// The saved calculations of an isomerscan run of examples/isomerscan-xtb
// (tests/data/isomers/README.md says how they were made).
void CopyXtbScan(const TempDir& dir) {
  // Without copy options, fs::copy creates the target directory and copies the files directly
  // inside the source, but no nested directories. It throws on failure, so missing test data ends
  // the test before the program runs.
  fs::copy(std::string(MELLIFLUX_SOURCE_DIR) + "/tests/data/isomers/c2h6o-LM",
           dir.File("c2h6o-LM"));
  fs::copy(std::string(MELLIFLUX_SOURCE_DIR) + "/tests/data/isomers/c2h6o.log",
           dir.File("c2h6o.log"));
}

// The atom count is the number of newlines in the rows, so the last row must end with one too:
// kWater has three and gives "3" as the first line. A row without its newline would make the count
// one too small.
std::string Xyz(const std::string& energyLine, const std::string& atoms) {
  int n = 0;
  for (char c : atoms) n += c == '\n';
  return std::to_string(n) + "\n" + energyLine + "\n" + atoms;
}

// Both O-H distances are about 0.957. With covalent radii of 0.66 for O and 0.31 for H the default
// limit is 1.3 x 0.97 = 1.261, so both are bonds. The H-H distance of 1.51 is far above its limit
// of 0.806.
const char* const kWater =
    "O 0.0 0.0 0.0\n"
    "H 0.0 0.0 0.9572\n"
    "H 0.9266 0.0 -0.2399\n";

TEST(Isomers, SortsTheXtbScanIntoEthanolDimethylEtherAndFragments) {
  TempDir dir;
  CopyXtbScan(dir);
  const RunResult r = RunIsomers(dir, {"c2h6o", "c2h6o.log"});
  EXPECT_EQ(r.exitStatus, 0) << r.out;
  const std::string table = test::ReadFile(dir.File("c2h6o-isomers.txt"));
  // Standard output must be the table file byte for byte, followed by the line that names the
  // written files.
  EXPECT_EQ(r.out, table + "\nWritten [ c2h6o-isomers.txt ] and [ c2h6o-isomers.xyz ].\n");
  // The comparison is exact, so a change of spacing, digits or order in the table also needs a new
  // reference file.
  EXPECT_EQ(table, test::ReadFile(std::string(MELLIFLUX_SOURCE_DIR) +
                                  "/tests/data/isomers/c2h6o-isomers.txt"));
  const std::string xyz = test::ReadFile(dir.File("c2h6o-isomers.xyz"));
  EXPECT_EQ(xyz, test::ReadFile(std::string(MELLIFLUX_SOURCE_DIR) +
                                "/tests/data/isomers/c2h6o-isomers.xyz"));
  EXPECT_FALSE(test::FileExists(dir.File("c2h6o-isomers.txt.part")));
}

TEST(Isomers, UnitsOptionsAndProgramsOfTheFiles) {
  TempDir dir;
  fs::create_directories(dir.File("w-LM"));
  dir.Write("w-LM/0.xyz", Xyz("Energy =     -5.00000000 au", kWater));
  // The second H is now 1.618 from O, beyond the limit of 1.261, so this structure falls apart
  // into HO + H.
  dir.Write("w-LM/1.xyz", Xyz("Energy =     -4.00000000 au",
                              "O 0.0 0.0 0.0\nH 0.0 0.0 0.9572\nH 1.6 0.0 -0.2399\n"));
  RunResult r = RunIsomers(dir, {"--unit", "kcal/mol", "w"});
  EXPECT_EQ(r.exitStatus, 0) << r.out;
  // The option decides the unit even though the files say "au": -4 and -5 differ by 1 kcal/mol,
  // which is 4.184 kJ/mol. The whole output is compared here, so the layout of every section is
  // fixed by this one case.
  EXPECT_EQ(r.out,
            "Isomers of [ w ]: 2 structures, 1 isomer with 1 conformer and 0 duplicates, 1 "
            "structure in fragments (1 set), 0 failed.\n"
            "Energies in kcal/mol (1 kcal/mol = 4.184 kJ/mol, CODATA 2018). Bonds: distance <= "
            "1.3 x the sum of the covalent radii (Cordero et al. 2008).\n"
            "Duplicates: within 0.125 A RMSD and 0.1 kJ/mol of a lower conformer.\n"
            "\n"
            "Rank           Energy     dE(kcal/mol)   dE(kJ/mol)  Formula Conformers  Found  "
            "Structures\n"
            "   1      -5.00000000       0.00000000        0.000  H2O              1      1  0\n"
            "\n"
            "Conformers (duplicates: the structures after the first)\n"
            "Rank Conformer           Energy   dE(kJ/mol)     RMSD  Structures\n"
            "   1         1      -5.00000000        0.000    0.000  0\n"
            "\n"
            "Fragments           Energy     dE(kcal/mol)   dE(kJ/mol)  Found  Structures\n"
            "HO + H         -4.00000000       1.00000000        4.184      1  1\n"
            "\n"
            "Written [ w-isomers.txt ] and [ w-isomers.xyz ].\n");
  // A wider bond scale joins the stretched O-H again: one isomer, two conformers.
  r = RunIsomers(dir, {"--bond-scale", "1.8", "w"});
  // At a scale of 1.8 the O-H limit is 1.8 x 0.97 = 1.746, which takes in the stretched 1.618. H-H
  // stays unbonded, since its limit is 1.116 and the shortest such distance is 1.51, so both files
  // have the same bonds.
  EXPECT_EQ(r.exitStatus, 0) << r.out;
  // This run has no --unit, so the energies are taken as hartree.
  EXPECT_NE(r.out.find("Energies in hartree (1 hartree = 2625.499639 kJ/mol"), std::string::npos);
  EXPECT_NE(r.out.find("   1      -5.00000000       0.00000000        0.000  H2O              2 "
                       "     2  0 1\n"),
            std::string::npos)
      << r.out;

  // atomopt's files: the force field's unit has no kJ/mol.
  dir.Write("a.xyz", Xyz("Energy =     -6.00000000 au",
                         "Au 0 0 0\nAu 2.8 0 0\nAu 1.4 2.425 0\nAu 1.4 0.808 2.286\n"));
  // A single a.xyz is a complete result; no a-LM directory is needed.
  r = RunIsomers(dir, {"a"});
  EXPECT_EQ(r.exitStatus, 0) << r.out;
  EXPECT_NE(r.out.find("Energies in the force field's unit: no kJ/mol for this unit."),
            std::string::npos)
      << r.out;
  // The kJ/mol column holds a dash, not a zero, when the unit cannot be converted.
  EXPECT_NE(r.out.find("   1      -6.00000000       0.00000000            -  Au4"),
            std::string::npos)
      << r.out;
}

TEST(Isomers, ReducedUnitsBondByContacts) {
  // A Lennard-Jones square in reduced units whose atoms carry "C", as
  // atomopt writes them: carbon's radius would bond the diagonals (1.56)
  // too, the contacts (1.1, within 1.3 x 1.1) do not.
  TempDir dir;
  fs::create_directories(dir.File("lj-LM"));
  dir.Write("lj-LM/0.xyz",
            Xyz("Energy =     -4.00000000 au", "C 0 0 0\nC 1.1 0 0\nC 1.1 1.1 0\nC 0 1.1 0\n"));
  // The six distances of this tetrahedron are all close to 1.1, so it has six contacts where the
  // square has four.
  dir.Write("lj-LM/1.xyz", Xyz("Energy =     -5.00000000 au",
                               "C 0 0 0\nC 1.1 0 0\nC 0.55 0.95 0\nC 0.55 0.32 0.9\n"));
  const RunResult r = RunIsomers(dir, {"--unit", "reduced", "lj"});
  EXPECT_EQ(r.exitStatus, 0) << r.out;
  EXPECT_NE(r.out.find("Energies in reduced units: no kJ/mol for this unit. Bonds: distance <= "
                       "1.3 x the shortest distance (contacts, reduced units).\n"
                       "Duplicates: within 0.125 RMSD and 1e-05 in the energy unit of a lower "
                       "conformer.\n"),
            std::string::npos)
      << r.out;
  // The tetrahedron and the square: two isomers in contacts, one in radii.
  EXPECT_NE(r.out.find(": 2 structures, 2 isomers"), std::string::npos) << r.out;
  // Without --unit reduced the radii decide: for carbon the limit is 1.3 x 1.52 = 1.976, above
  // even the square's diagonal of 1.56. Both structures then have all six pairs bonded and count
  // as one isomer.
  EXPECT_NE(RunIsomers(dir, {"lj"}).out.find(": 2 structures, 1 isomer "), std::string::npos);
}

// The 46080 is 6! x 2^6: the twelve surface atoms form six antipodal pairs, which can be permuted
// freely and each swapped within itself, while the central atom stays fixed.
TEST(Isomers, AtomoptsGlobalMinimumAndItsSavedCopyAreOneConformer) {
  // The LJ13 example's icosahedron as the global minimum and as local
  // minimum 0, with atomopt's symbol C in reduced lengths: carbon's radius
  // bonds each surface atom to all but its antipode, a graph with 46080
  // automorphisms, far more than the matches tried; the two files still
  // give one conformer.
  TempDir dir;
  const std::string data = std::string(MELLIFLUX_SOURCE_DIR) + "/tests/data/isomers/";
  fs::copy(data + "lj13.xyz", dir.File("lj13.xyz"));
  fs::create_directories(dir.File("lj13-LM"));
  fs::copy(data + "lj13-LM/0.xyz", dir.File("lj13-LM/0.xyz"));
  const RunResult r = RunIsomers(dir, {"lj13"});
  EXPECT_EQ(r.exitStatus, 0) << r.out;
  // The row ends with 1 conformer, 2 structures found and their labels: G for lj13.xyz and 0 for
  // lj13-LM/0.xyz.
  EXPECT_NE(r.out.find(
                "   1     -44.32680142       0.00000000            -  C13              1      2  G 0\n"),
            std::string::npos)
      << r.out;
}

struct ErrorCase {
  const char* name;
  std::vector<std::string> args;
  std::string expected;  // the first line of the output
  int status;
};

TEST(Isomers, ErrorsAndWarnings) {
  TempDir dir;
  fs::create_directories(dir.File("w-LM"));
  // A valid result, so that the cases naming w fail on their option or log and not on the
  // structures.
  dir.Write("w-LM/0.xyz", Xyz("Energy =     -5.00000000 au", kWater));
  fs::create_directories(dir.File("bad-LM"));
  // The count of 3 matches the rows, which leaves the x in the second row as the only thing to
  // reject.
  dir.Write("bad-LM/0.xyz", "3\nEnergy = -1 au\nO 0 0 0\nH x 0 0\nH 1 0 0\n");
  dir.Write("notalog.txt", "hello\n");
  const std::vector<ErrorCase> cases = {
      {"no result",
       {"none"},
       "Error: Cannot find the result [ none ]: no none.xyz, no none-OPT.xyz and no structure "
       "file in none-LM/.",
       255},
      {"a broken structure file",
       {"bad"},
       "Error: Incorrect XYZ file [ bad-LM/0.xyz ] format near: \" H x 0 0 \".",
       255},
      {"a missing log", {"w", "nolog"}, "Error: Cannot open log file [ nolog ].", 255},
      {"an unknown unit",
       {"--unit", "joule", "w"},
       "Error: Unknown energy unit [ joule ]: one of hartree, ev, kj/mol, kcal/mol, kelvin, "
       "reduced is required.",
       255},
      {"a bond scale that is no number",
       {"--bond-scale", "big", "w"},
       "Error: Incorrect value [ big ] of the option [ --bond-scale ]: a positive number is "
       "required.",
       255},
      {"a negative RMSD",
       {"--rmsd", "-1", "w"},
       "Error: Incorrect value [ -1 ] of the option [ --rmsd ]: a positive number is required.",
       255},
      {"an option without its value",
       {"--energy-threshold"},
       "Error: The option [ --energy-threshold ] needs a value.",
       255},
      {"an unknown option", {"--fast", "w"}, "Error: Unknown option [ --fast ].", 255},
      {"no result name",
       {},
       "Error: isomers takes a result name and, optionally, a log file.",
       255},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = RunIsomers(dir, c.args);
    EXPECT_EQ(r.exitStatus, c.status);
    // Only the first line is compared; if the output has no newline, find returns npos and substr
    // keeps all of it.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.expected);
  }
  // The run that failed on the broken structure must not leave a table behind.
  EXPECT_FALSE(test::FileExists(dir.File("bad-isomers.txt")));
  // A file that is no known log is a warning, not an error: the results are still written, but the
  // status is 1 where the errors above give 255.
  const RunResult r = RunIsomers(dir, {"w", "notalog.txt"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(r.out.find("\nWarning: [ notalog.txt ] is not the output of an atomopt, rigidopt or "
                       "isomerscan run: the structures are sorted by their files alone.\n"
                       "Written [ w-isomers.txt ] and [ w-isomers.xyz ].\n"),
            std::string::npos)
      << r.out;
  // Help succeeds without a result name, although an empty argument list is an error.
  EXPECT_EQ(RunIsomers(dir, {"--help"}).exitStatus, 0);
}

}  // namespace
}  // namespace melliflux

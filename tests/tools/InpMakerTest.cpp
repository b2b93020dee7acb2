// inpmaker as a user runs it: the built program in a fresh directory with
// its answers on standard input; its exact prompts, files and exit status.
// The round trip hands its files to the real atomopt.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliHarness.h"
#include "InpMaker.h"
#include "TestSupport.h"

namespace melliflux {
namespace {

using test::RunProgram;
using test::RunResult;
using test::TempDir;

// Feeds answers to the program as its standard input; the default is no input at all. The checks
// for a timeout and for a silent standard error are made here for the tests that use this helper,
// and being EXPECTs they still let the result go back to the caller, who judges exit status,
// output and files.
RunResult RunInpMaker(const TempDir& dir, const std::vector<std::string>& args,
                      const std::string& answers = "") {
  test::RunOptions options;
  options.workdir = dir.Path();
  options.input = answers;
  options.timeoutSeconds = 30;
  const RunResult r = RunProgram(MELLIFLUX_INPMAKER_BIN, args, options);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.err, "");
  return r;
}

// Spelled out in full instead of being built from ParameterLayouts(), so that a change in the
// program's help text has to be repeated here on purpose.
std::string Help() {
  return "inpmaker filename kind_of_atoms forcefield amplitude sn gmax glimit nsaves natoms1 "
         "symbol1 ...\n"
         "forcefield = LennardJones:          sigma epsilon\n"
         "forcefield = CoulombLennardJones:   q sigma epsilon\n"
         "forcefield = Morse:                 power epsilon beta r0\n"
         "forcefield = CoulombBornMayer:      q B rho\n"
         "forcefield = CoulombMorseRepulsion: q D alpha rho C\n"
         "forcefield = Girifalco:             nC A B d\n"
         "forcefield = Dzugutov:              a alpha kF b sigma m rC V0\n"
         "forcefield = Gupta:                 A xi d p q\n"
         "forcefield = SuttonChen:            p q epsilon a c\n";
}

// Argument errors and file errors share this form: the message, an empty line, then the whole help
// text.
std::string Error(const std::string& message) { return "Error: " + message + "\n\n" + Help(); }

// value left-justified in 30 columns, then the comment.
std::string Field(const std::string& value, const std::string& comment) {
  std::string line = value;
  // The test guards the unsigned subtraction: for a value longer than 30 characters it would wrap
  // round to a huge count. Such a value gets no padding and the "#" follows it directly, while
  // "38" is followed by 28 blanks.
  if (line.size() < 30) line.append(30 - line.size(), ' ');
  return line + "# " + comment + "\n";
}

std::string InputFile(const std::string& base, int atoms, const std::string& type, int sn, int gmax,
                      int glimit, const std::string& amplitude, int saves) {
  // The ten lines are positional, so their order matters as much as their text, and the comments
  // must match the program's letter for letter, spelling included. The amplitude comes as text
  // because the program rewrites it with eight decimals: an argument of "4.0" is expected as
  // "4.00000000".
  return Field(std::to_string(atoms), "number of atoms") +
         Field(base + "i.xyz", "initial guess file;  * - random guess") +
         Field(type, "force field types") + Field(base + ".par", "force field parametetrs") +
         Field(std::to_string(sn), "population size") +
         Field(std::to_string(gmax), "maximal generations") +
         Field(std::to_string(glimit), "scout limit") + Field(amplitude, "amplitude") +
         Field(base, "save optimized configuration to .xyz and .gjf") +
         Field(std::to_string(saves), "number of LMs to be saved");
}

using test::Lines;

// Checks the random structure: count, comment, symbols in atom order and
// every coordinate within [-amplitude/2, amplitude/2].
void CheckStartingStructure(const std::string& text, const std::vector<std::string>& symbols,
                            double amplitude) {
  const std::vector<std::string> lines = Lines(text);
  // Two lines come before the atoms. An ASSERT leaves only this helper, not the calling test, but
  // it keeps the indexing below within the vector.
  ASSERT_EQ(lines.size(), symbols.size() + 2) << text;
  EXPECT_EQ(lines[0], std::to_string(symbols.size()));
  EXPECT_EQ(lines[1], "random guess");
  // The second group takes the three numbers together with their leading blanks, so they can be
  // read back as a stream below.
  const std::regex atom(R"((\S+)((?: +-?\d+\.\d{8}){3}))");
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i + 2], m, atom)) << lines[i + 2];
    EXPECT_EQ(m[1], symbols[i]);
    std::istringstream values(m[2]);
    for (int k = 0; k < 3; ++k) {
      double v = 0.0;
      values >> v;
      // The file holds values rounded to eight decimals, and the small margin keeps a value at the
      // very edge from failing by its rounding.
      EXPECT_LE(std::fabs(v), amplitude / 2 + 1e-8) << lines[i + 2];
    }
    // Three coordinates, each one blank and 15 columns wide, make 48 characters. The symbol is not
    // padded, so "Ar" gives a line of 50.
    EXPECT_EQ(lines[i + 2].size(), symbols[i].size() + 48);
  }
}

// Each copy gets its own line feed, as in a parameter file; zero times gives an empty string.
std::string Repeat(const std::string& line, int times) {
  std::string text;
  for (int k = 0; k < times; ++k) text += line + "\n";
  return text;
}

// The simplest complete run: one question, answered once, and the answer written once for each of
// the 38 atoms.
TEST(InpMaker, SingleSpeciesLennardJones) {
  TempDir dir;
  const RunResult r = RunInpMaker(
      dir, {"LJ38", "1", "LennardJones", "4.0", "20", "100", "5", "3", "38", "Ar"}, "1.0 1.0\n");
  EXPECT_EQ(r.exitStatus, 0);
  // Prompts end without a line feed, since the user's answer follows on the same line. The single
  // line feed comes after the last question.
  EXPECT_EQ(r.out, "Parameters for atom 0: sigma epsilon > \n");
  // Comparing the whole set also shows that no temporary file stays behind.
  EXPECT_EQ(dir.Entries(), (std::set<std::string>{"LJ38i.xyz", "LJ38.inp", "LJ38.par"}));
  CheckStartingStructure(test::ReadFile(dir.File("LJ38i.xyz")), std::vector<std::string>(38, "Ar"),
                         4.0);
  EXPECT_EQ(test::ReadFile(dir.File("LJ38.inp")),
            InputFile("LJ38", 38, "LennardJones", 20, 100, 5, "4.00000000", 3));
  EXPECT_EQ(test::ReadFile(dir.File("LJ38.par")), "38\n" + Repeat("1.0 1.0", 38));
}

// The starting structure is the C library's rand() seeded with the clock:
// three draws per atom, z first, then y, then x, each (r mod 2147483647) /
// 2147483647 - 0.5 times the amplitude. One of the seconds the run took
// reproduces the file exactly with the C library's own generator.
TEST(InpMaker, StartingStructureDrawsZThenYThenXPerAtom) {
  TempDir dir;
  // The program's seed is a clock reading taken somewhere between this one and the one after the
  // run. If the clock goes from 100 to 101 meanwhile, both 100 and 101 are tried.
  const std::time_t before = std::time(nullptr);
  const RunResult r = RunInpMaker(
      dir, {"d", "2", "LennardJones", "3.5", "20", "100", "5", "3", "3", "Ar", "2", "Kr"},
      "1 1\n1 1\n");
  const std::time_t after = std::time(nullptr);
  ASSERT_EQ(r.exitStatus, 0);
  const std::string written = test::ReadFile(dir.File("di.xyz"));
  bool reproduced = false;
  for (std::time_t seed = before; seed <= after && !reproduced; ++seed) {
    // Reseeding for each candidate is essential, as the draws of a failed candidate have already
    // moved the generator on.
    std::srand(static_cast<unsigned>(seed));
    // The modulo maps a draw of 2147483647 to 0, so the quotient stays below 1 and the coordinate
    // lies from -1.75 up to, but not including, 1.75.
    const auto draw = [] { return ((std::rand() % 2147483647) / 2147483647.0 - 0.5) * 3.5; };
    std::string expected = "5\nrandom guess\n";
    for (const char* symbol : {"Ar", "Ar", "Ar", "Kr", "Kr"}) {
      // Three separate statements fix the order of the draws. Calling draw() inside the snprintf
      // arguments would leave it to the compiler, since C++ does not specify the order in which
      // arguments are evaluated.
      const double z = draw();
      const double y = draw();
      const double x = draw();
      char line[128];
      // Drawn as z, y, x but written as x, y, z.
      std::snprintf(line, sizeof line, "%s %15.8f %15.8f %15.8f\n", symbol, x, y, z);
      expected += line;
    }
    // The whole file has to agree, so a wrong order of draws or of atoms fails for each seed.
    reproduced = expected == written;
  }
  EXPECT_TRUE(reproduced) << written;
}

// Three species of 2, 1 and 2 atoms: per-species answers are written once per
// atom, per-pair answers once per atom pair (1,2), (1,3), ..., (4,5).
TEST(InpMaker, ExpandsAnswersToAtomsAndAtomPairsForEveryForceField) {
  // The third argument is left empty and filled with the force field of each case. The counts 2, 1
  // and 2 give five atoms belonging to species 0, 0, 1, 2, 2.
  const std::vector<std::string> args = {"c", "3", "", "1.5", "8", "9", "2", "4",
                                         "2", "Na", "1", "Cl", "2", "K"};
  const std::string perAtom = "s0\ns0\ns1\ns2\ns2\n";
  // species of the atom pairs: 0-0, 0-1, 0-2, 0-2, 0-1, 0-2, 0-2, 1-2, 1-2, 2-2
  const std::string perPair = "p00\np01\np02\np02\np01\np02\np02\np12\np12\np22\n";
  // Six answers serve ten atom pairs. p11 is asked for and answered, yet does not appear in
  // perPair, because species 1 has a single atom and so no pair with itself.
  const std::string pairAnswers = "p00\np01\np02\np11\np12\np22\n";
  const std::string speciesAnswers = "s0\ns1\ns2\n";
  auto speciesPrompts = [](const std::string& what) {
    std::string text;
    for (int s = 0; s < 3; ++s) text += "Parameters for atom " + std::to_string(s) + ": " + what + " > ";
    return text;
  };
  auto pairPrompts = [](const std::string& what) {
    std::string text;
    for (int s = 0; s < 3; ++s) {
      // Starting at s asks for each unordered pair once: 0-0, 0-1, 0-2, 1-1, 1-2, 2-2, which is
      // the order of pairAnswers.
      for (int t = s; t < 3; ++t) {
        text += "Parameters for atom-pair " + std::to_string(s) + "-" + std::to_string(t) + ": " +
                what + " > ";
      }
    }
    return text;
  };
  // One force field with what the user types, what the program asks, and what ends up in the
  // parameter file.
  struct Case {
    std::string type;
    std::string answers;
    std::string prompts;
    std::string parameters;  // after line 1
  };
  // The answers "g" are global: asked once and written once, ahead of any pair lines. Where both
  // kinds of question occur, the species come before the pairs, in the prompts as in the file. The
  // last two cases ask nothing; ExternalProgram gets a template to edit, and an unknown name is
  // still a successful run.
  const std::vector<Case> cases = {
      {"LennardJones", speciesAnswers, speciesPrompts("sigma epsilon"), perAtom},
      {"CoulombLennardJones", speciesAnswers, speciesPrompts("q sigma epsilon"), perAtom},
      {"Morse", "g\n" + pairAnswers, "power > " + pairPrompts("epsilon beta r0"), "g\n" + perPair},
      {"CoulombBornMayer", speciesAnswers + pairAnswers,
       speciesPrompts("q") + pairPrompts("B rho"), perAtom + perPair},
      {"CoulombMorseRepulsion", speciesAnswers + pairAnswers,
       speciesPrompts("q") + pairPrompts("D alpha rho C"), perAtom + perPair},
      {"Girifalco", "g\n", "Parameters: nC A B d > ", "g\n"},
      {"Dzugutov", "g\n", "Parameters: a alpha kF b sigma m rC V0 > ", "g\n"},
      {"Gupta", pairAnswers, pairPrompts("A xi d p q"), perPair},
      {"SuttonChen", "g\n" + pairAnswers, "p q > " + pairPrompts("epsilon a c"), "g\n" + perPair},
      {"ExternalProgram", "", "", "optimization cmd here\n>>>>\nenergy cmd here\n>>>>\n"},
      // Names match exactly; anything else is written into the file as it stands.
      {"lennardjones", "", "", "Unknown force field: lennardjones\n"},
  };
  // Collects the names tried, for the check against the program's own table after the loop.
  std::set<std::string> covered;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    covered.insert(c.type);
    TempDir dir;
    std::vector<std::string> a = args;
    a[2] = c.type;
    const RunResult r = RunInpMaker(dir, a, c.answers);
    EXPECT_EQ(r.exitStatus, 0);
    // The closing line feed is expected even when no question was asked.
    EXPECT_EQ(r.out, c.prompts + "\n");
    // The first line of the parameter file is the number of atoms, whatever the force field.
    EXPECT_EQ(test::ReadFile(dir.File("c.par")), "5\n" + c.parameters);
    EXPECT_EQ(test::ReadFile(dir.File("c.inp")), InputFile("c", 5, c.type, 8, 9, 2, "1.50000000", 4));
    CheckStartingStructure(test::ReadFile(dir.File("ci.xyz")), {"Na", "Na", "Cl", "K", "K"}, 1.5);
  }
  // A force field added to ParameterLayouts() without a case above fails here by name.
  for (const ParameterLayout& layout : ParameterLayouts()) {
    EXPECT_EQ(covered.count(layout.forceField), 1u) << layout.forceField << " has no case";
  }
}

// Four species with one atom each make the parameter file mirror the answers one to one. Trimming
// blanks, skipping the empty line or normalizing the carriage return would each change the result.
TEST(InpMaker, AnswersAreWrittenAsTyped) {
  TempDir dir;
  // Blanks, a carriage return and an empty answer stay; a last answer
  // without its line feed still counts.
  const RunResult r = RunInpMaker(
      dir, {"t", "4", "LennardJones", "1", "1", "1", "1", "1", "1", "A", "1", "B", "1", "C", "1", "D"},
      " 1\t2 \n\n3 4\r\nlast");
  EXPECT_EQ(r.exitStatus, 0);
  // The answer "last" came without a line feed but is written with one, like the others.
  EXPECT_EQ(test::ReadFile(dir.File("t.par")), "4\n 1\t2 \n\n3 4\r\nlast\n");
}

// With zero species no species or pair question remains, but the global one is still asked and its
// answer written. The eight arguments given are then the full number, because there are no count
// and symbol pairs to follow.
TEST(InpMaker, NoSpeciesWritesFilesForNoAtoms) {
  TempDir dir;
  const RunResult r = RunInpMaker(dir, {"zero", "0", "SuttonChen", "2", "3", "4", "5", "6"}, "12 6\n");
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out, "p q > \n");
  EXPECT_EQ(test::ReadFile(dir.File("zeroi.xyz")), "0\nrandom guess\n");
  EXPECT_EQ(test::ReadFile(dir.File("zero.par")), "0\n12 6\n");
  EXPECT_EQ(test::ReadFile(dir.File("zero.inp")),
            InputFile("zero", 0, "SuttonChen", 3, 4, 5, "2.00000000", 6));
}

TEST(InpMaker, LongValuesTouchTheComment) {
  TempDir dir;
  // Forty characters exceed the 30 columns of the value field, so the comment has to follow
  // without a gap.
  const std::string base(40, 'b');
  // The numbers carry leading or trailing blanks, tabs and a plus sign, which are accepted and do
  // not reach the files: "+2" is written as "2" and " 1e-1\t" as "0.10000000".
  const RunResult r =
      RunInpMaker(dir, {base, "1", "Girifalco", " 1e-1\t", " 7", "8 ", "\t9", "10", "+2", "C"}, "60 1 2 3\n");
  EXPECT_EQ(r.exitStatus, 0);
  const std::vector<std::string> lines = Lines(test::ReadFile(dir.File(base + ".inp")));
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[1], base + "i.xyz# initial guess file;  * - random guess");
  EXPECT_EQ(lines[3], base + ".par# force field parametetrs");
  EXPECT_EQ(lines[8], base + "# save optimized configuration to .xyz and .gjf");
  // Lines() strips the line feed that Field() adds, so only the first 41 characters are compared:
  // 30 columns, "# " and the nine letters of "amplitude".
  EXPECT_EQ(lines[7], Field("0.10000000", "amplitude").substr(0, 41));
  EXPECT_EQ(test::ReadFile(dir.File(base + ".par")), "2\n60 1 2 3\n");
}

// Arguments are checked completely before the program writes or asks anything, so the output is
// only the message and the directory stays empty.
TEST(InpMaker, ArgumentErrorsStopBeforeAnyFile) {
  const std::vector<std::string> good = {"x", "1", "LennardJones", "4.0", "20", "100", "5", "3", "7", "Ar"};
  // Returns a copy of good with one argument replaced, so a case can fail only for that argument.
  // Position 0 is the file name, 8 the atom count and 9 the symbol.
  auto with = [&](std::size_t at, const std::string& value) {
    std::vector<std::string> a = good;
    a[at] = value;
    return a;
  };
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string expected;
  };
  // The counts in the messages include the program's name: 9 + 2 x species, so 11 for one species,
  // 13 for two and 7 for -1. For 1073741824 species this is 2147483657, more than a 32-bit int
  // holds, and it must not wrap. The atom limit works likewise: 3 x 715827882 = 2147483646 still
  // fits, one atom more does not. When several arguments are bad the first one is reported, as
  // with amplitude before sn.
  const Case cases[] = {
      {"no arguments", {}, Help()},
      {"seven arguments", {"x", "1", "LennardJones", "4.0", "20", "100", "5"}, Help()},
      {"species not an integer", with(1, "one"), Error("An integer is needed for \"kind_of_atoms\".")},
      {"nine arguments for two species", {"x", "2", "LennardJones", "4.0", "20", "100", "5", "3"},
       Error("13 arguments are needed but you provided 9.")},
      {"one pair too many", {"x", "1", "LennardJones", "4.0", "20", "100", "5", "3", "7", "Ar", "1", "Kr"},
       Error("11 arguments are needed but you provided 13.")},
      {"negative species", with(1, "-1"), Error("7 arguments are needed but you provided 11.")},
      {"huge species count", with(1, "1073741824"),
       Error("2147483657 arguments are needed but you provided 11.")},
      {"amplitude in letters", with(3, "four"), Error("A real number is needed for \"amplitude\".")},
      {"amplitude out of range", with(3, "1e999"), Error("A real number is needed for \"amplitude\".")},
      {"amplitude nan", with(3, "nan"), Error("A real number is needed for \"amplitude\".")},
      {"amplitude and sn bad", {"x", "1", "LennardJones", "a", "b", "100", "5", "3", "7", "Ar"},
       Error("A real number is needed for \"amplitude\".")},
      {"sn with text", with(4, "20x"), Error("An integer is needed for \"sn\".")},
      {"gmax real", with(5, "1.5"), Error("An integer is needed for \"gmax\".")},
      {"glimit empty", with(6, ""), Error("An integer is needed for \"glimit\".")},
      {"nsaves in letters", with(7, "three"), Error("An integer is needed for \"nsaves\".")},
      {"natoms in letters", with(8, "seven"), Error("An integer is needed for \"natoms\".")},
      {"natoms beyond 32 bits", with(8, "99999999999"), Error("An integer is needed for \"natoms\".")},
      {"natoms zero", with(8, "0"), Error("A positive integer is needed for \"natoms\".")},
      {"natoms negative", with(8, "-3"), Error("A positive integer is needed for \"natoms\".")},
      // More atoms than atomopt takes (3N must fit in 32 bits).
      {"atom sum overflows",
       {"x", "2", "LennardJones", "4.0", "20", "100", "5", "3", "2147483647", "Ar", "1", "Kr"},
       Error("The total number of atoms exceeds 715827882.")},
      {"one atom more than atomopt takes",
       {"x", "2", "LennardJones", "4.0", "20", "100", "5", "3", "715827882", "Ar", "1", "Kr"},
       Error("The total number of atoms exceeds 715827882.")},
      // atomopt reads symbols of letters only.
      {"symbol with digits", with(9, "C60"), Error("A symbol of letters only is needed for \"symbol\".")},
      {"symbol with a blank", with(9, "A r"), Error("A symbol of letters only is needed for \"symbol\".")},
      {"second symbol with a sign",
       {"x", "2", "LennardJones", "4.0", "20", "100", "5", "3", "1", "Ar", "1", "Kr+"},
       Error("A symbol of letters only is needed for \"symbol\".")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Usable answers are supplied, so a run that wrongly went on would not be stopped by missing
    // input.
    const RunResult r = RunInpMaker(dir, c.args, "1 1\n");
    EXPECT_EQ(r.exitStatus, 255);
    EXPECT_EQ(r.out, c.expected);
    EXPECT_TRUE(dir.Entries().empty());
  }
}

TEST(InpMaker, AFullDiskEndsTheRunAtItsFirstFailedWrite) {
  // The file size limit stands in for a full disk: the starting structure of
  // 200000 atoms fits, its 2e10 atom-pair lines do not. The run ends at the
  // first line that fails instead of formatting the rest (hours).
  TempDir dir;
  test::RunOptions options;
  options.workdir = dir.Path();
  // One species has one pair question, so this single line is repeated for each atom pair: 31
  // characters and a line feed, 32 bytes.
  options.input = "0.2061 1.790 2.884 10.229 4.036\n";
  options.timeoutSeconds = 60;
  // 20 MiB. The starting structure needs 51 bytes an atom, about 10.2 million in all, and fits;
  // the parameter file reaches the limit after some 655000 of its lines.
  options.fileSizeLimit = 20 << 20;
  const RunResult r = RunProgram(
      MELLIFLUX_INPMAKER_BIN, {"big", "1", "Gupta", "30", "20", "500", "4", "5", "200000", "Au"},
      options);
  // A run that ignored the failed write would go on formatting and meet the time limit instead.
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitStatus, 255);
  EXPECT_EQ(r.out, "Parameters for atom-pair 0-0: A xi d p q > \n" +
                       Error("Cannot write parameter file \"big.par\"."));
  // The partly written big.par must be gone, while the two files finished before it stay.
  EXPECT_EQ(dir.Entries(), (std::set<std::string>{"bigi.xyz", "big.inp"}));
}

// Input that ends before the last question: a clear message, and no
// parameter file, neither a new half-written one nor a lost earlier one.
TEST(InpMaker, AnswersEndingEarlyLeaveNoHalfFile) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string answers;
    std::string prompts;
  };
  // A prompt is printed before its answer is read, so the prompts include the question that found
  // no answer, but not those after it. In the Morse case the global answer is there and the pair
  // answer is lacking.
  const Case cases[] = {
      {"one answer of two",
       {"e", "2", "LennardJones", "2", "5", "5", "5", "5", "1", "A", "1", "B"},
       "1 1\n",
       "Parameters for atom 0: sigma epsilon > Parameters for atom 1: sigma epsilon > "},
      {"nothing at all", {"e", "1", "Girifalco", "2", "5", "5", "5", "5", "1", "C"}, "",
       "Parameters: nC A B d > "},
      {"no pair answer", {"e", "1", "Morse", "2", "5", "5", "5", "5", "2", "A"}, "2\n",
       "power > Parameters for atom-pair 0-0: epsilon beta r0 > "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // An earlier parameter file lets the test see whether it is emptied or replaced before the
    // answers are complete.
    dir.Write("e.par", "earlier\n");
    const RunResult r = RunInpMaker(dir, c.args, c.answers);
    EXPECT_EQ(r.exitStatus, 255);
    EXPECT_EQ(r.out, c.prompts + "\n" +
                         Error("Standard input ended before all questions were answered."));
    // The starting structure and the input file are written before the questions and stay. No
    // further name may appear, such as that of a temporary file.
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"ei.xyz", "e.inp", "e.par"}));
    EXPECT_EQ(test::ReadFile(dir.File("e.par")), "earlier\n");
  }
}

TEST(InpMaker, FilesThatCannotBeWritten) {
  // One force field with a single global question is enough, as the files are tried before it is
  // asked.
  const std::vector<std::string> args = {"w", "1", "Dzugutov", "2", "5", "5", "5", "5", "2", "A"};
  struct Case {
    const char* name;
    const char* directory;  // made where the file should go
    std::string expected;
    std::set<std::string> left;
  };
  // The sets show the order of writing: structure, input file, parameter file. A failure ends the
  // run, so when wi.xyz is blocked there is no w.inp, and when w.inp is blocked there is no w.par.
  // The blocking directory itself is among the entries left.
  const Case cases[] = {
      {"starting structure", "wi.xyz", Error("Cannot write starting structure file \"wi.xyz\"."),
       {"wi.xyz"}},
      {"input file", "w.inp", Error("Cannot write input file \"w.inp\"."), {"wi.xyz", "w.inp"}},
      // Found before the first question: no answers are asked in vain.
      {"parameter file", "w.par", Error("Cannot write parameter file \"w.par\"."),
       {"wi.xyz", "w.inp", "w.par"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // A directory under the file's name blocks the writing for any user, while permission bits
    // would not stop root.
    ASSERT_EQ(::mkdir(dir.File(c.directory).c_str(), 0755), 0);
    const RunResult r = RunInpMaker(dir, args, "1 2 3 4 5 6 7 8\n");
    EXPECT_EQ(r.exitStatus, 255);
    // No prompt comes before the message, which shows that the run ended ahead of the first
    // question.
    EXPECT_EQ(r.out, c.expected);
    EXPECT_EQ(dir.Entries(), c.left);
  }
  // A base name in a missing directory fails at the first file.
  TempDir dir;
  // The message quotes the path as it was given, directory included.
  std::vector<std::string> a = args;
  a[0] = "missing/w";
  const RunResult r = RunInpMaker(dir, a, "1 2 3 4 5 6 7 8\n");
  EXPECT_EQ(r.exitStatus, 255);
  EXPECT_EQ(r.out, Error("Cannot write starting structure file \"missing/wi.xyz\"."));
}

// The files of every force field go through atomopt: a run of one
// generation reads all three and reports what inpmaker was given.
struct RoundTrip {
  std::string type;
  std::string announcement;  // atomopt's line before the force field is read
  std::vector<std::string> species;  // count and symbol, alternating
  // Kept as text because it is passed on as an argument; the expected report converts it with
  // std::stod.
  std::string amplitude;
  std::string answers;
};

// The answers follow the order of the questions: global values, then one line per species, then
// one per species pair. Two species have three pairs, so CoulombMorseRepulsion has two charges and
// three pair lines, whereas LennardJones has just the two species lines. Too few lines would make
// inpmaker fail before atomopt is run.
std::vector<RoundTrip> RoundTrips() {
  return {
      {"LennardJones", "Lennard-Jones potential", {"3", "Ar", "2", "Kr"}, "2.0",
       "1.0 1.0\n1.1 1.3\n"},
      {"CoulombLennardJones", "Coulomb-Lennard-Jones potential", {"2", "Na", "2", "Cl"}, "2.0",
       "0.5 1.0 1.0\n-0.5 1.1 0.8\n"},
      {"Morse", "Morse potential", {"3", "A", "2", "B"}, "1.5",
       "2.0\n1.0 6.0 1.0\n0.8 6.0 1.1\n1.2 6.0 0.9\n"},
      {"CoulombBornMayer", "Coulomb-Born-Mayer potential", {"2", "Na", "2", "Cl"}, "5.0",
       "1\n-1\n1000 0.3\n1200 0.3\n900 0.32\n"},
      {"CoulombMorseRepulsion", "Coulomb-Morse-Repulsion potential", {"2", "Mg", "2", "O"}, "3.0",
       "0.5\n-0.5\n1.0 1.5 2.0 1.0\n0.8 1.2 1.9 0.5\n1.1 1.8 2.1 1.5\n"},
      {"Girifalco", "Girifalco potential", {"3", "C"}, "12.0", "60 19.97 34809.0 3.55\n"},
      {"Dzugutov", "Dzugutov potential", {"4", "X"}, "1.5", "1.0 -0.3 2.0 1.0 1.0 12 1.6 0.1\n"},
      {"Gupta", "Gupta potential", {"3", "Au", "2", "Ag"}, "3.0",
       "0.2061 1.790 2.884 10.229 4.036\n0.15 1.7 2.88 10.5 3.8\n0.1 1.2 2.89 10.8 3.5\n"},
      {"SuttonChen", "Sutton-Chen potential", {"3", "Ni", "1", "Cu"}, "1.5",
       "12 6\n1.0 1.0 20\n0.9 1.05 25\n1.1 0.95 15\n"},
      {"ExternalProgram", "Potential from external program", {"4", "Ar"}, "1.5", ""},
  };
}

// Builds the parameter report that atomopt prints from the three files. The base name "rt", the
// population 4, the single generation, the scout limit 2 and the 2 saved minima are fixed here and
// must change together with the arguments in the test below.
std::string AtomoptReport(const std::string& type, int atoms, double amplitude) {
  // Four lines of 38 characters, 152 in all, fit well within the buffer.
  char control[256];
  std::snprintf(control, sizeof control,
                "Population size:      %15d\nMaximal generation:   %15d\n"
                "Scout limit:          %15d\nAmplitude:            %15.8f\n",
                4, 1, 2, amplitude);
  return " -- Input/Output Parameters --\n"
         "Input file name:              rt.inp\n"
         "Cluster size:                 " + std::to_string(atoms) + "\n"
         "Initial guess:                from file [ rti.xyz ]\n"
         "Force field type:             " + type + "\n"
         "Force field parameters:       rt.par\n"
         "Result will be stored in:     rt.gjf/.xyz\n"
         "Temporary file name:          <tmpfn>-OPT.gjf/.xyz\n"
         "# of saved LMs:               2\n"
         "LMs are stored in:            rt-LM\n"
         "\n"
         " -- ABC Control Parameters --\n" + std::string(control) + "\n";
}

// Checks that what inpmaker writes is what atomopt reads, force field by force field. The files
// pass from one program to the other unedited, except for ExternalProgram, whose template needs
// real commands before a run can succeed.
TEST(InpMakerRoundTrip, AtomoptReadsTheFilesOfEveryForceField) {
  std::set<std::string> covered;
  for (const RoundTrip& c : RoundTrips()) {
    SCOPED_TRACE(c.type);
    covered.insert(c.type);
    TempDir dir;
    // species alternates count and symbol, so half its size is the number of species. The four
    // numbers at the end are population, generations, scout limit and saved minima.
    std::vector<std::string> args = {"rt", std::to_string(c.species.size() / 2), c.type, c.amplitude,
                                     "4", "1", "2", "2"};
    args.insert(args.end(), c.species.begin(), c.species.end());
    int atoms = 0;
    // Steps over the symbols and adds the counts: "3", "Ar", "2", "Kr" gives 5 atoms.
    for (std::size_t k = 0; k < c.species.size(); k += 2) atoms += std::stoi(c.species[k]);
    const RunResult made = RunInpMaker(dir, args, c.answers);
    // Without the three files the atomopt runs below would only repeat this failure, so the test
    // stops here.
    ASSERT_EQ(made.exitStatus, 0) << made.out;

    if (c.type == "ExternalProgram") {
      // The template as written is read; its placeholder commands leave no
      // result, which is the first thing the run trips over.
      const RunResult r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {"rt.inp"}, test::InDir(dir.Path()));
      // The failure must come from the missing result: the announcement shows that the parameter
      // file was accepted, and the error then names a file that cannot be opened.
      EXPECT_EQ(r.exitStatus, 1);
      EXPECT_NE(r.out.find(c.announcement + " will be constructed from [ rt.par ].\n"),
                std::string::npos) << r.out;
      EXPECT_NE(r.out.find("Error occurs: Fail to open file ["), std::string::npos) << r.out;
      // The user puts real commands in place of the placeholders.
      std::string commands = test::ReadFile(dir.File("rt.par"));
      // 21 and 15 are the lengths of the two placeholder texts. Only these are replaced, so the
      // ">>>>" lines that end each command block stay in place. If a placeholder is not found,
      // replace throws std::out_of_range and the test fails.
      commands.replace(commands.find("optimization cmd here"), 21, "sh ./ljcalc.sh opt $inp$ $out$");
      commands.replace(commands.find("energy cmd here"), 15, "sh ./ljcalc.sh energy $inp$ $out$");
      test::WriteFile(dir.File("rt.par"), commands);
      // The commands start the script through sh, so the copy needs no execute permission.
      test::WriteFile(dir.File("ljcalc.sh"),
                      test::ReadFile(std::string(MELLIFLUX_EXAMPLES_DIR) + "/external-lj/ljcalc.sh"));
      ::rmdir(dir.File("rt-LM").c_str());
    }
    const RunResult r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {"rt.inp"}, test::InDir(dir.Path()));
    EXPECT_EQ(r.exitStatus, 0) << r.out;
    const std::string out = test::MaskVolatile(r.out);
    // The expected text stops just before the energy, which depends on the random starting
    // structure and cannot be known here.
    const std::string report = AtomoptReport(c.type, atoms, std::stod(c.amplitude)) + c.announcement +
                               " will be constructed from [ rt.par ].\n"
                               "Initial guess loaded from [ rti.xyz ], with energy: ";
    // The report is searched for as one block, so its lines must follow each other exactly, while
    // other output may stand before and after it.
    EXPECT_NE(out.find(report), std::string::npos) << out;
    EXPECT_NE(out.find("\n===== (^ _ ^) =====\nNormal termination at"), std::string::npos) << out;
    EXPECT_TRUE(test::FileExists(dir.File("rt.xyz")));
    EXPECT_EQ(Lines(test::ReadFile(dir.File("rt.xyz"))).front(), std::to_string(atoms));
  }
  // Compares with the program's own table again, so that a new force field cannot be added without
  // a round trip.
  for (const ParameterLayout& layout : ParameterLayouts()) {
    EXPECT_EQ(covered.count(layout.forceField), 1u) << layout.forceField << " has no round trip";
  }
  // Asked for by name, so its round trip is required whether or not ParameterLayouts() lists it.
  EXPECT_EQ(covered.count("ExternalProgram"), 1u);
}

}  // namespace
}  // namespace melliflux

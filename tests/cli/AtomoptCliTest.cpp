// atomopt run as a user runs it: the built binary in a fresh directory, its
// exact standard output (volatile tokens masked), its files and exit status.
#include <signal.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliHarness.h"
#include "TestSupport.h"

namespace melliflux {
namespace {

using test::MaskVolatile;
using test::RunOptions;
using test::RunProgram;
using test::TempDir;

std::string StartReport(const std::string& args, const std::string& omp = "Unset") {
  return test::ExpectedStartReport(MELLIFLUX_ATOMOPT_BIN, args, test::kExpectedCitation, omp);
}

std::string ErrorBlock(const std::string& message) { return test::ExpectedErrorBlock(message); }

// The program reads these ten lines by position: atom count, seed file or "*" for a random start,
// force field type, its parameter file, population size, maximal generation, scout limit,
// amplitude, result name, number of saved minima. ParameterReport repeats the values as literals,
// so a change here must be made there too.
const char* const kValidInput =
    "13 # atoms\n"
    "*\n"
    "LennardJones\n"
    "lj.ff\n"
    "20\n"
    "1000\n"
    "4\n"
    "1.0\n"
    "result\n"
    "10\n";

// Only the seed line and the force field type vary; the rest is kValidInput as the program formats
// it, such as the amplitude "1.0" shown as 1.00000000. seedLine must bring its own newline,
// whereas type must not, because the newline after it is added here.
std::string ParameterReport(const std::string& seedLine = "Initial guess:                Random generated\n",
                            const std::string& type = "LennardJones") {
  return " -- Input/Output Parameters --\n"
         "Input file name:              in.txt\n"
         "Cluster size:                 13\n" +
         seedLine + "Force field type:             " + type +
         "\n"
         "Force field parameters:       lj.ff\n"
         "Result will be stored in:     result.gjf/.xyz\n"
         "Temporary file name:          <tmpfn>-OPT.gjf/.xyz\n"
         "# of saved LMs:               10\n"
         "LMs are stored in:            result-LM\n"
         "\n"
         " -- ABC Control Parameters --\n"
         "Population size:                   20\n"
         "Maximal generation:              1000\n"
         "Scout limit:                        4\n"
         "Amplitude:                 1.00000000\n"
         "\n";
}

// Options for a run inside dir. OMP_NUM_THREADS is removed from the environment because the start
// report prints its value: a setting inherited from the developer's shell would otherwise break
// every exact comparison.
RunOptions In(const TempDir& dir) {
  RunOptions o;
  o.workdir = dir.Path();
  o.unsetEnv = {"OMP_NUM_THREADS"};
  return o;
}

TEST(AtomoptCli, NoArgument) {
  TempDir dir;
  const auto r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {}, In(dir));
  // Errors go to standard output, after the start report, so a failed run shows in the exit status
  // and in r.out while standard error stays empty.
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(MaskVolatile(r.out), StartReport("") + ErrorBlock("Need one input file name."));
  EXPECT_EQ(r.err, "");
}

TEST(AtomoptCli, HelpListsTheOptionsAndStartsNoRun) {
  TempDir dir;
  const auto r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {"--help"}, In(dir));
  EXPECT_EQ(r.exitStatus, 0);
  // Compared without MaskVolatile or StartReport: help prints neither the banner nor anything that
  // varies between runs. The match is exact, so a reworded option or a changed line break in the
  // help must be repeated here.
  EXPECT_EQ(r.out,
            "Usage: atomopt [options] inputfile\n"
            "Searches for the lowest-energy structure of the atomic cluster that inputfile describes.\n"
            "\n"
            "Options (before the input file name):\n"
            "  --funnel    funnel search: each candidate walks downhill from minimum to minimum,\n"
            "              moving a few atoms at a time (the least-bound surface atoms to the best\n"
            "              vacant surface sites or into the interior); it finds global minima in\n"
            "              narrow funnels, such as LJ75 and LJ98, that the bee colony search misses.\n"
            "              Same input file, result files and progress table.\n"
            "  --continue  go on with the stopped run of inputfile from its checkpoint file (the\n"
            "              result name + \".checkpoint\") up to the maximal generation of inputfile;\n"
            "              raise that number to continue a run that has ended\n"
            "  --seed N    seed the random numbers with N (0 to 4294967295) instead of the clock;\n"
            "              with OMP_NUM_THREADS=1 a run with the same seed is repeated exactly\n"
            "  --checkpoint-interval SECONDS\n"
            "              write the checkpoint at most every SECONDS seconds (default 60; 0: after\n"
            "              every generation); it is always written when the run ends\n"
            "  --symbols FORMULA\n"
            "              the element symbols of a random start, as symbol/count pairs given to\n"
            "              the atoms in order (\"Au 20\", \"Ar 10 Xe 5\"); without it every atom of\n"
            "              a random start is \"C\" (a seed file names its own atoms)\n"
            "  --calc-timeout SECONDS\n"
            "              end a calculation of the external program still running after SECONDS\n"
            "              seconds (SIGTERM, SIGKILL 5 s later); its structure counts as failed\n"
            "              (force field Socket: a client that has not answered a request within\n"
            "              SECONDS seconds is dropped, and its structure counts as failed)\n"
            "  --no-status no status line on the terminal (standard error); there is none anyway\n"
            "              when standard error is not a terminal\n"
            "  --help      print this help and exit\n"
            "\n"
            "Without an option the search is the artificial bee colony search.\n");
  EXPECT_EQ(r.err, "");
  // The empty directory shows that no result, checkpoint or temporary file was made before the
  // program exited.
  EXPECT_TRUE(dir.Entries().empty());
}

TEST(AtomoptCli, OptionsWithoutAnInputFileOrUnknownEndTheRun) {
  struct Case {
    // args is what the program receives, and shown is the same list as the report echoes it,
    // joined with a space after each item. The two must be kept in step by hand.
    std::vector<std::string> args;
    std::string shown, message;
  };
  // The cases also fix the order of the checks. "--fast" is refused although in.txt does not exist
  // either, so options are judged before the input file is opened. "--funnel nope.txt" gets past
  // the option and fails only at the file.
  const std::vector<Case> cases = {
      {{"--funnel"}, "--funnel ", "Need one input file name."},
      {{"--fast", "in.txt"}, "--fast in.txt ",
       "Unknown option: --fast. Run \" atomopt --help \" for the options."},
      {{"--funnel", "nope.txt"}, "--funnel nope.txt ", "Cannot open input file [ nope.txt ]."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    TempDir dir;
    const auto r = RunProgram(MELLIFLUX_ATOMOPT_BIN, c.args, In(dir));
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(MaskVolatile(r.out), StartReport(c.shown) + ErrorBlock(c.message));
  }
}

TEST(AtomoptCli, MissingInputFile) {
  TempDir dir;
  const auto r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {"nope.txt"}, In(dir));
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(MaskVolatile(r.out),
            StartReport("nope.txt ") + ErrorBlock("Cannot open input file [ nope.txt ]."));
}

TEST(AtomoptCli, OmpNumThreadsIsReported) {
  TempDir dir;
  RunOptions o = In(dir);
  // Set but empty differs from unset: the report must show nothing after the colon instead of
  // "Unset". In() has already listed the name in unsetEnv, so this relies on env taking effect
  // over that list.
  o.env["OMP_NUM_THREADS"] = "";
  const auto r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {}, o);
  EXPECT_NE(MaskVolatile(r.out).find("Read \"OMP_NUM_THREADS\": \n"), std::string::npos);
}

struct BadLine {
  int line;  // 1-based line of the input file to replace
  std::string text;
  std::string message;
};

TEST(AtomoptCli, EveryMalformedInputLineHasItsMessage) {
  // Each entry spoils one line of an otherwise valid input. Numbers must stand alone, so "20 5"
  // fails, as does "1e3" where an integer is due; names must be a single word, so "a b" and "my
  // result" fail. A line holding only a comment counts as empty. The range messages print the
  // amplitude with six decimals, "-0.5" as -0.500000.
  const std::vector<BadLine> cases = {
      {1, "thirteen", "An integer is required for the number of atoms."},
      {1, "0", "The number of atoms (0) in [ in.txt ] should be positive."},
      {1, "-2", "The number of atoms (-2) in [ in.txt ] should be positive."},
      {2, "# no seed", "Cannot read the seed input file name."},
      {2, "a b", "Cannot read the seed input file name."},
      {3, "", "Cannot read the force field type."},
      {4, "   ", "Cannot read the force field parameter file name."},
      {5, "20 5", "An integer is required for the size of population."},
      {5, "", "An integer is required for the size of population."},
      {5, "# comment only", "An integer is required for the size of population."},
      {5, "0", "The size of population (0) in [ in.txt ] should be positive."},
      {6, "1e3", "An integer is required for the maximal generation."},
      {6, "-1", "The maximal generation (-1) in [ in.txt ] should be positive."},
      {7, "four", "An integer is required for the scout limit."},
      {7, "0", "The scout limit (0) in [ in.txt ] should be positive."},
      {8, "x1.0", "A real number is required for the mutation amplitude."},
      {8, "0", "The amplitude (0.000000) in [ in.txt ] should be positive."},
      {8, "-0.5", "The amplitude (-0.500000) in [ in.txt ] should be positive."},
      {9, "my result", "Cannot read the result file name."},
      {10, "", "An integer is required for the number of saved local minima."},
      {10, "0", "The number of saved local minima (0) in [ in.txt ] should be positive."},
  };
  for (const BadLine& c : cases) {
    SCOPED_TRACE("line " + std::to_string(c.line) + ": \"" + c.text + "\"");
    TempDir dir;
    // Built anew for each case, so that exactly one line is wrong and an earlier edit cannot cause
    // the error instead.
    std::vector<std::string> lines = {"13 # atoms", "*", "LennardJones", "lj.ff", "20",
                                      "1000",       "4", "1.0",          "result", "10"};
    lines[c.line - 1] = c.text;
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    dir.Write("in.txt", text);
    const auto r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {"in.txt"}, In(dir));
    EXPECT_EQ(r.exitStatus, 1);
    const bool kindError = c.message.find("should be positive") == std::string::npos;
    const std::string message =
        kindError ? "Error input in [ in.txt ] near \n    " + c.text + " \n" + c.message : c.message;
    EXPECT_EQ(MaskVolatile(r.out), StartReport("in.txt ") + ErrorBlock(message));
    // Input errors stop the run before the directory of local minima is made.
    EXPECT_FALSE(test::FileExists(dir.File("result-LM")));
  }
}

TEST(AtomoptCli, ShortInputFileReadsMissingLinesAsEmpty) {
  TempDir dir;
  dir.Write("in.txt", "13\n*\nLennardJones\nlj.ff\n20\n1000\n4\n1.0\nresult");
  const auto r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {"in.txt"}, In(dir));
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(MaskVolatile(r.out),
            StartReport("in.txt ") +
                ErrorBlock("Error input in [ in.txt ] near \n     \n"
                           "An integer is required for the number of saved local minima."));
}

// A result directory with something in it, or with the checkpoint of its
// run beside it, holds results: the run stops and leaves them as they are.
TEST(AtomoptCli, ExistingResultDirectoryStopsBeforeTheReport) {
  // In the first case the directory itself holds a file; in the second it is empty, and only the
  // checkpoint beside it marks it as in use.
  for (const char* kept : {"result-LM/0.xyz", "result.checkpoint"}) {
    SCOPED_TRACE(kept);
    TempDir dir;
    dir.Write("in.txt", kValidInput);
    // The directory must exist before the kept file is written, since in the first case that file
    // lies inside it.
    ASSERT_EQ(::mkdir(dir.File("result-LM").c_str(), 0775), 0);
    test::WriteFile(dir.File(kept), "kept\n");
    const auto r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {"in.txt"}, In(dir));
    EXPECT_EQ(r.exitStatus, 1);
    // No ParameterReport is expected here: the directory is checked before the parameters are
    // printed.
    EXPECT_EQ(MaskVolatile(r.out),
              StartReport("in.txt ") +
                  ErrorBlock("Cannot create the directory \" result-LM \" to store the local "
                             "minima. If this directory already exists, please delete it."));
    EXPECT_EQ(test::ReadFile(dir.File(kept)), "kept\n");
  }
}

TEST(AtomoptCli, UnknownForceFieldIsNamedAfterTheReport) {
  TempDir dir;
  std::string input = kValidInput;
  // 12 is the length of "LennardJones". Only the case of two letters changes, which shows that
  // force field names are matched case-sensitively.
  input.replace(input.find("LennardJones"), 12, "lennardjones");
  dir.Write("in.txt", input);
  const auto r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {"in.txt"}, In(dir));
  EXPECT_EQ(r.exitStatus, 1);
  // The parameter report comes first and repeats the type just as it was typed; the name is looked
  // up only afterwards.
  EXPECT_EQ(MaskVolatile(r.out), StartReport("in.txt ") +
                                     ParameterReport("Initial guess:                Random generated\n",
                                                     "lennardjones") +
                                     ErrorBlock("Unkown force field: lennardjones."));
  // The directory was made before the name was checked; still empty when
  // the run ends, it goes again, so that the rerun is not blocked.
  EXPECT_FALSE(test::FileExists(dir.File("result-LM")));
}

TEST(AtomoptCli, ValidInputPrintsTheReportAndAnnouncesTheForceField) {
  TempDir dir;
  std::string input = kValidInput;
  // Searching for the star together with its newline finds the seed line, but only one character
  // is replaced, so the newline stays and the input keeps its ten lines.
  input.replace(input.find("*\n"), 1, "seed.xyz");
  dir.Write("in.txt", input);
  // No parameter file: the run ends right after the announcement.
  const auto r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {"in.txt"}, In(dir));
  EXPECT_EQ(r.exitStatus, 1);
  // seed.xyz does not exist either, yet the error names lj.ff: the force field parameters are read
  // before the seed structure. The seed's name appears in the report merely as given.
  EXPECT_EQ(MaskVolatile(r.out),
            StartReport("in.txt ") +
                ParameterReport("Initial guess:                from file [ seed.xyz ]\n") +
                "Lennard-Jones potential will be constructed from [ lj.ff ].\n" +
                ErrorBlock("Fail to open parameter file [ lj.ff ]."));
}

}  // namespace
}  // namespace melliflux

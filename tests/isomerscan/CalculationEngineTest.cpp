/*
 * Drives LocalOptimization with small shell commands in place of a real external program. A call
 * writes the cluster to an input file, puts file names into the commands, runs them and reads the
 * output file they leave: the number of atoms, a line with the energy or a failure text, then one
 * line per atom. The tests follow the three ways this can end: new energy and coordinates, a NaN
 * energy with a status while the run goes on, or an error exit. The exchange files are named
 * relative to the working directory, which the fixture therefore changes for each test.
 */
#include "CalculationEngine.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

#include <gtest/gtest.h>

#include "IsomerscanTestSupport.h"
#include "TestSupport.h"

namespace melliflux {
namespace {

using test::ErrorLine;
using test::FileExists;
using test::ReadFile;

// Runs each test inside a fresh directory, where the exchange files go.
class CalculationEngineTest : public testing::Test {
 protected:
  // The old directory is noted before the change; if it cannot be read, the assertion returns
  // while the process is still where it was.
  void SetUp() override {
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    previous_ = cwd;
    ASSERT_EQ(::chdir(dir_.Path().c_str()), 0);
  }
  // Runs before dir_ is destroyed, so the process is no longer inside the temporary directory when
  // that goes.
  void TearDown() override { ASSERT_EQ(::chdir(previous_.c_str()), 0); }

  // Commands that leave text as the output file.
  std::vector<std::string> Writes(const std::string& text) {
    // The text reaches the output through a file copy, so line feeds, quotes and control bytes
    // need no quoting for the shell. The command finds result.txt by its bare name because SetUp
    // made dir_ the working directory.
    dir_.Write("result.txt", text);
    return {"cp result.txt $out$"};
  }

  // The names hold the base name job-3, so this says something only about calls made with that
  // one.
  bool NoExchangeFiles() const {
    return !FileExists(dir_.File("job-3.xxxxxyz")) && !FileExists(dir_.File("job-3.ooooout"));
  }

  test::TempDir dir_;
  std::string previous_;
};

using CalculationEngineDeathTest = CalculationEngineTest;

// Differs from kRelaxed in its coordinates, so a test can tell whether the structure was replaced.
Cluster Water() {
  Cluster c;
  c.SetN(3);
  c.SetSymbols({"O", "H", "H"});
  c.SetX({0, 0, 0, 0, 0, 1.7, 0, 0, 3.4});
  return c;
}

// Blanks around an atom line and lines after the last atom must do no harm.
const char* const kRelaxed =
    "3\n"
    "-76.5\n"
    "O 0.0 0.0 0.1\n"
    "H 0.0 0.75 -0.5\n"
    "  H  0.0 -0.75 -0.5 \n"
    "a further line is ignored\n";

TEST_F(CalculationEngineTest, CommandsSeeTheFilesAndTheBaseName) {
  Cluster c = Water();
  std::string status;
  // $inp$ and $xxx$ are replaced even inside shell quotes, and each time they occur in a command.
  // The empty command must not disturb those after it.
  std::vector<std::string> commands = {
      "echo 'gjfwriter opt.txt $inp$ > $xxx$.gjf' > cmd.txt", "cp $inp$ seen.xyz", "",
      "printf '%s\\n' $xxx$ $xxx$ > twice.txt"};
  const std::vector<std::string> result = Writes(kRelaxed);
  commands.insert(commands.end(), result.begin(), result.end());
  CalculationEngine().LocalOptimization(c, status, "job-3", commands);
  EXPECT_EQ(ReadFile(dir_.File("cmd.txt")), "gjfwriter opt.txt job-3.xxxxxyz > job-3.gjf\n");
  EXPECT_EQ(ReadFile(dir_.File("twice.txt")), "job-3\njob-3\n");
  // The input file has the fixed title "Melliflux" as its second line and the coordinates with
  // eight decimals.
  EXPECT_EQ(ReadFile(dir_.File("seen.xyz")),
            "3\n"
            "Melliflux\n"
            "  O      0.00000000      0.00000000      0.00000000\n"
            "  H      0.00000000      0.00000000      1.70000000\n"
            "  H      0.00000000      0.00000000      3.40000000\n");
}

TEST_F(CalculationEngineTest, ASuccessfulCalculationReplacesEnergyAndCoordinates) {
  Cluster c = Water();
  // Starts with another text, so that "Succeed" must come from this call.
  std::string status = "old";
  const double e = CalculationEngine().LocalOptimization(c, status, "job-3", Writes(kRelaxed));
  EXPECT_EQ(e, -76.5);
  EXPECT_EQ(c.GetEnergy(), -76.5);
  EXPECT_EQ(status, "Succeed");
  EXPECT_EQ(c.GetX(), (std::vector<double>{0, 0, 0.1, 0, 0.75, -0.5, 0, -0.75, -0.5}));
  EXPECT_EQ(c.GetSymbols(), (std::vector<std::string>{"O", "H", "H"}));
  EXPECT_TRUE(NoExchangeFiles());
}

TEST_F(CalculationEngineTest, TolerableFailuresGiveNaNAndAStatus) {
  struct Case {
    std::string output;
    std::string status;
    bool coordinatesReplaced;
  };
  // What counts is how far the output can be read. Without a number of atoms on the first line the
  // structure stays as it was; "3\r" is no number either, or the missing atom lines would end the
  // run. With a good first line the coordinates are taken over even if the second is no energy,
  // and that line becomes the status. "-76.5 au" fails because the whole line must be a number.
  const Case cases[] = {
      // What the Gaussian log reader writes for a failed job.
      {"Error: Cannot read energy in file [ job-3.log ].\n",
       "The structure is not updated due to the calculation error.", false},
      {"", "The structure is not updated due to the calculation error.", false},
      {"3\r\n-76.5\n", "The structure is not updated due to the calculation error.", false},
      {"3\nfailed\nO 0 0 0.1\nH 0 0.75 -0.5\nH 0 -0.75 -0.5\n", "failed", true},
      {"3\n-76.5 au\nO 0 0 0.1\nH 0 0.75 -0.5\nH 0 -0.75 -0.5\n", "-76.5 au", true},
      {"3\n\nO 0 0 0.1\nH 0 0.75 -0.5\nH 0 -0.75 -0.5\n", "", true},
      // An energy beyond the range of a double is no energy.
      {"3\n-1e999\nO 0 0 0.1\nH 0 0.75 -0.5\nH 0 -0.75 -0.5\n", "-1e999", true},      // The status goes to the terminal: its control characters show as
      // escapes (a window title, a colour, a C1 control), tabs and UTF-8 stay.
      {"3\nfailed\x1b]0;title\x07 \x1b[31mred\t\xc2\x9b caf\xc3\xa9\nO 0 0 0.1\nH 0 0.75 -0.5\nH 0 -0.75 -0.5\n",
       "failed\\x1B]0;title\\x07 \\x1B[31mred\t\\xC2\\x9B caf\xc3\xa9", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.output);
    Cluster c = Water();
    // A finite energy beforehand shows that a failure overwrites it with NaN instead of leaving
    // the old value.
    c.SetEnergy(-1.0);
    std::string status;
    const double e = CalculationEngine().LocalOptimization(c, status, "job-3", Writes(k.output));
    // NaN compares unequal even to itself, so EXPECT_EQ could not be used here.
    EXPECT_TRUE(std::isnan(e));
    EXPECT_TRUE(std::isnan(c.GetEnergy()));
    EXPECT_EQ(status, k.status);
    EXPECT_EQ(c.GetX(), k.coordinatesReplaced
                            ? (std::vector<double>{0, 0, 0.1, 0, 0.75, -0.5, 0, -0.75, -0.5})
                            : Water().GetX());
    EXPECT_TRUE(NoExchangeFiles());
  }
}

TEST_F(CalculationEngineTest, AFailingCommandIsJudgedByItsOutputFileOnly) {
  Cluster c = Water();
  std::string status;
  std::vector<std::string> commands = Writes(kRelaxed);
  // Comes after the copy: the last command fails, but the output file is already complete.
  commands.push_back("exit 3");
  CalculationEngine().LocalOptimization(c, status, "job-3", commands);
  EXPECT_EQ(status, "Succeed");
  EXPECT_EQ(c.GetEnergy(), -76.5);
}

TEST_F(CalculationEngineDeathTest, UnusableOutputFilesEndTheRun) {
  struct Case {
    std::string output;
    std::string message;
  };
  // The first line is a valid number in each case, so reading goes on and ends at a wrong count or
  // a bad atom line. A missing atom line reads as empty, and the message quotes a line between two
  // blanks, hence "  ". In the third case "failed" does not help: the atom lines must be well
  // formed even when the energy line reports a failure.
  const Case cases[] = {
      {"2\n-76.5\nO 0 0 0\nH 0 0 1\n",
       "The number of atoms (2) in file [ job-3.ooooout ] generated by external program is "
       "inconsistent with this cluster (3)."},
      {"3\n-76.5\nO 0 0 0\nH 0 0 1\n",
       "Incorrect XYZ file [ job-3.ooooout ] format generated by external program near: \"  \"."},
      {"3\nfailed\nO 0 0 0\nH 0 0\nH 0 0 1\n",
       "Incorrect XYZ file [ job-3.ooooout ] format generated by external program near: \" H 0 0 \"."},      // A coordinate beyond the range of a double is no number: the line is
      // malformed (nothing non-finite ever reaches the structure).
      {"3\n-76.5\nO 0 0 0\nH 0 0 1e400\nH 0 0 1\n",
       "Incorrect XYZ file [ job-3.ooooout ] format generated by external program near: \" H 0 0 "
       "1e400 \"."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.output);
    // The previous case's output file is still there, since the error exit keeps it. Both files
    // are removed so that the checks below see what this case left.
    std::remove(dir_.File("job-3.xxxxxyz").c_str());
    std::remove(dir_.File("job-3.ooooout").c_str());
    Cluster c = Water();
    std::string status;
    EXPECT_ERROR_EXIT(CalculationEngine().LocalOptimization(c, status, "job-3", Writes(k.output)),
                      ErrorLine(k.message));
    // The run ended while reading: the output file it names stays for
    // inspection, the input file goes.
    EXPECT_FALSE(FileExists(dir_.File("job-3.xxxxxyz")));
    EXPECT_TRUE(FileExists(dir_.File("job-3.ooooout")));
  }
  Cluster c = Water();
  std::string status;
  // With no commands nothing creates the output file, so the run ends when it is to be opened.
  EXPECT_ERROR_EXIT(CalculationEngine().LocalOptimization(c, status, "job-4", {}),
                    ErrorLine("Fail to open file [ job-4.ooooout ] to load results."));
  // The directory "none" does not exist, so the call already fails at writing the input file,
  // before it looks for any output.
  EXPECT_ERROR_EXIT(CalculationEngine().LocalOptimization(c, status, "none/job", {}),
                    ErrorLine("Fail to write XYZ file [ none/job.xxxxxyz ] for external program calculation."));
}

}  // namespace
}  // namespace melliflux

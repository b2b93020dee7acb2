#include "ForceFieldExternalProgram.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ExchangeProtocol.h"
#include "TestSupport.h"

namespace melliflux {
namespace {

using test::FileExists;
using test::ReadFile;
using test::WriteFile;


// The error block's message line, matched literally.
std::string ErrorLine(const std::string& message) {
  std::string rx = "Error occurs: ";
  for (const char c : message) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) rx += '\\';
    rx += c;
  }
  return rx + "\n";
}

const std::vector<std::string> kCO = {"C", "O"};

// Coordinates read back from text: the line grammar's conversion may differ
// from the compiler's in the last bit.
void ExpectCoordinates(const std::vector<double>& actual, const std::vector<double>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t k = 0; k < actual.size(); ++k) EXPECT_DOUBLE_EQ(actual[k], expected[k]) << k;
}

// --- command file ----------------------------------------------------------

TEST(ForceFieldExternalProgram, ReadsAtomCountAndBothCommandBlocks) {
  struct Case {
    const char* text;
    int n;
    const char* optimization;
    const char* energy;
  };
  const Case cases[] = {
      {" 3 \nrun1 $inp$ $out$\n  >>>>\t\nrun2 $inp$ $out$\n>>>>\n", 3, "run1 $inp$ $out$\n",
       "run2 $inp$ $out$\n"},
      // The template that inpmaker writes.
      {"2\noptimization cmd here\n>>>>\nenergy cmd here\n>>>>\n", 2, "optimization cmd here\n",
       "energy cmd here\n"},
      // Anything besides the marker and blanks makes a command line; a carriage
      // return is part of the line, so '>>>>\r' is no marker either.
      {"1\n>>>> done\n\n>>>>\r\n>>>>\nA\n>>>>\n", 1, ">>>> done\n\n>>>>\r\n", "A\n"},
      // Empty blocks; whatever follows the second marker is ignored.
      {"4\n>>>>\n>>>>\nnot a command\n>>>>\n", 4, "", ""},
      {"5\nx\n>>>>\n>>>>", 5, "x\n", ""},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ForceFieldExternalProgram ff(dir.Write("cmd.txt", c.text));
    EXPECT_EQ(ff.GetN(), c.n);
    EXPECT_EQ(ff.GetDOF(), 3 * c.n);
    EXPECT_EQ(ff.OptimizationCommands(), c.optimization);
    EXPECT_EQ(ff.EnergyCommands(), c.energy);
  }
}

TEST(ForceFieldExternalProgram, CommandFileErrors) {
  test::TempDir dir;
  const std::string path = dir.File("cmd.txt");
  struct Case {
    const char* text;  // nullptr: no file
    std::string message;
  };
  const Case cases[] = {
      {nullptr, "Fail to open parameter file [ " + path + " ]."},
      {"", "Incorrect parameter file [ " + path + " ] format near: \"  \"."},
      {"3 atoms\n>>>>\n>>>>\n", "Incorrect parameter file [ " + path + " ] format near: \" 3 atoms \"."},
      {"3\r\n>>>>\n>>>>\n", "Incorrect parameter file [ " + path + " ] format near: \" 3\r \"."},
      {"0\n>>>>\n>>>>\n", "The parameter number (0) in [ " + path + " ] should be positive."},
      {"-2\n>>>>\n>>>>\n", "The parameter number (-2) in [ " + path + " ] should be positive."},
      {"3\n", "Incorrect parameter file [ " + path + " ] format near: \"  \"."},
      {"3\nrun1\n>>>> x\n", "Incorrect parameter file [ " + path + " ] format near: \"  \"."},
      {"3\nrun1\n>>>>\nrun2\n", "Incorrect parameter file [ " + path + " ] format near: \"  \"."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text == nullptr ? "(no file)" : c.text);
    std::remove(path.c_str());
    if (c.text != nullptr) WriteFile(path, c.text);
    EXPECT_ERROR_EXIT(ForceFieldExternalProgram ff(path), ErrorLine(c.message));
  }
}

TEST(ForceFieldExternalProgram, EnergyGradEndsTheRun) {
  test::TempDir dir;
  const ForceFieldExternalProgram ff(dir.Write("cmd.txt", "2\n>>>>\n>>>>\n"));
  std::vector<double> g;
  EXPECT_ERROR_EXIT(ff.EnergyGrad(std::vector<double>(6, 0.0), g),
                    ErrorLine("It is not allowed to call EnergyGrad in class "
                              "ForceFieldExternalProgram."));
}

// --- placeholders and the input file ----------------------------------------

TEST(ExchangeProtocol, FillsPlaceholdersInTheirOrder) {
  EXPECT_EQ(FillPlaceholders("prog $inp$ > $out$; cp $out$ $xxx$.log", "job7.xyz", "job7.out",
                             "job7"),
            "prog job7.xyz > job7.out; cp job7.out job7.log");
  EXPECT_EQ(FillPlaceholders("$inp$$inp$ $xxx$/$xxx$", "a.xyz", "a.out", "a"),
            "a.xyza.xyz a/a");
  EXPECT_EQ(FillPlaceholders("", "a.xyz", "a.out", "a"), "");
  // Substitution runs $inp$, $out$, $xxx$ in turn: a path that itself holds a
  // later placeholder gets that one filled too.
  EXPECT_EQ(FillPlaceholders("$inp$", "$xxx$.xyz", "o", "b"), "b.xyz");
  const ExchangeFiles files = NameExchangeFiles("dir/job-3", ".xxxxxyz", ".ooooout");
  EXPECT_EQ(files.input, "dir/job-3.xxxxxyz");
  EXPECT_EQ(files.output, "dir/job-3.ooooout");
}

TEST(ExchangeProtocol, NamesForTheShellKeepOnlyPlainCharacters) {
  const std::string plain = "/tmp/run-3/melliflux.root@node_7+x,y:z";
  EXPECT_TRUE(IsShellSafe(plain));
  EXPECT_TRUE(IsShellSafe(""));
  EXPECT_EQ(ShellSafeName(plain), plain);
  const std::pair<std::string, std::string> cases[] = {
      {"a;b", "a_b"},
      {"u$(id)`id`", "u__id__id_"},
      {"it's \"q\"", "it_s__q_"},
      {"a b\tc\nd", "a_b_c_d"},
      {"x|y&z>w<v*?[]~#!{}=%\\", "x_y_z_w_v____________"},
      {"h\xc3\xa9te", "h__te"},
  };
  for (const auto& [name, safe] : cases) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(IsShellSafe(name));
    EXPECT_EQ(ShellSafeName(name), safe);
    EXPECT_TRUE(IsShellSafe(safe));
  }
}

TEST(ForceFieldExternalProgram, NamesWithShellSyntaxRunNothing) {
  // A base name that a shell would interpret ends the run before any command
  // runs, however the commands quote it.
  test::TempDir dir;
  const ForceFieldExternalProgram ff(dir.Write(
      "cmd.txt", "2\ntouch " + dir.File("ran") + "; echo \"$xxx$\" '$inp$' $out$\n>>>>\n>>>>\n"));
  for (const std::string name : {"job $(touch ran1)", "job;touch ran2", "job`touch ran3`",
                                 "it's", "job\"&touch ran4&\""}) {
    SCOPED_TRACE(name);
    const std::string base = dir.File(name);
    std::vector<double> x(6, 0.0);
    EXPECT_ERROR_EXIT(ff.ComputeEnergy(x, kCO, base),
                      ErrorLine("The exchange file name [ " + base +
                                ".xyz ] holds characters that the shell would interpret."));
  }
  for (const char* ran : {"ran", "ran1", "ran2", "ran3", "ran4"}) {
    EXPECT_FALSE(FileExists(dir.File(ran))) << ran;
  }
}

TEST(ForceFieldExternalProgram, WritesTheInputFileLayout) {
  test::TempDir dir;
  const ForceFieldExternalProgram ff(dir.Write("cmd.txt", "2\n>>>>\n>>>>\n"));
  const std::string path = dir.File("co.xyz");
  ff.WriteInputXYZFile({0.0, 0.0, 0.0, 0.0, 0.0, 1.128}, kCO, path);
  EXPECT_EQ(ReadFile(path),
            "2\n"
            "     1.00000000\n"
            "  C      0.00000000      0.00000000      0.00000000\n"
            "  O      0.00000000      0.00000000      1.12800000\n");
  EXPECT_ERROR_EXIT(
      ff.WriteInputXYZFile({0, 0, 0, 0, 0, 1}, kCO, dir.File("no-such-dir/x.xyz")),
      ErrorLine("Fail to write XYZ file [ " + dir.File("no-such-dir/x.xyz") +
                " ] for external program calculation."));
}

// --- output file ------------------------------------------------------------

TEST(ForceFieldExternalProgram, ReadsTheOutputFile) {
  test::TempDir dir;
  const ForceFieldExternalProgram ff(dir.Write("cmd.txt", "2\n>>>>\n>>>>\n"));
  struct Case {
    const char* text;
    double energy;
    std::vector<double> x;
  };
  const Case cases[] = {
      {"2\n-113.3\nC 0.1 0.2 0.3\nO 0.4 0.5 1.6\n", -113.3, {0.1, 0.2, 0.3, 0.4, 0.5, 1.6}},
      // Blanks are optional between items: '1.0-2.0' is two numbers. Symbols
      // may be empty and are not compared; lines after the atoms are ignored.
      {" 2\t\n\t-1.5e2 \n1.0-2.0 3.\n\tXx .5 -1E-1 +2  \nrest\nof file\n", -150.0,
       {1.0, -2.0, 3.0, 0.5, -0.1, 2.0}},
      {"+2\n7\nH 1 2 3\nH 4 5 6", 7.0, {1, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<double> x = {9, 9, 9};
    double energy = 0.0;
    ff.ReadOutputXYZFile(x, energy, dir.Write("r.out", c.text));
    EXPECT_DOUBLE_EQ(energy, c.energy);
    ExpectCoordinates(x, c.x);
  }
}

TEST(ForceFieldExternalProgram, OutputFileErrors) {
  test::TempDir dir;
  const ForceFieldExternalProgram ff(dir.Write("cmd.txt", "2\n>>>>\n>>>>\n"));
  const std::string path = dir.File("r.out");
  const std::string incorrect = "Incorrect XYZ file [ " + path +
                                " ] format generated by external program near: \" ";
  struct Case {
    const char* text;  // nullptr: no file
    std::string message;
  };
  const Case cases[] = {
      {nullptr, "Fail to open file [ " + path + " ] to load results."},
      {"", incorrect + " \"."},
      {"two\n-1\nC 0 0 0\nO 0 0 1\n", incorrect + "two \"."},
      {"3\n-1\nC 0 0 0\nO 0 0 1\nN 0 0 2\n",
       "The number of atoms (3) in file [ " + path +
           " ] generated by external program is inconsistent with this cluster (2)."},
      {"2\n-113.3 hartree\nC 0 0 0\nO 0 0 1\n", incorrect + "-113.3 hartree \"."},
      {"2\n\nC 0 0 0\nO 0 0 1\n", incorrect + " \"."},
      {"2\n-1\r\nC 0 0 0\nO 0 0 1\n", incorrect + "-1\r \"."},
      {"2\n-1\nC 0 0 0\r\nO 0 0 1\n", incorrect + "C 0 0 0\r \"."},
      {"2\n-1\nC1 0 0 0\nO 0 0 1\n", incorrect + "C1 0 0 0 \"."},
      {"2\n-1\nC 0 0\nO 0 0 1\n", incorrect + "C 0 0 \"."},
      {"2\n-1\nC 0 0 0 0\nO 0 0 1\n", incorrect + "C 0 0 0 0 \"."},
      {"2\n-1\nC 0 0 0\n", incorrect + " \"."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text == nullptr ? "(no file)" : c.text);
    std::remove(path.c_str());
    if (c.text != nullptr) WriteFile(path, c.text);
    std::vector<double> x;
    double energy = 0.0;
    EXPECT_ERROR_EXIT(ff.ReadOutputXYZFile(x, energy, path), ErrorLine(c.message));
  }
}

// The reader isomerscan needs: a failed job's message on line 1, or a failure
// text on line 2, is recorded instead of ending the run.
TEST(ExchangeProtocol, TolerantReaderRecordsFailedJobs) {
  test::TempDir dir;
  const unsigned tolerant = kTolerateNoCount | kTolerateNoEnergy;

  ExchangeOutput out = ReadExchangeOutput(
      dir.Write("a.out", "Error: Cannot read energy in file [ job-3.log ].\n"), 2, tolerant);
  EXPECT_FALSE(out.countRead);
  EXPECT_TRUE(out.coordinates.empty());

  out = ReadExchangeOutput(dir.Write("b.out", "2\nfailed\nC 1 2 3\nO 4 5 6\n"), 2, tolerant);
  EXPECT_TRUE(out.countRead);
  EXPECT_FALSE(out.energyRead);
  EXPECT_EQ(out.energyLine, "failed");
  ExpectCoordinates(out.coordinates, {1, 2, 3, 4, 5, 6});

  out = ReadExchangeOutput(dir.Write("c.out", "2\n-3.5\nC 1 2 3\nO 4 5 6\n"), 2, tolerant);
  EXPECT_TRUE(out.countRead && out.energyRead);
  EXPECT_DOUBLE_EQ(out.energy, -3.5);

  // A wrong count or a broken atom line still ends the run.
  const std::string d = dir.Write("d.out", "5\n-1\n");
  EXPECT_ERROR_EXIT(ReadExchangeOutput(d, 6, tolerant),
                    ErrorLine("The number of atoms (5) in file [ " + d +
                              " ] generated by external program is inconsistent with this "
                              "cluster (6)."));
  const std::string e = dir.Write("e.out", "2\nfailed\nC 1 2 3\n");
  EXPECT_ERROR_EXIT(ReadExchangeOutput(e, 2, tolerant),
                    ErrorLine("Incorrect XYZ file [ " + e +
                              " ] format generated by external program near: \"  \"."));
}

// --- the protocol with a fake external program ------------------------------

// A fake program answering with a relaxed CO, and the command file that
// runs it: the optimization block answers -113.3, the energy block -112.9.
struct FakeProgram {
  explicit FakeProgram(const test::TempDir& dir) {
    const std::string fake = dir.Write(
        "fake.sh",
        "# fake.sh input output energy: answers with a fixed structure\n"
        "test -s \"$1\" || exit 1\n"
        "printf '2\\n%s\\nC 0.1 0.2 0.3\\nO 0.4 0.5 1.6\\n' \"$3\" > \"$2\"\n");
    command = dir.Write("cmd.txt",
                        "2\n"
                        "sh " + fake + " $inp$ $out$ -113.3\n"
                        ">>>>\n"
                        "sh " + fake + " $inp$ $out$ -112.9\n"
                        ">>>>\n");
  }
  std::string command;
};

TEST(ForceFieldExternalProgram, LocalOptimizationAndComputeEnergyRunTheirBlocks) {
  test::TempDir dir;
  const FakeProgram fake(dir);
  const ForceFieldExternalProgram ff(fake.command);
  const std::set<std::string> before = dir.Entries();
  const std::string base = dir.File("job7");

  std::vector<double> x = {0, 0, 0, 0, 0, 1.128};
  EXPECT_DOUBLE_EQ(ff.ComputeEnergy(x, kCO, base), -112.9);
  EXPECT_EQ(x, (std::vector<double>{0, 0, 0, 0, 0, 1.128}));
  EXPECT_EQ(dir.Entries(), before);

  EXPECT_DOUBLE_EQ(ff.LocalOptimization(x, kCO, base), -113.3);
  ExpectCoordinates(x, {0.1, 0.2, 0.3, 0.4, 0.5, 1.6});
  EXPECT_EQ(dir.Entries(), before);  // no exchange file left

  std::vector<double> wrong(9, 0.0);
  EXPECT_ERROR_EXIT(ff.LocalOptimization(wrong, kCO, base),
                    ErrorLine("The number of force field parameters (2) and the cluster (3) are "
                              "not consistent!"));
  std::vector<double> shortX(5, 0.0);
  EXPECT_ERROR_EXIT(ff.ComputeEnergy(shortX, kCO, base),
                    ErrorLine("The number of force field parameters (2) and the cluster (1) are "
                              "not consistent!"));
}

TEST(ForceFieldExternalProgram, CommandLinesRunOneByOneThroughTheShell) {
  test::TempDir dir;
  const std::string trace = dir.File("trace.txt");
  const std::string answer = dir.Write("answer.txt", "2\n-1.25\nC 0 0 0\nO 0 0 1\n");
  // Each line is its own shell: a variable set by one line is gone in the
  // next; a failing line does not stop the block; an exit status is ignored;
  // placeholders reach the shell filled in, twice in a line as well.
  const ForceFieldExternalProgram ff(dir.Write(
      "cmd.txt", "2\n"
                 "V=set; echo \"first $V\" >> " + trace + "\n"
                 "echo \"second [$V]\" >> " + trace + "\n"
                 "false\n"
                 "\n"
                 "echo '$inp$ $out$ $xxx$ $xxx$' >> " + trace + "\n"
                 "cp " + answer + " $out$; exit 3\n"
                 ">>>>\n>>>>\n"));
  const std::string base = dir.File("job7");
  std::vector<double> x(6, 0.5);
  EXPECT_EQ(ff.LocalOptimization(x, kCO, base), -1.25);
  EXPECT_EQ(x, (std::vector<double>{0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(ReadFile(trace), "first set\nsecond []\n" + base + ".xyz " + base + ".out " + base +
                                 " " + base + "\n");
  EXPECT_FALSE(FileExists(base + ".xyz"));
  EXPECT_FALSE(FileExists(base + ".out"));
}

TEST(ForceFieldExternalProgram, AnOutputFileLeftOverIsNeverReadAsTheResult) {
  // A file of the output name from an earlier calculation is removed before
  // the commands run: commands that write nothing (an empty block among
  // them) end the run instead of handing on the old result.
  test::TempDir dir;
  for (const std::string block : {"", "true\n"}) {
    SCOPED_TRACE(block);
    const ForceFieldExternalProgram ff(dir.Write("cmd.txt", "2\n" + block + ">>>>\n>>>>\n"));
    const std::string base = dir.File("left");
    dir.Write("left.out", "2\n-2\nC 0 0 0\nO 0 0 2\n");
    std::vector<double> x(6, 0.0);
    EXPECT_ERROR_EXIT(ff.ComputeEnergy(x, kCO, base),
                      ErrorLine("Fail to open file [ " + base + ".out ] to load results."));
    EXPECT_FALSE(FileExists(base + ".out"));
  }
  // A leftover that cannot be removed ends the run before any command runs.
  const ForceFieldExternalProgram ff(
      dir.Write("cmd.txt", "2\ntouch " + dir.File("ran") + "\n>>>>\n>>>>\n"));
  const std::string base = dir.File("stuck");
  std::filesystem::create_directories(base + ".out/inside");  // the death test's child finds it made
  ASSERT_TRUE(std::filesystem::is_directory(base + ".out/inside"));
  std::vector<double> x(6, 0.0);
  EXPECT_ERROR_EXIT(
      ff.LocalOptimization(x, kCO, base),
      ErrorLine("Fail to remove file [ " + base + ".out ] left over from an earlier calculation."));
  EXPECT_FALSE(FileExists(dir.File("ran")));
}

TEST(ForceFieldExternalProgram, FailedComputationsEndTheRunAndKeepOnlyTheOutputFile) {
  test::TempDir dir;
  struct Case {
    const char* name;
    const char* script;  // run as: sh script input output
    const char* outputLine;  // quoted line of the message; nullptr: no output file
  };
  const Case cases[] = {
      {"none", "exit 0\n", nullptr},
      {"crash", "kill -9 $$\n", nullptr},
      {"garbage", "printf 'garbage\\n' > \"$2\"\n", "garbage"},
      {"outreader",
       "printf 'Error: Cannot read energy in file [ job-3.log ].\\n' > \"$2\"\n",
       "Error: Cannot read energy in file [ job-3.log ]."},
      {"truncated", "printf '2\\n-1\\nC 0 0 0\\n' > \"$2\"; exit 1\n", ""},
  };
  std::vector<std::string> bases;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string script = dir.Write(std::string(c.name) + ".sh", c.script);
    const ForceFieldExternalProgram ff(
        dir.Write(std::string(c.name) + ".txt", "2\nsh " + script + " $inp$ $out$\n>>>>\n>>>>\n"));
    const std::string base = dir.File(std::string("job-") + c.name);
    bases.push_back(base);
    std::vector<double> x(6, 0.0);
    const std::string message =
        c.outputLine == nullptr
            ? "Fail to open file [ " + base + ".out ] to load results."
            : "Incorrect XYZ file [ " + base +
                  ".out ] format generated by external program near: \" " + c.outputLine +
                  " \".";
    EXPECT_ERROR_EXIT(ff.LocalOptimization(x, kCO, base), ErrorLine(message));
  }
  // The output file that the message names stays for the user to look at
  // (when there was one); the input file the run wrote goes.
  for (std::size_t i = 0; i < bases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_FALSE(FileExists(bases[i] + ".xyz"));
    EXPECT_FALSE(FileExists(bases[i] + ".xyz.part"));
    EXPECT_EQ(FileExists(bases[i] + ".out"), cases[i].outputLine != nullptr);
  }
}

TEST(ForceFieldExternalProgram, ParallelCallsKeepToTheirOwnFiles) {
  test::TempDir dir;
  // Relaxation stand-in: energy -10 - x1, every x moved by +1; it works
  // through a file of its own named after $xxx$, as a real job would.
  const std::string relax = dir.Write(
      "relax.sh",
      "awk 'NR==1 {n=$1} NR==3 {e=-10-$2} NR>=3 {a[NR]=sprintf(\"%s %.8f %.8f %.8f\", $1, "
      "$2+1, $3, $4)} END {print n; print e; for (i=3; i<n+3; i++) print a[i]}' \"$1\" > "
      "\"$2\"\n");
  const ForceFieldExternalProgram ff(
      dir.Write("cmd.txt", "3\n"
                           "sh " + relax + " $inp$ $xxx$.job\n"
                           "sleep 0.02\n"
                           "mv $xxx$.job $out$\n"
                           ">>>>\n>>>>\n"));
  const std::set<std::string> before = dir.Entries();
  const std::vector<std::string> symbols = {"Ar", "Ar", "Ar"};
  constexpr int kThreads = 4;
  constexpr int kRounds = 3;
  std::vector<std::vector<double>> energies(kThreads), results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string base = dir.File("thread" + std::to_string(t));
      for (int r = 0; r < kRounds; ++r) {
        std::vector<double> x = {t + 0.1 * r, 0, 0, 0, 1, 0, 0, 0, 1};
        energies[t].push_back(ff.LocalOptimization(x, symbols, base));
        results[t].insert(results[t].end(), x.begin(), x.end());
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    for (int r = 0; r < kRounds; ++r) {
      const double x1 = t + 0.1 * r;
      EXPECT_NEAR(energies[t][r], -10 - x1, 1e-8) << "thread " << t << " round " << r;
      const std::vector<double> expected = {x1 + 1, 0, 0, 1, 1, 0, 1, 0, 1};
      for (int k = 0; k < 9; ++k) {
        EXPECT_NEAR(results[t][9 * r + k], expected[k], 1e-8)
            << "thread " << t << " round " << r << " coordinate " << k;
      }
    }
  }
  EXPECT_EQ(dir.Entries(), before);
}

// --- the real adapters ------------------------------------------------------

// The command blocks of a Gaussian user: gjfwriter makes the job, the package
// (here a stand-in script) runs it, outreader turns its log into "$out$".
std::string GaussianCommands(const std::string& options, const std::string& package) {
  const std::string block = std::string(MELLIFLUX_GJFWRITER_BIN) + " " + options +
                            " $inp$ > $xxx$.gjf\n"
                            "sh " + package + " $xxx$.gjf $xxx$.log\n" +
                            MELLIFLUX_OUTREADER_BIN + " $xxx$.log > $out$\n";
  return "3\n" + block + ">>>>\n" + block + ">>>>\n";
}

TEST(ForceFieldExternalProgram, DrivesGaussianThroughTheRealAdapters) {
  test::TempDir dir;
  const std::string options =
      dir.Write("options.txt", "%nprocshared=1\n#p mp2/6-31g(d) opt\n\nwater\n\n0 1\n>>>>\n>>>>\n");
  const std::string package = dir.Write(
      "g16.sh", "# stand-in for the Gaussian package: keeps its job, answers with a real log\n"
                "cp \"$1\" " + dir.File("lastjob.gjf") + "\n"
                "cp " MELLIFLUX_TESTDATA_DIR "/gaussian/g16_water_mp2.log \"$2\"\n");
  const ForceFieldExternalProgram ff(dir.Write("cmd.txt", GaussianCommands(options, package)));
  const std::vector<std::string> symbols = {"O", "H", "H"};
  const std::vector<double> start = {0, 0, 0, 0, 0.75, -0.45, 0, -0.75, -0.45};
  const std::string base = dir.File("water");

  // The last "SCF Done:" and the last orientation table of the log.
  const double energy = -74.96432879;
  const std::vector<double> relaxed = {-0.0, 0.0,      0.119159,  -0.0, 0.790649,
                                       -0.476637, -0.0, -0.790649, -0.476637};

  std::vector<double> x = start;
  EXPECT_DOUBLE_EQ(ff.ComputeEnergy(x, symbols, base), energy);
  EXPECT_EQ(x, start);

  EXPECT_DOUBLE_EQ(ff.LocalOptimization(x, symbols, base), energy);
  ExpectCoordinates(x, relaxed);

  EXPECT_EQ(ReadFile(dir.File("lastjob.gjf")),
            "%nprocshared=1\n#p mp2/6-31g(d) opt\n\nwater\n\n0 1\n"
            "    O      0.00000000      0.00000000      0.00000000\n"
            "    H      0.00000000      0.75000000     -0.45000000\n"
            "    H      0.00000000     -0.75000000     -0.45000000\n"
            "\n\n\n");
  EXPECT_FALSE(FileExists(base + ".xyz"));
  EXPECT_FALSE(FileExists(base + ".out"));
  // The job's own files are the user's and stay.
  EXPECT_TRUE(FileExists(base + ".gjf"));
  EXPECT_TRUE(FileExists(base + ".log"));
}

TEST(ForceFieldExternalProgram, FailedGaussianJobEndsTheRunWithOutreadersMessage) {
  test::TempDir dir;
  const std::string options = dir.Write("options.txt", "#p hf/sto-3g\n\nwater\n\n0 1\n>>>>\n>>>>\n");
  // A job that died early: its log stops before any SCF result.
  const std::string package = dir.Write(
      "g16.sh", "head -n 40 " MELLIFLUX_TESTDATA_DIR "/gaussian/g16_water_mp2.log > \"$2\"\n");
  const ForceFieldExternalProgram ff(dir.Write("cmd.txt", GaussianCommands(options, package)));
  const std::string base = dir.File("broken");
  std::vector<double> x = {0, 0, 0, 0, 0.75, -0.45, 0, -0.75, -0.45};
  EXPECT_ERROR_EXIT(ff.LocalOptimization(x, {"O", "H", "H"}, base),
                    ErrorLine("Incorrect XYZ file [ " + base +
                              ".out ] format generated by external program near: \" Error: "
                              "Cannot read energy in file [ " + base + ".log ]. \"."));
  EXPECT_FALSE(FileExists(base + ".xyz"));
  EXPECT_EQ(ReadFile(base + ".out"), "Error: Cannot read energy in file [ " + base + ".log ].\n");
}

}  // namespace
}  // namespace melliflux

// rigidopt run as a user runs it: the built binary in a fresh directory, its
// exact standard output (volatile tokens masked), its files and exit status.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliHarness.h"
#include "RMCluster.h"
#include "TestSupport.h"
#include "../rigidopt/RigidModels.h"

namespace melliflux {
namespace {

namespace fs = std::filesystem;
using test::MaskVolatile;
using test::RunOptions;
using test::RunProgram;
using test::TempDir;

// The logo's drawing is checked by the atomopt tests; here it stands as
// "<logo>" (Masked), and everything from the version block on is compared.
const char* const kRigidCitation =
    "[1] Melliflux 1.3: global optimization of atomic and molecular clusters by the\n"
    "    artificial bee colony algorithm. Computer program, the Melliflux project.\n"
    "[2] Melliflux rigidopt: artificial bee colony search for clusters of rigid\n"
    "    molecules. Computer program, part of Melliflux 1.3, the Melliflux project.\n";

// The start report of rigidopt: its banner carries two references. The
// logo's drawing is checked by the atomopt tests; here it stands as "<logo>"
// (Masked).
std::string StartReport(const std::string& args) {
  return test::ExpectedStartReport(MELLIFLUX_RIGIDOPT_BIN, args, kRigidCitation, "Unset",
                                   "<logo>\n");
}

// The standard output with the volatile tokens masked and the nine lines of
// the logo replaced by "<logo>".
std::string Masked(const std::string& out) {
  std::string m = MaskVolatile(out);
  std::size_t at = 0;
  for (int line = 0; line < 9 && at != std::string::npos; ++line) {
    at = m.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos || m.compare(0, 4, "    ") != 0) return m;
  return "<logo>\n" + m.substr(at);
}

std::string ErrorBlock(const std::string& message) { return test::ExpectedErrorBlock(message); }

using test::kTip4p;

const std::vector<std::string> kInputLines = {"dimer.cluster", "8  # nectars", "12", "3",
                                              "4.0",           "water2",       "5"};

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  return text;
}

RunOptions In(const TempDir& dir) {
  RunOptions o;
  o.workdir = dir.Path();
  o.unsetEnv = {"OMP_NUM_THREADS"};
  o.timeoutSeconds = 120;
  return o;
}

std::string ParameterReport(int population = 8, int generations = 12, int limit = 3,
                            const std::string& amplitude = "4.00000000", int saved = 5) {
  char abc[512];
  std::snprintf(abc, sizeof abc,
                " -- ABC Control Parameters --\n"
                "Population size:      %15d\n"
                "Maximal generation:   %15d\n"
                "Scout limit:          %15d\n"
                "Amplitude:            %15s\n"
                "\n",
                population, generations, limit, amplitude.c_str());
  return " -- Input/Output Parameters --\n"
         "Input file name:      in.txt\n"
         "Cluster file name:    dimer.cluster\n"
         "Result file name:     water2.(cluster/xyz/gjf)\n"
         "Temporary file name:  <tmpfn>-OPT\n"
         "# of saved LMs:       " +
         std::to_string(saved) +
         "\n"
         "LMs are stored in:    water2-LM\n"
         "\n" +
         abc;
}

const char* const kComponents =
    " -- Cluster Components: from [ dimer.cluster ] --\n"
    " -------------------------------------------------\n"
    "   Source                                       #\n"
    " -------------------------------------------------\n"
    "   tip4p.xyz                                    2\n"
    " -------------------------------------------------\n"
    "\n";

// A directory with the water model, a dimer cluster file and the input file.
void WriteDimer(const TempDir& dir, const std::vector<std::string>& input = kInputLines) {
  dir.Write("tip4p.xyz", kTip4p);
  dir.Write("dimer.cluster", "1\ntip4p.xyz 2\n* 4.0\n");
  dir.Write("in.txt", Join(input));
}

TEST(RigidoptCli, NoArgument) {
  TempDir dir;
  const auto r = RunProgram(MELLIFLUX_RIGIDOPT_BIN, {}, In(dir));
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(Masked(r.out), StartReport("") + ErrorBlock("Need one input file name."));
  EXPECT_EQ(r.err, "");
}

TEST(RigidoptCli, UnreadableInputFile) {
  TempDir dir;
  ASSERT_EQ(::mkdir(dir.File("adir").c_str(), 0775), 0);
  for (const std::string name : {"nope.txt"}) {
    const auto r = RunProgram(MELLIFLUX_RIGIDOPT_BIN, {name, "ignored"}, In(dir));
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(Masked(r.out), StartReport(name + " ignored ") +
                                 ErrorBlock("Cannot open input file [ " + name + " ]."));
  }
  // A directory in place of the input file never crashes the run.
  const auto r = RunProgram(MELLIFLUX_RIGIDOPT_BIN, {"adir"}, In(dir));
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("Error occurs: "), std::string::npos);
}

struct BadLine {
  int line;  // 1-based line of the input file to replace
  std::string text;
  std::string message;
};

TEST(RigidoptCli, EveryMalformedInputLineHasItsMessage) {
  const std::vector<BadLine> cases = {
      {1, "", "Cannot read the cluster file name."},
      {1, "my cluster", "Cannot read the cluster file name."},
      {1, "# only a comment", "Cannot read the cluster file name."},
      {2, "twenty", "An integer is required for the size of population."},
      {2, "20 5", "An integer is required for the size of population."},
      {2, "99999999999", "An integer is required for the size of population."},
      {2, "0", "The size of population (0) in [ in.txt ] should be positive."},
      {3, "1.5", "An integer is required for the maximal generation."},
      {3, "-1", "The maximal generation (-1) in [ in.txt ] should be positive."},
      {4, "", "An integer is required for the scout limit."},
      {4, "0", "The scout limit (0) in [ in.txt ] should be positive."},
      {5, "four", "A real number is required for the mutation amplitude."},
      {5, "1e999", "A real number is required for the mutation amplitude."},
      {5, "nan", "A real number is required for the mutation amplitude."},
      {5, "0", "The amplitude (0.000000) in [ in.txt ] should be positive."},
      {5, "-2.5", "The amplitude (-2.500000) in [ in.txt ] should be positive."},
      {6, "a b", "Cannot read the result file name."},
      {7, "x", "An integer is required for the number of saved local minima."},
      {7, "0", "The number of saved local minima (0) in [ in.txt ] should be positive."},
  };
  for (const BadLine& c : cases) {
    SCOPED_TRACE("line " + std::to_string(c.line) + ": \"" + c.text + "\"");
    TempDir dir;
    std::vector<std::string> lines = kInputLines;
    lines[c.line - 1] = c.text;
    WriteDimer(dir, lines);
    const auto r = RunProgram(MELLIFLUX_RIGIDOPT_BIN, {"in.txt"}, In(dir));
    EXPECT_EQ(r.exitStatus, 1);
    const bool kindError = c.message.find(" in [ in.txt ] ") == std::string::npos;
    const std::string message =
        kindError ? "Error input in [ in.txt ] near \n    " + c.text + " \n" + c.message
                  : c.message;
    EXPECT_EQ(Masked(r.out), StartReport("in.txt ") + ErrorBlock(message));
    EXPECT_FALSE(test::FileExists(dir.File("water2-LM")));
  }
}

TEST(RigidoptCli, APopulationBeyondTheMachinesMemoryEndsBeforeTheSearch) {
  TempDir dir;
  std::vector<std::string> lines = kInputLines;
  lines[1] = "2147483647";
  WriteDimer(dir, lines);
  const auto r = RunProgram(MELLIFLUX_RIGIDOPT_BIN, {"in.txt"}, In(dir));
  EXPECT_EQ(r.exitStatus, 1);
  const std::string out = Masked(r.out);
  const std::string head = StartReport("in.txt ") + ParameterReport(2147483647);
  EXPECT_EQ(out.substr(0, head.size()), head);
  EXPECT_TRUE(std::regex_search(
      out,
      std::regex(R"(\nError occurs: The size of population \(2147483647\) with 2 molecules in )"
                 R"(\[ in\.txt \] needs about \d+\.\d GB of memory, more than this machine )"
                 R"(has \(\d+\.\d GB\)\.\n)")))
      << out;
}

TEST(RigidoptCli, AMoleculesTextIsHeldOncePerKindNotPerCopy) {
  // A molecule file with a comment of 1 MB, used 40 times, in a population
  // of 50: one copy per cluster would take 8 GB (four clusters per nectar),
  // and under an address-space limit of 2 GB the run would end without its
  // result. Held once, the text costs 1 MB and the run goes through.
  TempDir dir;
  dir.Write("big.xyz", "1\n" + std::string(1 << 20, 'c') + "\nAr 0 0 0\nargon\n0 0.996 3.4\n");
  dir.Write("argon.cluster", "1\nbig.xyz 40\n* 12\n");
  dir.Write("in.txt", Join({"argon.cluster", "50", "1", "3", "12", "argon", "3"}));
  RunOptions o = In(dir);
#ifndef MELLIFLUX_SANITIZED_BUILD
  // (The address sanitizer reserves its shadow memory beyond any such limit.)
  o.addressSpaceLimit = 2LL << 30;
#endif
  const auto r = RunProgram(MELLIFLUX_RIGIDOPT_BIN, {"in.txt"}, o);
  EXPECT_EQ(r.exitStatus, 0) << r.out.substr(r.out.size() > 600 ? r.out.size() - 600 : 0);
  EXPECT_NE(r.out.find("\n===== (^ _ ^) =====\n"), std::string::npos);
  EXPECT_TRUE(test::FileExists(dir.File("argon-OPT.cluster")));
}

TEST(RigidoptCli, AnAmplitudeInExponentFormIsAccepted) {
  TempDir dir;
  std::vector<std::string> lines = kInputLines;
  lines[2] = "1";
  lines[4] = "1e1";
  WriteDimer(dir, lines);
  const auto r = RunProgram(MELLIFLUX_RIGIDOPT_BIN, {"in.txt"}, In(dir));
  EXPECT_EQ(r.exitStatus, 0);
  const std::string head = StartReport("in.txt ") + ParameterReport(8, 1, 3, "10.00000000");
  EXPECT_EQ(Masked(r.out).substr(0, head.size()), head);
}

TEST(RigidoptCli, ShortInputFileReadsMissingLinesAsEmpty) {
  TempDir dir;
  WriteDimer(dir);
  dir.Write("in.txt", "dimer.cluster\n8\n12\n3\n4.0\nwater2");
  const auto r = RunProgram(MELLIFLUX_RIGIDOPT_BIN, {"in.txt"}, In(dir));
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(Masked(r.out),
            StartReport("in.txt ") +
                ErrorBlock("Error input in [ in.txt ] near \n     \n"
                           "An integer is required for the number of saved local minima."));
}

TEST(RigidoptCli, ExistingResultDirectoryStopsBeforeTheReport) {
  TempDir dir;
  WriteDimer(dir);
  ASSERT_EQ(::mkdir(dir.File("water2-LM").c_str(), 0775), 0);
  test::WriteFile(dir.File("water2-LM/0.cluster"), "kept\n");
  const auto r = RunProgram(MELLIFLUX_RIGIDOPT_BIN, {"in.txt"}, In(dir));
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(Masked(r.out),
            StartReport("in.txt ") +
                ErrorBlock("Cannot create the directory \" water2-LM \" to store the local minima. "
                           "If this directory already exists, please delete it."));
  EXPECT_EQ(test::ReadFile(dir.File("water2-LM/0.cluster")), "kept\n");
}

TEST(RigidoptCli, AWorkingDirectoryThatTakesNoFilesStopsTheRunBeforeTheSearch) {
  // /proc takes no new files, not even from root. The input, the molecules and
  // the results lie in a writable directory; only the "-OPT" files would go to
  // the working directory.
  TempDir dir;
  std::vector<std::string> input = kInputLines;
  input[0] = dir.File("dimer.cluster");
  input[5] = dir.File("water2");
  WriteDimer(dir, input);
  dir.Write("dimer.cluster", "1\n" + dir.File("tip4p.xyz") + " 2\n* 4.0\n");
  RunOptions o = In(dir);
  o.workdir = "/proc";
  const auto r = RunProgram(MELLIFLUX_RIGIDOPT_BIN, {dir.File("in.txt")}, o);
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(
      Masked(r.out),
      StartReport(dir.File("in.txt") + " ") +
          ErrorBlock("Cannot write the temporary files \" <tmpfn>-OPT.cluster/.xyz/.gjf \" in "
                     "the working directory to keep the best structure."));
  EXPECT_FALSE(test::FileExists(dir.File("water2-LM")));
}

struct BadFiles {
  std::string cluster;   // the cluster file
  std::string molecule;  // tip4p.xyz
  std::string message;
};

// Cluster and molecule files are read after the parameter report; every
// fault ends the run there, with the directory of the local minima made.
TEST(RigidoptCli, ClusterAndMoleculeFileFaultsEndTheRunAfterTheReport) {
  const std::string comp = " Correct example: \" tip4p.xyz  12 \".";
  const std::string par = ".Correct example: \" +2.4 1.0455 3.55 # S in SO4(2-) \".";
  const std::vector<BadFiles> cases = {
      {"", kTip4p,
       "Incorrect file [ dimer.cluster ] format near: \"  \". Correct example: \" 13 \""},
      {"0\n", kTip4p, "Invalid number of components (0): A positive integer is required."},
      {"1\ntip4p.xyz\n", kTip4p,
       "Incorrect file [ dimer.cluster ] format near: \" tip4p.xyz \"." + comp},
      {"1\ntip4p.xyz -1\n", kTip4p,
       "Invalid component number (-1): A positive integer is required."},
      {"1\ntip4p.xyz 2147483647\n* 4\n", kTip4p,
       "Too many molecules (2147483647) in [ dimer.cluster ]: at most 10000 molecules are "
       "supported."},
      {"1\ntip4p.xyz 2\nEnergy: 0\n1 2 3 4 5\n", kTip4p,
       "Incorrect file [ dimer.cluster ] format near: \" 1 2 3 4 5 \". Correct example: \" 5.9 1.2 "
       "4.5 15.7 19.4 15.57 \"."},
      {"1\nwater.xyz 2\n* 4\n", kTip4p,
       "Fail to open file [ water.xyz ] to load internal coordinates."},
      {"1\ntip4p.xyz 2\n* 4\n", "0\nno sites\n",
       "Invalid number of atoms (0): A positive integer is required."},
      {"1\ntip4p.xyz 2\n* 4\n", "2147483647\nhuge\nO 0 0 0\n",
       "Incorrect XYZ file [ tip4p.xyz ] format near: \"  \". Correct example: \" C 3.4 5.2 7.9 "
       "\"."},
      {"1\ntip4p.xyz 2\n* 4\n", "1\nion\nNa 0 0 0\nion\n+one 0.1 3\n",
       "Incorrect XYZ file [ tip4p.xyz ] format near: \" +one 0.1 3 \"" + par},
      // Absurd but finite site parameters end the run when the file is read,
      // not after minutes of repairs.
      {"1\ntip4p.xyz 4\n* 4\n", "1\nion\nNa 0 0 0\nion\n1 9.2e18 3\n",
       "Incorrect XYZ file [ tip4p.xyz ] format near: \" 1 9.2e18 3 \"" + par},
      {"1\ntip4p.xyz 2\n* 4\n", "1\r\nion\r\nNa 0 0 0\r\nion\r\n1 0.1 3\r\n",
       "Incorrect XYZ file [ tip4p.xyz ] format near: \" 1\r \". Correct example: \" 12 \"."},
      {"1\ntip4p.xyz 2\n* 4\n", "1\rion\rNa 0 0 0\rion\r1 0.1 3\r",
       "Incorrect XYZ file [ tip4p.xyz ] format near: \" 1\rion\rNa 0 0 0\rion\r1 0.1 3\r \". "
       "Correct example: \" 12 \"."},
  };
  for (const BadFiles& c : cases) {
    SCOPED_TRACE(c.cluster + " / " + c.molecule);
    TempDir dir;
    WriteDimer(dir);
    dir.Write("dimer.cluster", c.cluster);
    dir.Write("tip4p.xyz", c.molecule);
    const auto r = RunProgram(MELLIFLUX_RIGIDOPT_BIN, {"in.txt"}, In(dir));
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(Masked(r.out), StartReport("in.txt ") + ParameterReport() + ErrorBlock(c.message));
    // The run made the directory and ended before a file was in it: it goes,
    // so that the rerun is not blocked.
    EXPECT_FALSE(test::FileExists(dir.File("water2-LM")));
  }
  // A missing cluster file and a directory in its place.
  TempDir dir;
  WriteDimer(dir);
  fs::remove(dir.File("dimer.cluster"));
  auto r = RunProgram(MELLIFLUX_RIGIDOPT_BIN, {"in.txt"}, In(dir));
  EXPECT_EQ(Masked(r.out),
            StartReport("in.txt ") + ParameterReport() +
                ErrorBlock("Fail to open file [ dimer.cluster ] to load Rigid molecular cluster."));
  fs::remove_all(dir.File("water2-LM"));
  ASSERT_EQ(::mkdir(dir.File("dimer.cluster").c_str(), 0775), 0);
  r = RunProgram(MELLIFLUX_RIGIDOPT_BIN, {"in.txt"}, In(dir));
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err, "");
}

using test::Lines;

double FileEnergy(const std::string& path, int line) {
  const std::vector<std::string> lines = Lines(test::ReadFile(path));
  EXPECT_GT(lines.size(), static_cast<std::size_t>(line)) << path;
  if (lines.size() <= static_cast<std::size_t>(line)) return NAN;
  const std::string& l = lines[line];
  return std::stod(l.substr(l.find(':') + 1));
}

// Energy recomputed from a saved ".cluster" file, whose molecule files are
// named relative to the run's directory, as rigidopt itself would read it there.
double Recomputed(const std::string& runDir, const std::string& path) {
  const fs::path here = fs::current_path();
  fs::current_path(runDir);
  RMCluster c;
  c.LoadRMCluster(path);
  fs::current_path(here);
  double e = 0.0;
  std::vector<double> g;
  c.ComputEnergyGrad(e, g);
  return e;
}

// The whole run of the water dimer: exact reports around the search, one
// table row per generation, the three files of the best cluster and of the
// minima, which read back to the reported energies.
TEST(RigidoptCli, WaterDimerRunFindsTheGlobalMinimumAndWritesEveryFile) {
  TempDir dir;
  WriteDimer(dir);
  // No final line feed in the molecule file: the last parameter line still counts.
  std::string water = kTip4p;
  water.pop_back();
  dir.Write("tip4p.xyz", water);
  const auto r = RunProgram(MELLIFLUX_RIGIDOPT_BIN, {"in.txt"}, In(dir));
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  EXPECT_EQ(r.err, "");
  const std::string out = Masked(r.out);
  const std::string rule(82, '-');
  const std::string head =
      StartReport("in.txt ") + ParameterReport() + kComponents +
      "Artificial Bee Colony Optimization Starts!\n" + rule +
      "\n * Population: 8; Maximal cycles: 12\n"
      " * EM = Employed Bee; Trigonometric mutation\n"
      " * OL = Onlooker Bee; ABC/best/2(0.5)+ABC/current/2(0.5);\n"
      "        Tournament selection from 5 nectars.\n"
      " * SC = Scout Bee; Random nectar; Limit = 3\n" +
      rule + "\n    #       Diversity            maxE            minE    byEM    byOL    bySC\n" +
      rule + "\n";
  ASSERT_EQ(out.substr(0, head.size()), head);
  const std::vector<std::string> lines = Lines(out.substr(head.size()));
  const std::regex row(
      R"( {0,4}(\d+) +(-?\d+\.\d{8}) +(-?\d+\.\d{8}) +(-?\d+\.\d{8}) +(\d+) +(\d+) +(\d+))");
  std::size_t k = 0;
  double lowest = 0.0;
  for (int g = 1; g <= 12; ++g, ++k) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines.at(k), m, row)) << lines.at(k);
    EXPECT_EQ(std::stoi(m[1]), g);
    EXPECT_EQ(lines[k].size(), 77u);
    lowest = std::min(lowest, std::stod(m[4]));
  }
  EXPECT_EQ(lines.at(k++), rule);
  EXPECT_EQ(lines.at(k++), "Artificial Bee Colony Optimization Finished!");
  EXPECT_EQ(lines.at(k++), "");
  EXPECT_EQ(lines.at(k++), " -- Results Report --");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(
      lines.at(k++), m, std::regex(R"( \* ([1-5]) LMs will be saved in \[ water2-LM \]\.)")));
  const int count = std::stoi(m[1]);
  EXPECT_EQ(lines.at(k++), "      #          Energy");
  std::vector<double> minima;
  for (int j = 0; j < count; ++j, ++k) {
    ASSERT_TRUE(std::regex_match(lines.at(k), m, std::regex(R"(   ( {0,3}\d+) +(-?\d+\.\d{8}))")));
    EXPECT_EQ(std::stoi(m[1]), j);
    minima.push_back(std::stod(m[2]));
  }
  EXPECT_EQ(lines.at(k++), "");
  ASSERT_TRUE(std::regex_match(lines.at(k++), m,
                               std::regex(R"( \* Final Global Minimal Energy: +(-?\d+\.\d{8}))")));
  const double final = std::stod(m[1]);
  EXPECT_NEAR(final, -26.090439, 1e-6);
  EXPECT_NEAR(final, lowest, 1e-5);
  EXPECT_NEAR(minima.front(), final, 1e-5);
  EXPECT_EQ(lines.at(k++), " * The Global Minimum is saved as: [ water2-OPT.(cluster/xyz/gjf) ]");
  EXPECT_EQ(lines.at(k++), "");
  EXPECT_EQ(lines.at(k++), "===== (^ _ ^) =====");

  for (int j = 0; j < count; ++j) {
    const std::string base = dir.File("water2-LM/" + std::to_string(j));
    EXPECT_NEAR(FileEnergy(base + ".cluster", 2), minima[j], 1e-8);
    EXPECT_NEAR(FileEnergy(base + ".xyz", 1), minima[j], 1e-8);
    EXPECT_NEAR(FileEnergy(base + ".gjf", 2), minima[j], 1e-8);
    // The file keeps eight decimals of each coordinate: on a steep wall (a
    // start stalled among overlapping molecules) that rounding moves the
    // energy in proportion to its size.
    EXPECT_NEAR(Recomputed(dir.Path(), base + ".cluster"), minima[j],
                std::max(1e-5, 1e-6 * std::fabs(minima[j])));
    if (j > 0) {
      EXPECT_GT(minima[j] - minima[j - 1], 1e-5 - 1e-8);
    }
  }
  EXPECT_FALSE(test::FileExists(dir.File("water2-LM/" + std::to_string(count) + ".xyz")));
  EXPECT_NEAR(Recomputed(dir.Path(), dir.File("water2-OPT.cluster")), final, 1e-5);
  const std::string xyz = test::ReadFile(dir.File("water2-OPT.xyz"));
  EXPECT_EQ(Lines(xyz).size(), 10u);
  EXPECT_EQ(Lines(test::ReadFile(dir.File("water2-OPT.gjf"))).size(), 5u + 6u + 2u);
  // The running best structure stays in the working directory.
  int opt = 0;
  for (const auto& entry : fs::directory_iterator(dir.Path())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("melliflux", 0) == 0) {
      ++opt;
      EXPECT_NE(name.find("-OPT."), std::string::npos) << name;
    }
  }
  EXPECT_EQ(opt, 3);
}

TEST(RigidoptCli, SignalsEndTheRunWithTheErrorBlockAndKeepTheBestCluster) {
  TempDir dir;
  std::vector<std::string> input = kInputLines;
  input[2] = "1000000";
  WriteDimer(dir, input);
  RunOptions o = In(dir);
  auto sent = std::make_shared<bool>(false);
  o.onOutput = [sent](const std::string& out, pid_t pid) {
    if (!*sent && out.find("\n    2 ") != std::string::npos) {
      *sent = true;
      ::kill(pid, SIGINT);
    }
  };
  const auto r = RunProgram(MELLIFLUX_RIGIDOPT_BIN, {"in.txt"}, o);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitStatus, 1);
  const std::string out = Masked(r.out);
  const std::string block = ErrorBlock("Recieve signal: SIGINT: Interrupt (Value: 2).");
  ASSERT_GE(out.size(), block.size());
  EXPECT_EQ(out.substr(out.size() - block.size()), block);
  bool found = false;
  for (const auto& entry : fs::directory_iterator(dir.Path())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("melliflux", 0) == 0 && name.size() > 12 &&
        name.substr(name.size() - 12) == "-OPT.cluster") {
      found = true;
      EXPECT_LT(Recomputed(dir.Path(), entry.path().string()), -20.0);
    }
  }
  EXPECT_TRUE(found);
}

// Every rigidopt example runs as shipped, with a short search of either kind.
TEST(RigidoptCli, EveryExampleRunsWithAShortSearch) {
  int inputs = 0;
  for (const std::string example : {"tip4p-water", "nacl-water"}) {
    const std::string folder = std::string(MELLIFLUX_EXAMPLES_DIR) + "/" + example;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().extension() != ".inp") continue;
      ++inputs;
      const std::string name = entry.path().filename().string();
      for (const bool funnel : {false, true}) {
        SCOPED_TRACE(example + "/" + name + (funnel ? " --funnel" : ""));
        TempDir dir;
        for (const auto& file : fs::directory_iterator(folder)) {
          fs::copy(file.path(), dir.File(file.path().filename().string()));
        }
        std::vector<std::string> lines = Lines(test::ReadFile(dir.File(name)));
        ASSERT_EQ(lines.size(), 7u);
        lines[1] = "6";
        lines[2] = "2";
        dir.Write(name, Join(lines));
        std::vector<std::string> args = {name};
        if (funnel) args.insert(args.begin(), "--funnel");
        const auto r = RunProgram(MELLIFLUX_RIGIDOPT_BIN, args, In(dir));
        EXPECT_EQ(r.exitStatus, 0) << r.out;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(
            r.out, m, std::regex(R"(Final Global Minimal Energy: +(-?\d+\.\d{8}))")));
        EXPECT_LT(std::stod(m[1]), 0.0);
        const std::string base = dir.File(name.substr(0, name.size() - 4) + "-OPT");
        EXPECT_NEAR(Recomputed(dir.Path(), base + ".cluster"), std::stod(m[1]), 1e-5);
      }
    }
  }
  EXPECT_EQ(inputs, 8);
}

}  // namespace
}  // namespace melliflux

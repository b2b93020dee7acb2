// isomerscan run as a user runs it: the built binary in a fresh directory with
// a stand-in calculator, its exact standard output (volatile tokens masked),
// its files and its exit status.
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include "CliHarness.h"
#include "TestSupport.h"

namespace melliflux {
namespace {

using test::MaskVolatile;
using test::RunOptions;
using test::RunProgram;
using test::TempDir;

// One calculation at a time unless a test says otherwise: the row's number
// then shows while its calculation runs.
std::string StartReport(const std::string& args) {
  return test::ExpectedStartReport(MELLIFLUX_ISOMERSCAN_BIN, args, test::kExpectedCitation, "1");
}

std::string ErrorBlock(const std::string& message) { return test::ExpectedErrorBlock(message); }

const char* const kNormalEnd = test::kExpectedNormalEnd;

const std::string kRule(63, '=');

// The report up to and including the structure-generation heading.
std::string ReportHead(const std::string& result, const std::string& clusterRows) {
  return " -- Input/Output Parameters --\n"
         "Input file name:       in.txt\n"
         "Result file directory: " +
         result +
         "-LM\n"
         "\n"
         " -- Cluster Information --\n"
         "    Symbol          #\n" +
         clusterRows +
         "\n"
         " -- Structure Generation --\n";
}

// The rest of the report after the generator's line, with the table head.
std::string ReportTail(const std::vector<std::string>& commands, int calculations) {
  std::string text = "\n -- External Commands --\n";
  for (const auto& c : commands) text += c + "\n";
  text += "\n -- Isomer Optimization --\nWill perform at most " + std::to_string(calculations) +
          " calculations.\n" + kRule + "\n    #          Energy       Time   State\n" + kRule +
          "\n";
  return text;
}

const char* const kWaterRows =
    "         H          2\n"
    "         O          1\n"
    "       Sum          3\n";

// The stand-in calculator: "sh ./calc.sh $inp$ $out$ $xxx$". calls.txt counts
// the calls; line k of plan.txt says what call k leaves as the output file
// (ok when the plan has no such line). Every call keeps a copy of its input
// file and records its base name.
const char* const kCalculator = R"(#!/bin/sh
n=$(wc -l < calls.txt)
echo "$3" >> calls.txt
cp "$1" "input$n.xyz"
mode=$(sed -n "$((n + 1))p" plan.txt)
case "$mode" in
  error) echo "Error: Cannot read energy in file [ $3.log ]." > "$2" ;;
  failed) awk 'NR == 1 { print; print "failed" } NR > 2 { printf "%s %d 0 0\n", $1, NR - 3 }' "$1" > "$2" ;;
  count) echo "5" > "$2"; echo "-1.0" >> "$2" ;;
  badatom) printf '%s\n%s\n%s\n' 3 -1.0 "H 1 2" > "$2" ;;
  none) ;;
  *) awk -v e="-$((n + 1)).5" 'NR == 1 { print; print e } NR > 2 { printf "%s %d 0 0\n", $1, NR - 3 }' "$1" > "$2" ;;
esac
)";

// A table row as masked: the run time shows as <s>.
std::string Row(int i, const std::string& energy, const std::string& status) {
  char text[64];
  std::snprintf(text, sizeof text, "%5d %15s <s>   ", i, energy.c_str());
  return text + status + "\n";
}

const char* const kNotUpdated = "The structure is not updated due to the calculation error.";

const char* const kCommand = "sh ./calc.sh $inp$ $out$ $xxx$";

std::string WaterInput(const std::string& formula = "H 2 O 1", const std::string& type = "line",
                       const std::string& calculations = "3",
                       const std::string& commands = ">>>>\nsh ./calc.sh $inp$ $out$ $xxx$\n>>>>\n") {
  return "water   # result name\n" + formula + "\n" + type + "\n" + calculations + "\n" + commands;
}

// A directory holding the calculator, its plan and the input file.
void Prepare(const TempDir& dir, const std::string& input, const std::string& plan = "") {
  dir.Write("calc.sh", kCalculator);
  dir.Write("plan.txt", plan);
  dir.Write("calls.txt", "");
  dir.Write("in.txt", input);
}

RunOptions In(const TempDir& dir) {
  RunOptions o = test::InDir(dir.Path());
  o.env["OMP_NUM_THREADS"] = "1";
  return o;
}

// Standard output with the volatile tokens masked, the run time of each table
// row and the exchange-file base name (user, host and process id) included.
std::string Masked(const std::string& out) {
  static const std::regex time(R"(((?:^|\n) {0,4}\d+ +\S+) +\d+(   ))");
  static const std::regex base(R"(melliflux[^ \n]*-(\d+)\.(ooooout|xxxxxyz))");
  return std::regex_replace(std::regex_replace(MaskVolatile(out), time, "$1 <s>$2"), base,
                            "<base>-$1.$2");
}

using test::Lines;

// True when the atom lines of an XYZ or GJF text put the atoms on distinct sites of the line template.
bool OnLineSites(const std::vector<std::string>& atomLines) {
  std::set<std::string> sites = {"0.00000000      0.00000000      0.00000000",
                                 "0.00000000      0.00000000      1.70000000",
                                 "0.00000000      0.00000000      3.40000000"};
  for (const std::string& line : atomLines) {
    if (line.size() < 42 || sites.erase(line.substr(line.size() - 42)) != 1) return false;
  }
  return true;
}

TEST(IsomerscanCli, RunsEveryCalculationAndSavesEachStructure) {
  TempDir dir;
  Prepare(dir, WaterInput(), "ok\nerror\nfailed\n");
  const auto r = RunProgram(MELLIFLUX_ISOMERSCAN_BIN, {"in.txt"}, In(dir));
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Masked(r.out),
            StartReport("in.txt ") + ReportHead("water", kWaterRows) +
                "Initializing line structures...\n" + ReportTail({kCommand}, 3) +
                Row(0, "-1.50000000", "Succeed") + Row(1, "nan", kNotUpdated) +
                Row(2, "nan", "failed") +
                kRule + "\nAll the calculations are finished!\n\n" + kNormalEnd);

  // One GJF and one XYZ file per calculation, nothing else; no exchange file
  // left; the scan's checkpoint beside them.
  std::set<std::string> saved;
  for (const auto& e : std::filesystem::directory_iterator(dir.File("water-LM"))) {
    saved.insert(e.path().filename().string());
  }
  EXPECT_EQ(saved, (std::set<std::string>{"0.gjf", "0.xyz", "1.gjf", "1.xyz", "2.gjf", "2.xyz"}));
  EXPECT_EQ(dir.Entries(), (std::set<std::string>{"calc.sh", "calls.txt", "in.txt", "input0.xyz",
                                                  "input1.xyz", "input2.xyz", "plan.txt",
                                                  "water-LM", "water.checkpoint",
                                                  "water-isomers.txt", "water-isomers.xyz"}));
  // The isomer table of the scan: the relaxed H-H-O line is an OH radical
  // and a hydrogen atom (1 A apart, no H-H bond); the failed rows are listed.
  EXPECT_EQ(test::ReadFile(dir.File("water-isomers.txt")),
            "Isomers of [ water ]: 3 structures, 0 isomers with 0 conformers and 0 duplicates, "
            "1 structure in fragments (1 set), 2 failed.\n"
            "Energies in hartree (1 hartree = 2625.499639 kJ/mol, CODATA 2018). Bonds: distance "
            "<= 1.3 x the sum of the covalent radii (Cordero et al. 2008).\n"
            "Duplicates: within 0.125 A RMSD and 0.1 kJ/mol of a lower conformer.\n"
            "\n"
            "Rank           Energy      dE(hartree)   dE(kJ/mol)  Formula Conformers  Found  "
            "Structures\n"
            "\n"
            "Fragments           Energy      dE(hartree)   dE(kJ/mol)  Found  Structures\n"
            "HO + H         -1.50000000       0.00000000        0.000      1  0\n"
            "\n"
            "Failed: 1 2\n");
  EXPECT_EQ(test::ReadFile(dir.File("water-isomers.xyz")), "");
  const char* const relaxed =
      "  H      0.00000000      0.00000000      0.00000000\n"
      "  H      1.00000000      0.00000000      0.00000000\n"
      "  O      2.00000000      0.00000000      0.00000000\n";
  EXPECT_EQ(test::ReadFile(dir.File("water-LM/0.xyz")),
            std::string("3\nEnergy =     -1.50000000 au\n") + relaxed);
  EXPECT_EQ(test::ReadFile(dir.File("water-LM/0.gjf")),
            std::string("#B3LYP/6-31+G(d) OPT FREQ\n\n3, Energy =     -1.50000000 au\n\n0 1\n") +
                relaxed + "\n");
  EXPECT_EQ(test::ReadFile(dir.File("water-LM/2.xyz")),
            std::string("3\nEnergy =             nan au\n") + relaxed);
  // The failed calculation keeps its starting structure: the line template's sites.
  const std::vector<std::string> notUpdated = Lines(test::ReadFile(dir.File("water-LM/1.xyz")));
  ASSERT_EQ(notUpdated.size(), 5u);
  EXPECT_EQ(notUpdated[1], "Energy =             nan au");
  EXPECT_TRUE(OnLineSites(std::vector<std::string>(notUpdated.begin() + 2, notUpdated.end())));
  const std::string gjfHead = "#B3LYP/6-31+G(d) OPT FREQ\n\n3, Energy =             nan au\n\n0 1\n";
  EXPECT_EQ(test::ReadFile(dir.File("water-LM/1.gjf")).substr(0, gjfHead.size()), gjfHead);

  // The exchange input: count, "Melliflux", the formula in symbol order on the sites.
  for (int i = 0; i < 3; ++i) {
    const std::vector<std::string> in = Lines(test::ReadFile(dir.File("input" + std::to_string(i) + ".xyz")));
    ASSERT_EQ(in.size(), 5u);
    EXPECT_EQ(in[0], "3");
    EXPECT_EQ(in[1], "Melliflux");
    EXPECT_EQ(in[2].substr(0, 4), "  H ");
    EXPECT_EQ(in[3].substr(0, 4), "  H ");
    EXPECT_EQ(in[4].substr(0, 4), "  O ");
    EXPECT_TRUE(OnLineSites(std::vector<std::string>(in.begin() + 2, in.end())));
  }
  // Base names: "melliflux", user, host (characters a shell would interpret
  // become '_'), process id, "-", calculation number.
  const passwd* pw = ::getpwuid(::geteuid());
  char host[2048] = {};
  ::gethostname(host, sizeof host - 1);
  std::string names = std::string(pw ? pw->pw_name : "") + host;
  for (char& c : names) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && std::string("+,-./:@_").find(c) == std::string::npos) c = '_';
  }
  const std::vector<std::string> bases = Lines(test::ReadFile(dir.File("calls.txt")));
  ASSERT_EQ(bases.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(bases[i].substr(0, 9 + names.size()), "melliflux" + names);
    EXPECT_TRUE(std::regex_match(bases[i].substr(9 + names.size()), std::regex("[0-9]+-" + std::to_string(i))))
        << bases[i];
  }
}

TEST(IsomerscanCli, ReportShowsTheMergedFormulaAndTheCleanedCommands) {
  TempDir dir;
  Prepare(dir, WaterInput("H 2 O 1 H 1  # water and one more H", "plane 2 2", "1",
                          "  >>>>  # commands\n"
                          "sh ./calc.sh $inp$ $out$ $xxx$   # relax\n"
                          "\n"
                          "   # only a comment\n"
                          "\techo done > /dev/null\n"
                          ">>>>\n"
                          "ignored after the block\n"));
  const auto r = RunProgram(MELLIFLUX_ISOMERSCAN_BIN, {"in.txt", "extra"}, In(dir));
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  EXPECT_EQ(Masked(r.out),
            StartReport("in.txt extra ") +
                ReportHead("water",
                           "         H          3\n"
                           "         O          1\n"
                           "       Sum          4\n") +
                "Initializing plane 2x2 structures...\n" +
                ReportTail({kCommand, "", "", "echo done > /dev/null"}, 1) +
                Row(0, "-1.50000000", "Succeed") + kRule +
                "\nAll the calculations are finished!\n\n" + kNormalEnd);
}

struct Failure {
  std::string name;
  std::string input;
  std::string plan;
  std::string expected;  // standard output after the start report
};

TEST(IsomerscanCli, EveryFailureEndsWithItsMessageAndStatusOne) {
  const std::string head = ReportHead("water", kWaterRows);
  const std::string tail = ReportTail({kCommand}, 3);
  const std::string c2h6o =
      "         C          2\n"
      "         H          6\n"
      "         O          1\n"
      "       Sum          9\n";
  const std::vector<Failure> cases = {
      {"result name with a blank", "my run # name\nH 2 O 1\nline\n3\n>>>>\n>>>>\n", "",
       ErrorBlock("Error input in [ in.txt ] near \n    my run # name \nCannot read the result "
                  "file name.")},
      {"empty result name", "\nH 2 O 1\nline\n3\n>>>>\n>>>>\n", "",
       ErrorBlock("Error input in [ in.txt ] near \n     \nCannot read the result file name.")},
      {"odd formula", WaterInput("C 2 H"), "",
       ErrorBlock("Error format in [ in.txt ] near \n    C 2 H \nIt should be like \"C 2 H 6 O 1 \"")},
      {"zero count", WaterInput("C 0"), "",
       ErrorBlock("Error input in [ in.txt ] near \n    C 0 \nA positive integer is required.")},
      {"word count", WaterInput("C two  # comment"), "",
       ErrorBlock("Error input in [ in.txt ] near \n    C two \nA positive integer is required.")},
      {"count beyond 32 bits", WaterInput("C 4294967298"), "",
       ErrorBlock("Error input in [ in.txt ] near \n    C 4294967298 \nA positive integer is required.")},
      {"absurd atom total", WaterInput("C 2000000000 H 2000000000"), "",
       ErrorBlock("Error input in [ in.txt ] near \n    C 2000000000 H 2000000000 \nThe formula "
                  "should hold at most 100000 atoms.")},
      {"zero calculations", WaterInput("H 2 O 1", "line", "0"), "",
       ErrorBlock("Error input in [ in.txt ] near \n    0 \nA positive number is required.")},
      {"calculations not a number", WaterInput("H 2 O 1", "line", " 1e3 # many"), "",
       ErrorBlock("Error input in [ in.txt ] near \n     1e3 # many \nA positive number is required.")},
      {"no opening marker", WaterInput("H 2 O 1", "line", "3", "sh ./calc.sh\n>>>>\n"), "",
       ErrorBlock("Commands should start by \">>>>\".")},
      {"short file", "water\nH 2 O 1\nline\n3\n", "", ErrorBlock("Commands should start by \">>>>\".")},
      {"no closing marker", WaterInput("H 2 O 1", "line", "3", ">>>>\nsh ./calc.sh\n>> >>\n"), "",
       ErrorBlock("Commands should terminate by \">>>>\".")},
      {"unknown structure type", WaterInput("H 2 O 1", "Line"), "",
       head + ErrorBlock("Cannot understand the structure type \"Line\".")},
      {"plane too small", WaterInput("C 2 H 6 O 1", "plane 3 2"), "",
       ReportHead("water", c2h6o) + "Initializing plane 3x2 structures...\n" +
           ErrorBlock("The product of dimensions of the plane (3*2=6) should be greater or equal "
                      "to the number of atoms (9).")},
      {"plane with no rows", WaterInput("H 2 O 1", "plane 0 5"), "",
       head + "Initializing plane 0x5 structures...\n" +
           ErrorBlock("The dimensions of the plane (0, 5) should be positive.")},
      {"cube too small", WaterInput("C 2 H 6 O 1", "cube 2 2 2"), "",
       ReportHead("water", c2h6o) + "Initializing cube 2x2x2 structures...\n" +
           ErrorBlock("The product of dimensions of the cube (2*2*2=8) should be greater or "
                      "equal to the number of atoms (9).")},
      {"cube with a negative side", WaterInput("H 2 O 1", "cube 2 -2 2"), "",
       head + "Initializing cube 2x-2x2 structures...\n" +
           ErrorBlock("The dimensions of the cube (2, -2, 2) should be positive.")},
      {"incremental builds no sites", WaterInput("C 2 H 6 O 1", "incremental seeds.xyz"), "",
       ReportHead("water", c2h6o) + "Initializing incremental structures from [ seeds.xyz ]...\n" +
           tail + ErrorBlock("The number of atoms (9) is larger than that of the coordinates (0) here.")},
      {"empty formula", WaterInput(""), "",
       ReportHead("water", "       Sum          0\n") + "Initializing line structures...\n" + tail +
           ErrorBlock("Incorrect dimension of X (0): A positive number is required.")},
      {"no commands", WaterInput("H 2 O 1", "line", "3", ">>>>\n>>>>\n"), "",
       head + "Initializing line structures...\n" + ReportTail({}, 3) + "    0 " +
           ErrorBlock("Fail to open file [ <base>-0.ooooout ] to load results.")},
      {"calculator leaves no output", WaterInput(), "ok\nnone\n",
       head + "Initializing line structures...\n" + tail +
           Row(0, "-1.50000000", "Succeed") + "    1 " +
           ErrorBlock("Fail to open file [ <base>-1.ooooout ] to load results.")},
      {"wrong atom count", WaterInput(), "count\n",
       head + "Initializing line structures...\n" + tail + "    0 " +
           ErrorBlock("The number of atoms (5) in file [ <base>-0.ooooout ] generated by external "
                      "program is inconsistent with this cluster (3).")},
      {"malformed atom line", WaterInput(), "badatom\n",
       head + "Initializing line structures...\n" + tail + "    0 " +
           ErrorBlock("Incorrect XYZ file [ <base>-0.ooooout ] format generated by external "
                      "program near: \" H 1 2 \".")},
      {"commands leave a directory as the output file",
       WaterInput("H 2 O 1", "line", "3", ">>>>\nmkdir $out$\n>>>>\n"), "",
       head + "Initializing line structures...\n" + ReportTail({"mkdir $out$"}, 3) + "    0 " +
           ErrorBlock("Fail to open file [ <base>-0.ooooout ] to load results.")},
      // The first calculation puts a directory where the second one writes its input.
      {"input file cannot be written",
       WaterInput("H 2 O 1", "line", "3",
                  ">>>>\nsh ./calc.sh $inp$ $out$ $xxx$\nb=$xxx$; mkdir ${b%-0}-1.xxxxxyz.part\n>>>>\n"),
       "", head + "Initializing line structures...\n" +
               ReportTail({kCommand, "b=$xxx$; mkdir ${b%-0}-1.xxxxxyz.part"}, 3) +
               Row(0, "-1.50000000", "Succeed") + "    1 " +
               ErrorBlock("Fail to write XYZ file [ <base>-1.xxxxxyz ] for external program calculation.")},
      {"GJF file cannot be written", WaterInput("H 2 O 1", "line", "3",
                                                ">>>>\nsh ./calc.sh $inp$ $out$ $xxx$\nmkdir -p water-LM/0.gjf\n>>>>\n"),
       "", head + "Initializing line structures...\n" +
               ReportTail({kCommand, "mkdir -p water-LM/0.gjf"}, 3) + "    0 " +
               ErrorBlock("Fail to write GJF file [ water-LM/0.gjf ]")},
      {"XYZ file cannot be written", WaterInput("H 2 O 1", "line", "3",
                                                ">>>>\nsh ./calc.sh $inp$ $out$ $xxx$\nmkdir -p water-LM/0.xyz\n>>>>\n"),
       "", head + "Initializing line structures...\n" +
               ReportTail({kCommand, "mkdir -p water-LM/0.xyz"}, 3) + "    0 " +
               ErrorBlock("Fail to write XYZ file [ water-LM/0.xyz ]")},
  };
  for (const Failure& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Prepare(dir, c.input, c.plan);
    const auto r = RunProgram(MELLIFLUX_ISOMERSCAN_BIN, {"in.txt"}, In(dir));
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(Masked(r.out), StartReport("in.txt ") + c.expected);
    // No empty "-LM" directory blocks the rerun, and of the exchange files
    // only the output file that a message names stays.
    if (test::FileExists(dir.File("water-LM"))) {
      EXPECT_FALSE(std::filesystem::is_empty(dir.File("water-LM")));
    }
    for (const std::string& entry : dir.Entries()) {
      if (!std::filesystem::is_regular_file(dir.File(entry))) continue;
      EXPECT_FALSE(std::regex_search(entry, std::regex(R"(\.(xxxxxyz|part)$)"))) << entry;
    }
  }
}

TEST(IsomerscanCli, FailuresBeforeTheInputIsRead) {
  TempDir dir;
  auto r = RunProgram(MELLIFLUX_ISOMERSCAN_BIN, {}, In(dir));
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(Masked(r.out), StartReport("") + ErrorBlock("Need one input file name."));

  r = RunProgram(MELLIFLUX_ISOMERSCAN_BIN, {"nope.txt"}, In(dir));
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(Masked(r.out), StartReport("nope.txt ") + ErrorBlock("Cannot open input file [ nope.txt ]."));
  EXPECT_EQ(r.err, "");

  // A directory in place of the input file cannot be read either.
  ASSERT_EQ(::mkdir(dir.File("folder").c_str(), 0775), 0);
  r = RunProgram(MELLIFLUX_ISOMERSCAN_BIN, {"folder"}, In(dir));
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(Masked(r.out), StartReport("folder ") + ErrorBlock("Cannot open input file [ folder ]."));
  EXPECT_EQ(r.err, "");
}

TEST(IsomerscanCli, ASecondRunWithTheSameResultNameStops) {
  TempDir dir;
  Prepare(dir, WaterInput("H 2 O 1", "line", "1"));
  auto r = RunProgram(MELLIFLUX_ISOMERSCAN_BIN, {"in.txt"}, In(dir));
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  const std::string saved = test::ReadFile(dir.File("water-LM/0.xyz"));
  r = RunProgram(MELLIFLUX_ISOMERSCAN_BIN, {"in.txt"}, In(dir));
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(Masked(r.out),
            StartReport("in.txt ") +
                ErrorBlock("Cannot create the directory [ water-LM ] to store the local minima. If "
                           "this directory already exists, please delete it."));
  EXPECT_EQ(test::ReadFile(dir.File("water-LM/0.xyz")), saved);
}

TEST(IsomerscanCli, AScanWhoseCheckpointCannotBeWrittenSaysAtTheEndThatItIsStale) {
  // A full disk: the file size limit lets the structures through, not the
  // checkpoint of some 400 kB. The scan goes on and ends normally.
  TempDir dir;
  Prepare(dir, WaterInput("H 2 O 1", "line", "2"));
  RunOptions o = In(dir);
  o.fileSizeLimit = 64 * 1024;
  const auto r = RunProgram(MELLIFLUX_ISOMERSCAN_BIN, {"in.txt"}, o);
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  // The first write comes before the first calculation.
  EXPECT_NE(Masked(r.out).find(
                "Will perform at most 2 calculations.\n"
                " ! ! ! WARNING: Cannot write the checkpoint file [ water.checkpoint ]; the run "
                "goes on without it.\n" +
                kRule + "\n    #          Energy       Time   State\n" + kRule + "\n" +
                Row(0, "-1.50000000", "Succeed") + Row(1, "-2.50000000", "Succeed") + kRule +
                "\nAll the calculations are finished!\n"
                " ! ! ! WARNING: The checkpoint file [ water.checkpoint ] is stale: it holds "
                "nothing of this run, which ended after 2 calculations (every write of it "
                "failed).\n\n" +
                kNormalEnd),
            std::string::npos)
      << Masked(r.out);
  EXPECT_TRUE(test::FileExists(dir.File("water-LM/1.xyz")));
  EXPECT_FALSE(test::FileExists(dir.File("water.checkpoint")));
  EXPECT_FALSE(test::FileExists(dir.File("water.checkpoint.part")));
}

using test::EndsSoon;

// Every signal that would end the program: a handled one ends the run with
// its error block, ends the command (the shell and its child) and removes
// the calculation's exchange files; SIGKILL, which nothing handles, still
// leaves no command running. Nothing stays behind in the directory.
TEST(IsomerscanCli, ASignalDuringACalculationEndsTheRunAndItsCommands) {
  const std::vector<std::pair<int, std::string>> signals = {
      {SIGINT, "SIGINT: Interrupt"},
      {SIGTERM, "SIGTERM: Software termination from kill"},
      {SIGHUP, "SIGHUP: Hangup"},
      {SIGQUIT, "SIGQUIT: Quit"},
      {SIGTRAP, "SIGTRAP: Trace trap"},
      {SIGBUS, "SIGBUS: Bus error"},
      {SIGSYS, "SIGSYS: Bad system call"},
      {SIGPIPE, "SIGPIPE: Broken pipe"},
      {SIGALRM, "SIGALRM: Alarm clock"},
      {SIGUSR1, "SIGUSR1: User defined signal 1"},
      {SIGUSR2, "SIGUSR2: User defined signal 2"},
      {SIGXCPU, "SIGXCPU: CPU time limit exceeded"},
      {SIGXFSZ, "SIGXFSZ: File size limit exceeded"},
      {SIGVTALRM, "SIGVTALRM: Virtual timer expired"},
      {SIGPROF, "SIGPROF: Profiling timer expired"},
      {SIGIO, "SIGIO: I/O possible"},
      {SIGPWR, "SIGPWR: Power failure"},
      {SIGSTKFLT, "SIGSTKFLT: Stack fault"},
      {SIGRTMIN + 3, "SIGRT: Real-time signal"},
      {SIGKILL, ""}};
  for (const auto& [sig, text] : signals) {
    SCOPED_TRACE(sig);
    TempDir dir;
    // The second calculation's command announces itself and waits: as a
    // shell waiting for a child of its own (SIGQUIT and SIGKILL), otherwise
    // as the waiting program itself (a zombie child of a shell that has gone
    // may take the system's init a while to reap).
    const std::string wait = sig == SIGQUIT || sig == SIGKILL
                                 ? "sleep 60 & echo $! > cmd.pid; echo waiting; wait"
                                 : "echo $$ > cmd.pid; echo waiting; exec sleep 60";
    Prepare(dir, WaterInput("H 2 O 1", "line", "3",
                            ">>>>\nsh ./calc.sh $inp$ $out$ $xxx$\n"
                            "if [ -e started ]; then echo $$ > sh.pid; " + wait +
                                "; fi; touch started\n"
                                ">>>>\n"));
    RunOptions o = In(dir);
    o.timeoutSeconds = 30;
    auto sent = std::make_shared<bool>(false);
    o.onOutput = [sent, sig = sig](const std::string& out, pid_t pid) {
      if (!*sent && out.find("waiting\n") != std::string::npos) {
        *sent = true;
        ::kill(pid, sig);
      }
    };
    const auto r = RunProgram(MELLIFLUX_ISOMERSCAN_BIN, {"in.txt"}, o);
    EXPECT_FALSE(r.timedOut);
    const std::string out = Masked(r.out);
    const std::string end =
        Row(0, "-1.50000000", "Succeed") + "    1 waiting\n" +
        (sig == SIGKILL ? ""
                        : ErrorBlock("Recieve signal: " + text + " (Value: " + std::to_string(sig) +
                                     ")."));
    ASSERT_GE(out.size(), end.size());
    EXPECT_EQ(out.substr(out.size() - end.size()), end);
    EXPECT_EQ(r.exitStatus, sig == SIGKILL ? -1 : 1);
    EXPECT_TRUE(test::FileExists(dir.File("water-LM/0.xyz")));
    EXPECT_FALSE(test::FileExists(dir.File("water-LM/1.xyz")));
    for (const char* file : {"cmd.pid", "sh.pid"}) {
      const std::string pid = test::ReadFile(dir.File(file));
      ASSERT_FALSE(pid.empty());
      EXPECT_TRUE(EndsSoon(std::stol(pid))) << file << ": the command outlived the run";
    }
    EXPECT_TRUE(test::NoProcessLeftIn(dir.Path()));
    if (sig == SIGKILL) continue;
    // The exchange files of the calculation cut short go with the run.
    for (const std::string& entry : dir.Entries()) {
      EXPECT_FALSE(std::regex_search(entry, std::regex(R"(\.(xxxxxyz|ooooout|part)$)"))) << entry;
    }
  }
}

TEST(IsomerscanCli, ACalculationPastItsTimeLimitIsAFailedRowAndTheScanGoesOn) {
  // The second calculation ignores SIGTERM, so it ends only by SIGKILL.
  TempDir dir;
  Prepare(dir, WaterInput("H 2 O 1", "line", "3",
                          ">>>>\nsh ./calc.sh $inp$ $out$ $xxx$\n"
                          "if [ -e started ] && mkdir slept; then trap '' TERM; sleep 30 & "
                          "echo $! > sleeper; wait; fi; touch started\n"
                          ">>>>\n"));
  RunOptions o = In(dir);
  o.timeoutSeconds = 60;
  const auto start = std::chrono::steady_clock::now();
  const auto r = RunProgram(MELLIFLUX_ISOMERSCAN_BIN, {"--calc-timeout", "0.5", "in.txt"}, o);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.exitStatus, 0);
  const std::string out = Masked(r.out);
  const std::string table =
      Row(0, "-1.50000000", "Succeed") +
      Row(1, "nan",
          "The structure is not updated: the calculation was stopped at its time limit.") +
      Row(2, "-3.50000000", "Succeed") + kRule +
      "\nAll the calculations are finished!\n"
      "Calculations stopped at the time limit of 0.5 s: 1\n\n" +
      kNormalEnd;
  ASSERT_GE(out.size(), table.size());
  EXPECT_EQ(out.substr(out.size() - table.size()), table) << out;
  EXPECT_GE(seconds, 5.0);  // SIGTERM was not enough: SIGKILL 5 s later
  const std::string sleeper = test::ReadFile(dir.File("sleeper"));
  ASSERT_FALSE(sleeper.empty());
  EXPECT_TRUE(EndsSoon(std::stol(sleeper)));
}

// A stand-in calculator for longer scans: the energy follows from the
// structure, and every calculation keeps its input as input<index>.xyz.
const char* const kStructureCalculator = R"(#!/bin/sh
i=${3##*-}
cp "$1" "input$i.xyz"
awk 'NR == 1 { print; next } NR == 2 { next } { e -= ($2 + 2 * $3 + 3 * $4) ^ 2; a[NR] = $0 }
     END { printf "%.6f\n", e / 100; for (k = 3; k <= NR; ++k) print a[k] }' "$1" > "$2"
)";

TEST(IsomerscanCli, AContinuedScanMakesTheStructuresOfTheUninterruptedOne) {
  // Fourteen calculations: past the tenth the starting structures are
  // splices of the best, so the calculations taken back must feed them.
  const std::string input = "c2h6o\nC 2 H 6 O 1\nsphere\n14\n>>>>\nsh ./calc.sh $inp$ $out$ $xxx$\n>>>>\n";
  TempDir whole, parts;
  for (const TempDir* d : {&whole, &parts}) {
    d->Write("calc.sh", kStructureCalculator);
    d->Write("in.txt", input);
  }
  const auto a = RunProgram(MELLIFLUX_ISOMERSCAN_BIN, {"--seed", "77", "in.txt"}, In(whole));
  ASSERT_EQ(a.exitStatus, 0) << a.out;

  // Stopped after calculation 5, continued and stopped after calculation 9,
  // then continued from the older checkpoint: the scan takes back the
  // calculations saved after it and draws their numbers once more.
  const auto stopAfter = [this_dir = &parts](const std::string& row, bool resume) {
    RunOptions o = In(*this_dir);
    auto sent = std::make_shared<bool>(false);
    o.onOutput = [sent, row](const std::string& out, pid_t pid) {
      if (!*sent && out.find("\n" + row + " ") != std::string::npos) {
        ::kill(pid, SIGTERM);
        *sent = true;
      }
    };
    return RunProgram(MELLIFLUX_ISOMERSCAN_BIN,
                      resume ? std::vector<std::string>{"--continue", "in.txt"}
                             : std::vector<std::string>{"--seed", "77", "in.txt"},
                      o);
  };
  ASSERT_EQ(stopAfter("    5", false).exitStatus, 1);
  const std::string older = test::ReadFile(parts.File("c2h6o.checkpoint"));
  ASSERT_EQ(stopAfter("    9", true).exitStatus, 1);
  parts.Write("c2h6o.checkpoint", older);
  const auto c = RunProgram(MELLIFLUX_ISOMERSCAN_BIN, {"--continue", "in.txt"}, In(parts));
  ASSERT_EQ(c.exitStatus, 0) << c.out;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(c.out, m, std::regex(R"(Continued from \[ c2h6o\.checkpoint \]: (\d+) calculations taken back from \[ c2h6o-LM \]\.\n)")))
      << c.out;
  const int taken = std::stoi(m[1]);
  EXPECT_GE(taken, 9);
  // The rows from there on, and every calculation's start, are those of the
  // uninterrupted scan.
  const std::string tail = Masked(a.out).substr(Masked(a.out).find(Row(taken, "", "").substr(0, 6)));
  EXPECT_NE(Masked(c.out).find(tail), std::string::npos) << c.out;
  for (int i = 0; i < 14; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(test::ReadFile(parts.File("input" + std::to_string(i) + ".xyz")),
              test::ReadFile(whole.File("input" + std::to_string(i) + ".xyz")));
    EXPECT_EQ(test::ReadFile(parts.File("c2h6o-LM/" + std::to_string(i) + ".xyz")),
              test::ReadFile(whole.File("c2h6o-LM/" + std::to_string(i) + ".xyz")));
  }

  // The continued scan sorts every calculation, those taken back too.
  EXPECT_EQ(test::ReadFile(parts.File("c2h6o-isomers.txt")),
            test::ReadFile(whole.File("c2h6o-isomers.txt")));
  EXPECT_NE(test::ReadFile(parts.File("c2h6o-isomers.txt")).find(": 14 structures,"),
            std::string::npos);

  // A scan of another formula does not continue from it, whether or not it
  // asks for more calculations than the finished scan made.
  for (const char* calculations : {"20", "14"}) {
    SCOPED_TRACE(calculations);
    parts.Write("in.txt", "c2h6o\nC 2 H 4 O 2\nsphere\n" + std::string(calculations) +
                              "\n>>>>\nsh ./calc.sh $inp$ $out$ $xxx$\n>>>>\n");
    const auto d = RunProgram(MELLIFLUX_ISOMERSCAN_BIN, {"--continue", "in.txt"}, In(parts));
    EXPECT_EQ(d.exitStatus, 1);
    EXPECT_NE(d.out.find("Error occurs: The checkpoint file [ c2h6o.checkpoint ] does not fit "
                         "this run: it holds the formula C2H6O1, the input file [ in.txt ] "
                         "C2H4O2.\n"),
              std::string::npos)
        << d.out;
  }
}

// A scan stopped in its first calculation, by a signal or outright, goes on
// from its checkpoint, which it wrote before that calculation began; the
// directory of a scan that saved nothing yet goes with the error exit and
// is made again.
TEST(IsomerscanCli, AScanStoppedInItsFirstCalculationContinues) {
  const std::string input =
      "c2h6o\nC 2 H 6 O 1\ncube 2 2 3\n5\n>>>>\nprintf 'calcul%s\\n' ating\n"
      "sh ./calc.sh $inp$ $out$ $xxx$\n>>>>\n";
  TempDir whole;
  whole.Write("calc.sh", kStructureCalculator);
  whole.Write("in.txt", input);
  const auto a = RunProgram(MELLIFLUX_ISOMERSCAN_BIN, {"--seed", "41", "in.txt"}, In(whole));
  ASSERT_EQ(a.exitStatus, 0) << a.out;
  // The command's own line splits each row, so the whole-second time column
  // stands at the start of the next line, where Masked does not look.
  const auto masked = [](const std::string& out) {
    static const std::regex time(R"((\n +\S+) +\d+(   Succeed))");
    return std::regex_replace(Masked(out), time, "$1 <s>$2");
  };
  const std::string rows = masked(a.out).substr(masked(a.out).find(Row(0, "", "").substr(0, 6)));
  for (const int sig : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(sig);
    TempDir parts;
    parts.Write("calc.sh", kStructureCalculator);
    parts.Write("in.txt", input);
    RunOptions o = In(parts);
    auto sent = std::make_shared<bool>(false);
    o.onOutput = [sent, sig](const std::string& out, pid_t pid) {
      if (!*sent && out.find("calculating\n") != std::string::npos) {
        ::kill(pid, sig);
        *sent = true;
      }
    };
    const auto b = RunProgram(MELLIFLUX_ISOMERSCAN_BIN, {"--seed", "41", "in.txt"}, o);
    EXPECT_EQ(b.exitStatus, sig == SIGKILL ? -1 : 1);
    ASSERT_TRUE(test::FileExists(parts.File("c2h6o.checkpoint")));
    EXPECT_FALSE(test::FileExists(parts.File("c2h6o-LM/0.xyz")));
    const auto c = RunProgram(MELLIFLUX_ISOMERSCAN_BIN, {"--continue", "in.txt"}, In(parts));
    ASSERT_EQ(c.exitStatus, 0) << c.out;
    EXPECT_NE(c.out.find("Continued from [ c2h6o.checkpoint ]: 0 calculations taken back from "
                         "[ c2h6o-LM ].\n"),
              std::string::npos)
        << c.out;
    EXPECT_NE(masked(c.out).find(rows), std::string::npos) << c.out;
    for (int i = 0; i < 5; ++i) {
      const std::string saved = "c2h6o-LM/" + std::to_string(i) + ".xyz";
      EXPECT_EQ(test::ReadFile(parts.File(saved)), test::ReadFile(whole.File(saved))) << saved;
    }
  }
}

TEST(IsomerscanCli, AnEmptyDirectoryWithoutACheckpointDoesNotBlockTheScan) {
  // What a scan killed before its first checkpoint would leave: an empty
  // directory, nothing in it to lose.
  TempDir dir;
  Prepare(dir, WaterInput("H 2 O 1", "line", "1"));
  ASSERT_EQ(::mkdir(dir.File("water-LM").c_str(), 0775), 0);
  auto r = RunProgram(MELLIFLUX_ISOMERSCAN_BIN, {"in.txt"}, In(dir));
  EXPECT_EQ(r.exitStatus, 0) << r.out;
  EXPECT_TRUE(test::FileExists(dir.File("water-LM/0.xyz")));
  // Beside its checkpoint the same empty directory belongs to a scan to continue.
  std::filesystem::remove_all(dir.File("water-LM"));
  ASSERT_EQ(::mkdir(dir.File("water-LM").c_str(), 0775), 0);
  r = RunProgram(MELLIFLUX_ISOMERSCAN_BIN, {"in.txt"}, In(dir));
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(r.out.find("Error occurs: Cannot create the directory [ water-LM ] to store the local "
                       "minima. If this directory already exists, please delete it.\n"),
            std::string::npos)
      << r.out;
}

TEST(IsomerscanCli, ASavedEnergyTheScanCannotHaveWrittenIsNotTakenBack) {
  // A saved structure's energy line as the scan writes it, edited: a value
  // or a form that no scan saves.
  for (const char* line : {"Energy = -1e300 au", "Energy = -1.5 au", "Energy =   -1.0e+02 au",
                           "Energy =             inf au"}) {
    SCOPED_TRACE(line);
    TempDir dir;
    dir.Write("calc.sh", kStructureCalculator);
    dir.Write("in.txt", "c2h6o\nC 2 H 6 O 1\nsphere\n2\n>>>>\nsh ./calc.sh $inp$ $out$ $xxx$\n>>>>\n");
    ASSERT_EQ(RunProgram(MELLIFLUX_ISOMERSCAN_BIN, {"in.txt"}, In(dir)).exitStatus, 0);
    std::vector<std::string> lines = Lines(test::ReadFile(dir.File("c2h6o-LM/0.xyz")));
    lines[1] = line;
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    dir.Write("c2h6o-LM/0.xyz", text);
    dir.Write("in.txt", "c2h6o\nC 2 H 6 O 1\nsphere\n3\n>>>>\nsh ./calc.sh $inp$ $out$ $xxx$\n>>>>\n");
    const auto r = RunProgram(MELLIFLUX_ISOMERSCAN_BIN, {"--continue", "in.txt"}, In(dir));
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_NE(r.out.find("Error occurs: The saved calculation [ c2h6o-LM/0.xyz ] is no structure "
                         "of this scan: it cannot be taken back.\n"),
              std::string::npos)
        << r.out;
  }
}

// A stand-in calculator for scans with calculations in flight: calculation
// i sleeps a short while of its own, notes how many calculations were
// running when it started, and gives the energy -(i + 1).25 with every atom
// moved off its template site by 0.1 along x (so that a splice of relaxed
// structures shows in its starting structure). With MEET set, calculations
// 0 and 1 first wait until both run (10 s at most), so that two in flight
// do not hang on how the machine schedules them.
const char* const kSlowCalculator = R"sh(#!/bin/sh
i=${3##*-}
cp "$1" "input$i.xyz"
mkdir -p running && touch "running/$i"
if [ -n "$MEET" ] && [ "$i" -lt 2 ]; then
  k=0
  while [ "$(ls running | wc -l)" -lt 2 ] && [ $k -lt 200 ]; do sleep 0.05; k=$((k + 1)); done
fi
ls running | wc -l >> concurrency
sleep "$(awk -v i="$i" 'BEGIN { srand(i + 1); printf "%.2f", 0.05 + 0.25 * rand() }')"
awk -v e="-$((i + 1)).25" 'NR == 1 { print; print e; next } NR > 2 { printf "%s %.8f %s %s\n", $1, $2 + 0.1, $3, $4 }' "$1" > "$2"
rm "running/$i"
)sh";

TEST(IsomerscanCli, CalculationsInFlightComeBackInCalculationOrder) {
  const int calculations = 12;
  TempDir dir;
  dir.Write("calc.sh", kSlowCalculator);
  dir.Write("in.txt", WaterInput("H 2 O 1", "line", std::to_string(calculations),
                                 ">>>>\nsh ./calc.sh $inp$ $out$ $xxx$\n>>>>\n"));
  RunOptions o = In(dir);
  o.env["OMP_NUM_THREADS"] = "2";
  o.env["MEET"] = "1";
  const auto start = std::chrono::steady_clock::now();
  const auto r = RunProgram(MELLIFLUX_ISOMERSCAN_BIN, {"in.txt"}, o);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  // Every row in order, each with its own calculation's energy; each file too.
  std::string rows;
  for (int i = 0; i < calculations; ++i) {
    rows += Row(i, "-" + std::to_string(i + 1) + ".25000000", "Succeed");
    const std::vector<std::string> saved = Lines(test::ReadFile(dir.File("water-LM/" + std::to_string(i) + ".xyz")));
    ASSERT_GE(saved.size(), 2u);
    EXPECT_EQ(saved[1], "Energy = " + std::string(i + 1 < 10 ? "    " : "   ") + "-" +
                            std::to_string(i + 1) + ".25000000 au");
  }
  const std::string out = Masked(r.out);
  EXPECT_NE(out.find("    #          Energy       Time   State\n" + kRule + "\n" + rows + kRule +
                     "\nAll the calculations are finished!\n"),
            std::string::npos)
      << out;
  // Two at a time, never more.
  int most = 0;
  for (const std::string& n : Lines(test::ReadFile(dir.File("concurrency")))) {
    most = std::max(most, std::stoi(n));
  }
  EXPECT_GE(most, 2) << "never two calculations in flight";
  EXPECT_LE(most, 2) << "more calculations in flight than threads";
  std::printf("12 calculations of 0.05 to 0.3 s on two threads: %.2f s\n", seconds);
}

TEST(IsomerscanCli, SplicesComeFromRelaxedStructures) {
  // Past the tenth calculation about one start in five splices two of the
  // ten best relaxed structures, whose atoms the calculator moved off the
  // line: such a start has atoms off the line, which no template start has.
  for (const char* threads : {"1", "2"}) {
    SCOPED_TRACE(std::string("threads ") + threads);
    TempDir dir;
    dir.Write("calc.sh", kSlowCalculator);
    dir.Write("in.txt",
              WaterInput("H 2 O 1", "line", "24", ">>>>\nsh ./calc.sh $inp$ $out$ $xxx$\n>>>>\n"));
    RunOptions o = In(dir);
    o.env["OMP_NUM_THREADS"] = threads;
    const auto r = RunProgram(MELLIFLUX_ISOMERSCAN_BIN, {"--seed", "5", "in.txt"}, o);
    ASSERT_EQ(r.exitStatus, 0) << r.out;
    int splices = 0;
    for (int i = 0; i < 24; ++i) {
      const std::vector<std::string> lines =
          Lines(test::ReadFile(dir.File("input" + std::to_string(i) + ".xyz")));
      ASSERT_EQ(lines.size(), 5u);
      const std::vector<std::string> atoms(lines.begin() + 2, lines.end());
      if (OnLineSites(atoms)) continue;
      EXPECT_GE(i, 10) << "a splice before ten calculations had finished";
      ++splices;
    }
    EXPECT_GT(splices, 0);
  }
}

}  // namespace
}  // namespace melliflux

// The two examples that drive the semi-empirical program xtb, run for real
// with a few calculations. The energies saved with each structure must be
// those xtb itself reports for that structure.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliHarness.h"
#include "TestSupport.h"

namespace melliflux {
namespace {

namespace fs = std::filesystem;
using test::CopyExample;
using test::RunOptions;
using test::RunProgram;
using test::TempDir;

using test::Lines;

bool HaveXtb() { return std::system("command -v xtb > /dev/null 2>&1") == 0; }

// The energy (hartree) xtb computes for the structure in an XYZ file.
double XtbEnergy(const std::string& xyz) {
  TempDir scratch;
  fs::copy(xyz, scratch.File("s.xyz"));
  const std::string command = "cd '" + scratch.Path() +
                              "' && OMP_NUM_THREADS=1 xtb s.xyz --gfn 2 > sp.log 2>&1";
  if (std::system(command.c_str()) != 0) return NAN;
  const std::regex total(R"(\| TOTAL ENERGY\s+(-?\d+\.\d+) Eh)");
  double energy = NAN;
  for (const std::string& line : Lines(test::ReadFile(scratch.File("sp.log")))) {
    std::smatch m;
    if (std::regex_search(line, m, total)) energy = std::stod(m[1]);
  }
  return energy;
}

// The energy a saved XYZ file carries on its second line.
double SavedEnergy(const std::string& xyz) {
  const std::vector<std::string> lines = Lines(test::ReadFile(xyz));
  double e = NAN;
  if (lines.size() > 1) std::sscanf(lines[1].c_str(), "Energy = %lf", &e);
  return e;
}

RunOptions OneThread(const TempDir& dir) {
  RunOptions o = test::InDir(dir.Path());
  o.env["OMP_NUM_THREADS"] = "1";
  o.timeoutSeconds = 300;
  return o;
}

TEST(XtbExamples, IsomerSearchSavesTheEnergiesXtbGives) {
  ASSERT_TRUE(HaveXtb()) << "xtb is missing: scripts/install-deps.sh installs it";
  TempDir dir;
  CopyExample(dir, "isomerscan-xtb", "c2h6o.inp", {{4, "3"}});
  const auto r = RunProgram(MELLIFLUX_ISOMERSCAN_BIN, {"c2h6o.inp"}, OneThread(dir));
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  const std::regex row(R"( {4}(\d) +(\S+) +\d+   (.*))");
  int rows = 0, succeeded = 0;
  for (const std::string& line : Lines(r.out)) {
    std::smatch m;
    if (!std::regex_match(line, m, row)) continue;
    SCOPED_TRACE(line);
    EXPECT_EQ(std::stoi(m[1]), rows++);
    const std::string xyz = dir.File("c2h6o-LM/" + std::string(m[1]) + ".xyz");
    ASSERT_TRUE(test::FileExists(xyz));
    ASSERT_TRUE(test::FileExists(dir.File("c2h6o-LM/" + std::string(m[1]) + ".gjf")));
    if (m[3] != "Succeed") continue;
    ++succeeded;
    const double saved = SavedEnergy(xyz);
    EXPECT_NEAR(saved, std::stod(m[2]), 1e-8);
    // C2H6O in GFN2-xTB: ethanol and dimethyl ether lie near -11.39 hartree,
    // other bound structures of the formula somewhat higher.
    EXPECT_GT(saved, -12.0);
    EXPECT_LT(saved, -10.5);
    EXPECT_NEAR(XtbEnergy(xyz), saved, 1e-6);
  }
  EXPECT_EQ(rows, 3);
  EXPECT_GE(succeeded, 1) << r.out;
}

// Puts a stand-in "xtb" first on the path of the run: call n (0, 1, ...) runs
// the shell text of failures[n] when there is one, then the real program.
RunOptions WithFailingXtb(const TempDir& dir, const std::vector<std::string>& failures) {
  std::filesystem::create_directories(dir.File("bin"));
  dir.Write("calls", "");
  std::string script = "#!/bin/sh\nn=$(wc -l < '" + dir.File("calls") + "'); echo x >> '" +
                       dir.File("calls") + "'\n";
  for (std::size_t i = 0; i < failures.size(); ++i) {
    if (!failures[i].empty()) {
      script += "if [ \"$n\" -eq " + std::to_string(i) + " ]; then " + failures[i] + "; fi\n";
    }
  }
  script += "PATH=\"$REALPATH\" exec xtb \"$@\"\n";
  dir.Write("bin/xtb", script);
  ::chmod(dir.File("bin/xtb").c_str(), 0755);
  RunOptions o = OneThread(dir);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  o.env["REALPATH"] = path;
  o.env["PATH"] = dir.File("bin") + ":" + path;
  return o;
}

const char* const kKilled = "kill -KILL $$";
const char* const kFails = "echo 'input error' >&2; exit 1";

TEST(XtbExamples, IsomerSearchReportsXtbFailuresAsFailedRows) {
  ASSERT_TRUE(HaveXtb());
  // xtb is killed on the first call, fails on the second, and is the real
  // program on the third.
  TempDir dir;
  CopyExample(dir, "isomerscan-xtb", "c2h6o.inp", {{4, "3"}});
  const RunOptions o = WithFailingXtb(dir, {kKilled, kFails});
  const auto r = RunProgram(MELLIFLUX_ISOMERSCAN_BIN, {"c2h6o.inp"}, o);
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  const std::regex failed(R"( {4}[01] +nan +\d+   The structure is not updated due to the calculation error\.)");
  // Any bound structure: a random start may relax to fragments, not only to C2H6O.
  const std::regex succeeded(R"( {4}2 +-\d+\.\d{8} +\d+   Succeed)");
  int failures = 0, successes = 0;
  for (const std::string& line : Lines(r.out)) {
    failures += std::regex_match(line, failed);
    successes += std::regex_match(line, succeeded);
  }
  EXPECT_EQ(failures, 2) << r.out;
  EXPECT_EQ(successes, 1) << r.out;
  // The failed jobs keep their directories, with xtb's log, for inspection.
  int kept = 0;
  for (const auto& e : fs::directory_iterator(dir.Path())) {
    const std::string name = e.path().filename().string();
    if (name.size() > 2 && name.substr(name.size() - 2) == ".d") ++kept;
  }
  EXPECT_EQ(kept, 2);
}

TEST(XtbExamples, ExternalPotentialRelaxesThePopulationInParallel) {
  ASSERT_TRUE(HaveXtb());
  TempDir dir;
  CopyExample(dir, "external-xtb", "c4-xtb.inp", {{5, "2"}, {6, "1"}});
  RunOptions o = OneThread(dir);
  o.env["OMP_NUM_THREADS"] = "2";
  const auto r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {"c4-xtb.inp"}, o);
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  const double best = SavedEnergy(dir.File("c4.xyz"));
  // C4 in GFN2-xTB: about -8.5 to -8.8 hartree for the bound clusters.
  EXPECT_LT(best, -8.0);
  EXPECT_GT(best, -9.5);
  EXPECT_NEAR(XtbEnergy(dir.File("c4.xyz")), best, 1e-6);
  EXPECT_NEAR(XtbEnergy(dir.File("c4-LM/0.xyz")), SavedEnergy(dir.File("c4-LM/0.xyz")), 1e-6);
  // Every job cleaned up after itself: no job directory and no exchange file left.
  for (const auto& e : fs::directory_iterator(dir.Path())) {
    const std::string name = e.path().filename().string();
    if (name.rfind("melliflux", 0) == 0) {
      EXPECT_NE(name.find("-OPT."), std::string::npos) << name;
    }
  }
}

TEST(XtbExamples, ExternalPotentialTreatsFailedXtbJobsAsFailedStructures) {
  ASSERT_TRUE(HaveXtb());
  // Killed and failing xtb jobs give the failure energy; the search goes on.
  TempDir dir;
  CopyExample(dir, "external-xtb", "c4-xtb.inp", {{5, "2"}, {6, "1"}});
  RunOptions o = WithFailingXtb(dir, {"", kKilled, "", kFails, "", kKilled});
  o.env["OMP_NUM_THREADS"] = "1";
  const auto r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {"c4-xtb.inp"}, o);
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  EXPECT_GE(test::ReadFile(dir.File("calls")).size(), 12u);  // the six planned calls and more
  const double best = SavedEnergy(dir.File("c4.xyz"));
  EXPECT_LT(best, -8.0);
  EXPECT_NEAR(XtbEnergy(dir.File("c4.xyz")), best, 1e-6);
}

}  // namespace
}  // namespace melliflux

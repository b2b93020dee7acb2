// Complete atomopt searches run as a user runs them: the shipped examples,
// the report and result files, interruption and the external-program path.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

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
using test::MaskVolatile;
using test::RunOptions;
using test::RunProgram;
using test::TempDir;

using test::Lines;

struct Report {
  std::vector<double> minE;      // minE column of every table row, in order
  std::vector<double> lmEnergy;  // energies of the results report
  double finalEnergy = 0.0;
};

// Checks the search's part of the output line by line and collects its numbers.
// The table header's lines between the population line and the column
// titles: those of the bee colony search, or of the funnel search.
std::string ColonyLegend(int limit) {
  return " * EM = Employed Bee; Trigonometric mutation\n"
         " * OL = Onlooker Bee; ABC/best/2(0.5)+ABC/current/2(0.5);\n"
         "        Tournament selection from 5 nectars.\n"
         "        With 0.1 using exchange operator.\n"
         " * SC = Scout Bee; Rand/FCC/Icosa/Hollow nectar; Limit = " +
         std::to_string(limit) + "\n";
}
const char* const kFunnelLegend =
    " * Funnel search: every nectar walks downhill from minimum to minimum.\n"
    " * EM = Employed Bee; a few atoms moved: a surface atom into the interior,\n"
    "        surface atoms to vacant surface sites, or all atoms a little.\n"
    " * OL = Onlooker Bee; none: every nectar walks on its own.\n"
    " * SC = Scout Bee; fresh start after 30 generations without improvement.\n";

Report CheckSearchOutput(const std::string& out, int population, int generations, int limit,
                         const std::string& result, int savedMinima, bool funnel = false) {
  Report report;
  const std::string rule(82, '-');
  const std::string header = rule + "\n * Population: " + std::to_string(population) +
                             "; Maximal cycles: " + std::to_string(generations) + "\n" +
                             (funnel ? std::string(kFunnelLegend) : ColonyLegend(limit)) + rule +
                             "\n" +
                             "    #       Diversity            maxE            minE    byEM    "
                             "byOL    bySC\n" +
                             rule + "\n";
  const std::size_t at = out.find("\nArtificial Bee Colony optimization starts!\n" + header);
  EXPECT_NE(at, std::string::npos) << out;
  if (at == std::string::npos) return report;
  const std::vector<std::string> lines =
      Lines(out.substr(at + header.size() + 44));
  const std::regex row(R"( {0,4}(\d+) +(-?\d+\.\d{8}) +(-?\d+\.\d{8}) +(-?\d+\.\d{8}) +(\d+) +(\d+) +(\d+))");
  std::size_t k = 0;
  for (int g = 1; g <= generations; ++g, ++k) {
    std::smatch m;
    EXPECT_TRUE(k < lines.size() && std::regex_match(lines[k], m, row) && lines[k].size() == 77)
        << "row " << g << ": " << (k < lines.size() ? lines[k] : "");
    if (m.empty()) return report;
    EXPECT_EQ(std::stoi(m[1]), g);
    EXPECT_LE(std::stod(m[4]), std::stod(m[3]));
    report.minE.push_back(std::stod(m[4]));
  }
  EXPECT_EQ(lines.at(k++), rule);
  EXPECT_EQ(lines.at(k++), "Artificial Bee Colony optimization finished!");
  EXPECT_EQ(lines.at(k++), "");
  EXPECT_EQ(lines.at(k++), " -- Results Report --");
  const std::regex saved(R"( \* (\d+) LMs will be saved in \[ (.*) \]\.)");
  std::smatch m;
  EXPECT_TRUE(std::regex_match(lines.at(k), m, saved)) << lines.at(k);
  const int count = std::stoi(m[1]);
  EXPECT_EQ(m[2], result + "-LM");
  EXPECT_LE(count, savedMinima);
  ++k;
  EXPECT_EQ(lines.at(k++), "      #          Energy");
  const std::regex lm(R"(   ( {0,3}\d+) +(-?\d+\.\d{8}))");
  for (int j = 0; j < count; ++j, ++k) {
    EXPECT_TRUE(std::regex_match(lines.at(k), m, lm)) << lines.at(k);
    EXPECT_EQ(std::stoi(m[1]), j);
    report.lmEnergy.push_back(std::stod(m[2]));
  }
  const std::regex final(R"( \* Final Global Minimal Energy: +(-?\d+\.\d{8}))");
  EXPECT_TRUE(std::regex_match(lines.at(k), m, final)) << lines.at(k);
  report.finalEnergy = std::stod(m[1]);
  ++k;
  EXPECT_EQ(lines.at(k++), " * The Global Minimum is saved as: [ " + result + ".(gjf/.xyz) ]");
  EXPECT_EQ(lines.at(k++), "");
  EXPECT_EQ(lines.at(k++), "===== (^ _ ^) =====");
  return report;
}

// The energy on line 2 of a saved XYZ file.
double SavedEnergy(const std::string& path) {
  const std::vector<std::string> lines = Lines(test::ReadFile(path));
  EXPECT_GE(lines.size(), 2u) << path;
  if (lines.size() < 2) return 0.0;
  return std::stod(lines[1].substr(lines[1].find('=') + 1));
}

void CheckResultFiles(const TempDir& dir, const std::string& result, const Report& report) {
  for (std::size_t j = 0; j < report.lmEnergy.size(); ++j) {
    const std::string base = dir.File(result + "-LM/" + std::to_string(j));
    EXPECT_TRUE(test::FileExists(base + ".gjf")) << base;
    EXPECT_NEAR(SavedEnergy(base + ".xyz"), report.lmEnergy[j], 1e-8);
    if (j > 0) {
      EXPECT_GT(report.lmEnergy[j] - report.lmEnergy[j - 1], 1e-5 - 1e-8);
    }
  }
  EXPECT_FALSE(test::FileExists(dir.File(result + "-LM/" + std::to_string(report.lmEnergy.size()) + ".xyz")));
  EXPECT_NEAR(SavedEnergy(dir.File(result + ".xyz")), report.finalEnergy, 1e-8);
  EXPECT_TRUE(test::FileExists(dir.File(result + ".gjf")));
  if (!report.minE.empty()) {
    double best = report.minE.front();
    for (double e : report.minE) best = std::min(best, e);
    // The global minimum changes only for an improvement beyond 1e-5.
    EXPECT_NEAR(report.finalEnergy, best, 1e-5);
    if (!report.lmEnergy.empty()) {
      EXPECT_NEAR(report.lmEnergy.front(), best, 1e-5);
    }
  }
}

// The "-OPT" files of the run, named after user, host and process id (a
// signal that lands while one is rewritten leaves its ".part" beside it).
std::vector<std::string> OptFiles(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.Path())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("melliflux", 0) == 0 && name.find("-OPT.") != std::string::npos &&
        name.find(".part") == std::string::npos) {
      names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AtomoptRun, Lj13ExampleFindsTheGlobalMinimum) {
  TempDir dir;
  const std::string input = CopyExample(dir, "lj13", "lj13.inp");
  const auto r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {input}, test::InDir(dir.Path()));
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  const Report report = CheckSearchOutput(r.out, 20, 100, 4, "lj13", 5);
  EXPECT_NEAR(report.finalEnergy, -44.326801, 1e-5);

  EXPECT_EQ(report.lmEnergy.size(), 5u);
  CheckResultFiles(dir, "lj13", report);
  EXPECT_EQ(OptFiles(dir).size(), 2u);
}

struct Example {
  std::string folder, input, result;
  int population, limit, saved;
};

const std::vector<Example> kShortExamples = {
    {"lj38", "lj38.inp", "lj38", 20, 3, 10},
    {"argon-krypton", "arkr13.inp", "arkr13", 20, 4, 5},
    {"gold-gupta", "au13.inp", "au13", 20, 4, 5},
    {"morse", "m13.inp", "m13", 20, 4, 5},
    {"external-lj", "lj7-external.inp", "lj7", 6, 3, 3},
};

// Runs example e for a few generations, with or without --funnel, and checks
// its table, results report and files.
Report RunShortExample(const Example& e, int generations, bool funnel) {
  TempDir dir;
  CopyExample(dir, e.folder, e.input, {{6, std::to_string(generations)}});
  std::vector<std::string> args = {e.input};
  if (funnel) args.insert(args.begin(), "--funnel");
  const auto r = RunProgram(MELLIFLUX_ATOMOPT_BIN, args, test::InDir(dir.Path()));
  EXPECT_EQ(r.exitStatus, 0) << r.out;
  if (r.exitStatus != 0) return Report();
  const Report report =
      CheckSearchOutput(r.out, e.population, generations, e.limit, e.result, e.saved, funnel);
  CheckResultFiles(dir, e.result, report);
  EXPECT_LT(report.finalEnergy, 0.0);
  return report;
}

TEST(AtomoptRun, EveryExampleRunsWithAShortSearch) {
  for (const Example& e : kShortExamples) {
    SCOPED_TRACE(e.folder);
    RunShortExample(e, 2, false);
  }
}

TEST(AtomoptRun, FunnelSearchFindsLj13WithTheSameReportAndFiles) {
  TempDir dir;
  const std::string input = CopyExample(dir, "lj13", "lj13.inp");
  const auto r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {"--funnel", input}, test::InDir(dir.Path()));
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  EXPECT_NE(r.out.find("Command line: \" " + std::string(MELLIFLUX_ATOMOPT_BIN) +
                       " --funnel lj13.inp \"\n"),
            std::string::npos);
  const Report report = CheckSearchOutput(r.out, 20, 100, 4, "lj13", 5, true);
  EXPECT_NEAR(report.finalEnergy, -44.326801, 1e-5);
  EXPECT_EQ(report.lmEnergy.size(), 5u);
  CheckResultFiles(dir, "lj13", report);
  EXPECT_EQ(OptFiles(dir).size(), 2u);
}

// With this seed every start of the outside program's example fails (atoms
// on top of each other); a walk from such a start would stay failed, so the
// nectar starts afresh at once and the run ends with a real minimum.
TEST(AtomoptRun, AFunnelWalkDoesNotStayInAFailedStart) {
  TempDir dir;
  const std::string input =
      CopyExample(dir, "external-lj", "lj7-external.inp", {{6, "3"}});
  RunOptions o = test::InDir(dir.Path());
  o.env["OMP_NUM_THREADS"] = "1";
  const auto r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {"--funnel", "--seed", "15", input}, o);
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  const Report report = CheckSearchOutput(r.out, 6, 3, 3, "lj7", 3, true);
  EXPECT_LT(report.finalEnergy, 0.0) << r.out;
}

// Every shipped force field, the outside program included, under the funnel
// search: the same table, results report and files.
TEST(AtomoptRun, FunnelSearchRunsEveryExample) {
  std::vector<Example> examples = kShortExamples;
  examples.push_back({"lj75", "lj75.inp", "lj75", 20, 30, 10});
  examples.push_back({"lj98", "lj98.inp", "lj98", 20, 30, 10});
  for (const Example& e : examples) {
    SCOPED_TRACE(e.folder);
    const Report report = RunShortExample(e, 3, true);
    // No nectar restarts within three generations, and each only walks
    // downhill: the lowest energy never rises.
    for (std::size_t g = 1; g < report.minE.size(); ++g) {
      EXPECT_LE(report.minE[g], report.minE[g - 1] + 1e-9) << "generation " << g + 1;
    }
  }
}

TEST(AtomoptRun, SeedFileIsLoadedAndReported) {
  TempDir dir;
  const std::string input = CopyExample(dir, "argon-krypton", "arkr13.inp", {{6, "1"}});
  const auto r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {input}, test::InDir(dir.Path()));
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  EXPECT_TRUE(std::regex_search(
      r.out, std::regex(R"(\nInitial guess loaded from \[ arkr13-seed\.xyz \], with energy: +-?\d+\.\d{8}\n\nArtificial)")));
  // The seed's symbols travel with the structure into the results.
  const std::string xyz = test::ReadFile(dir.File("arkr13.xyz"));
  EXPECT_NE(xyz.find(" Ar "), std::string::npos);
  EXPECT_NE(xyz.find(" Kr "), std::string::npos);
}

TEST(AtomoptRun, ProblemsFoundBeforeTheSearchEndTheRun) {
  struct Case {
    std::string name;
    std::vector<std::pair<int, std::string>> edits;
    std::string extraFile, extraText;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"seed with another atom count", {{2, "seed.xyz"}}, "seed.xyz", "12\n\n",
       "The number of atoms (12) in file [ seed.xyz ] is inconsistent with this cluster (13)."},
      {"missing seed", {{2, "none.xyz"}}, "", "", "Fail to open file [ none.xyz ] to load cluster."},
      {"parameters for another atom count", {{4, "lj12.ff"}}, "lj12.ff",
       "12\n1 1\n1 1\n1 1\n1 1\n1 1\n1 1\n1 1\n1 1\n1 1\n1 1\n1 1\n1 1\n",
       "The number of the force field parameters (12) is inconsistent with this cluster (13)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string input = CopyExample(dir, "lj13", "lj13.inp", c.edits);
    if (!c.extraFile.empty()) test::WriteFile(dir.File(c.extraFile), c.extraText);
    const auto r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {input}, test::InDir(dir.Path()));
    EXPECT_EQ(r.exitStatus, 1);
    const std::string out = MaskVolatile(r.out);
    EXPECT_NE(out.find("\n===== (@ o @) =====\nError occurs: " + c.message +
                       "\nError termination at <time>.\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("optimization starts"), std::string::npos);
  }
}

// A long search in dir, sent sig once its output shows trigger.
RunOptions InterruptOn(const TempDir& dir, const std::string& trigger, int sig) {
  RunOptions o = test::InDir(dir.Path());
  o.timeoutSeconds = 60;
  auto sent = std::make_shared<bool>(false);
  o.onOutput = [sent, trigger, sig](const std::string& out, pid_t pid) {
    if (!*sent && out.find(trigger) != std::string::npos) {
      *sent = true;
      ::kill(pid, sig);
    }
  };
  return o;
}

TEST(AtomoptRun, SignalsEndTheRunWithTheErrorBlockAndKeepTheBestStructure) {
  const std::vector<std::pair<int, std::string>> signals = {
      {SIGINT, "SIGINT: Interrupt (Value: 2)"},
      {SIGTERM, "SIGTERM: Software termination from kill (Value: 15)"}};
  for (const auto& [sig, text] : signals) {
    SCOPED_TRACE(text);
    TempDir dir;
    const std::string input = CopyExample(dir, "lj38", "lj38.inp", {{6, "100000"}});
    const auto r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {input}, InterruptOn(dir, "\n    2 ", sig));
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitStatus, 1);
    const std::string out = MaskVolatile(r.out);
    const std::string block = "\n===== (@ o @) =====\nError occurs: Recieve signal: " + text +
                              ".\nError termination at <time>.\nTotal run time: <time>\n";
    ASSERT_GE(out.size(), block.size());
    EXPECT_EQ(out.substr(out.size() - block.size()), block);
    const std::vector<std::string> opt = OptFiles(dir);
    ASSERT_EQ(opt.size(), 2u);
    EXPECT_LT(SavedEnergy(dir.File(opt[1])), -100.0);
  }
}

TEST(AtomoptRun, AnInterruptAtAnyStageEndsTheRunAndNeverHangs) {
  // Whatever the process is doing when the signal lands (printing the banner
  // or the report, relaxing the population in parallel, writing the table),
  // the error block follows and the run ends with status 1.
  for (const std::string trigger :
       {"Melliflux 1.3", "Random number testing", " -- ABC Control", "optimization starts",
        "    3 "}) {
    SCOPED_TRACE(trigger);
    TempDir dir;
    const std::string input = CopyExample(dir, "lj38", "lj38.inp", {{6, "100000"}});
    const auto r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {input}, InterruptOn(dir, trigger, SIGINT));
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_TRUE(std::regex_search(
        r.out, std::regex(R"(\n===== \(@ o @\) =====\nError occurs: Recieve signal: SIGINT: )"
                          R"(Interrupt \(Value: 2\)\.\nError termination at .{24}\.\n)"
                          R"(Total run time: \d+ seconds = .*\.\n$)")))
        << r.out.substr(r.out.size() > 400 ? r.out.size() - 400 : 0);
  }
}

// The external-lj example, cut to two generations, whose commands call the
// shipped calculator through a wrapper; in the wrapper $n counts the calls
// (0, 1, ...) and $3 is the output file.
void ExternalExampleWithWrapper(const TempDir& dir, const std::string& before,
                                const std::string& after) {
  CopyExample(dir, "external-lj", "lj7-external.inp", {{6, "2"}});
  test::WriteFile(dir.File("wrap.sh"), "#!/bin/sh\n"
                                       "n=$(ls calls 2>/dev/null | wc -l); touch calls/$$.$n\n" +
                                           before + "sh ./ljcalc.sh \"$@\"\n" + after);
  ASSERT_EQ(::mkdir(dir.File("calls").c_str(), 0775), 0);
  test::WriteFile(dir.File("ljcalc.cmd"),
                  "7\nsh ./wrap.sh opt $inp$ $out$\n>>>>\nsh ./wrap.sh energy $inp$ $out$\n>>>>\n");
}

TEST(AtomoptRun, ExternalProgramFailuresAreRetriedOrReported) {
  // A calculator that fails on every other call, leaving no output file, and
  // one that writes garbage: both end the run with the reader's message.
  TempDir dir;
  ExternalExampleWithWrapper(dir, "if [ $((n % 2)) -eq 1 ]; then exit 3; fi\n", "");
  // A failed call leaves no output file: atomopt cannot go on without one.
  auto r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {"lj7-external.inp"}, test::InDir(dir.Path()));
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(Error occurs: Fail to open file \[ .*\.out \] to load results\.)")))
      << r.out;

  TempDir dir2;
  CopyExample(dir2, "external-lj", "lj7-external.inp", {{6, "2"}});
  test::WriteFile(dir2.File("ljcalc.cmd"), "7\necho garbage > $out$\n>>>>\necho garbage > $out$\n>>>>\n");
  r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {"lj7-external.inp"}, test::InDir(dir2.Path()));
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_TRUE(std::regex_search(
      r.out, std::regex(R"(Error occurs: Incorrect XYZ file \[ .*\.out \] format generated by external program near: " garbage "\.)")))
      << r.out;
}

TEST(AtomoptRun, ExternalProgramDivergingStructuresGetTheFailureEnergy) {
  // Energies above 9999 mark failed structures: the search retries them and goes on.
  TempDir dir;
  ExternalExampleWithWrapper(dir, "",
                             "if [ $((n % 3)) -eq 1 ]; then sed -i '2s/.*/1.0e7/' \"$3\"; fi\n");
  const auto r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {"lj7-external.inp"}, test::InDir(dir.Path()));
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  const Report report = CheckSearchOutput(r.out, 6, 2, 3, "lj7", 3);
  EXPECT_LT(report.finalEnergy, 0.0);
  // No exchange file is left behind by the successful calls.
  for (const auto& entry : fs::directory_iterator(dir.Path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(name.size() > 4 && (name.substr(name.size() - 4) == ".out")) << name;
  }
}

// A short search with a random start; returns the input file's name.
std::string WriteSearch(const TempDir& dir, int atoms, const std::string& type,
                        const std::string& parameters, int population, int generations,
                        const std::string& amplitude) {
  dir.Write("search.ff", parameters);
  dir.Write("search.inp", std::to_string(atoms) + "\n*\n" + type + "\nsearch.ff\n" +
                              std::to_string(population) + "\n" + std::to_string(generations) +
                              "\n3\n" + amplitude + "\nsearch\n3\n");
  return "search.inp";
}

// Exponents below about -2 once turned every Sutton-Chen energy of two or
// more atoms into NaN, so that every structure failed and the run ended at
// the failure energy 9999. With p = -3, q = -4, epsilon = a = 1 and c = 1.5
// a dimer has its minimum -4 at r = 2: clusters lie lower still.
TEST(AtomoptRun, SuttonChenWithExponentsBelowMinusTwoFindsRealMinima) {
  TempDir dir;
  std::string parameters = "5\n-3 -4\n";
  for (int k = 0; k < 10; ++k) parameters += "1 1 1.5\n";
  const std::string input = WriteSearch(dir, 5, "SuttonChen", parameters, 8, 3, "3.0");
  const auto r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {input}, test::InDir(dir.Path()));
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  const Report report = CheckSearchOutput(r.out, 8, 3, 3, "search", 3);
  CheckResultFiles(dir, "search", report);
  EXPECT_LT(report.finalEnergy, -4.0);
  for (double e : report.minE) EXPECT_LT(e, -4.0);
}

// Girifalco molecules once collapsed into each other, where the formula
// falls to minus infinity (N = 9 ended near -1.6e8). Touching or overlapping
// shells are now a failed structure: a search ends in a real minimum, no
// deeper than every pair at the bottom of the C60 dimer well (-0.2796 eV).
TEST(AtomoptRun, GirifalcoSearchKeepsMoleculesApart) {
  TempDir dir;
  const std::string input =
      WriteSearch(dir, 6, "Girifalco", "6\n60 19.97 34809 3.55\n", 10, 3, "14.0");
  const auto r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {input}, test::InDir(dir.Path()));
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  const Report report = CheckSearchOutput(r.out, 10, 3, 3, "search", 3);
  CheckResultFiles(dir, "search", report);
  EXPECT_LT(report.finalEnergy, -0.5);
  for (double e : report.minE) EXPECT_GT(e, -0.2796 * 15);
  for (double e : report.lmEnergy) EXPECT_GT(e, -0.2796 * 15);
}

// A link planted under a result file's temporary name points outside the
// run directory: the run writes its results and leaves the target alone.
TEST(AtomoptRun, LinksPlantedAtTemporaryNamesAreNotFollowed) {
  TempDir dir, outside;
  const std::string victim = outside.Write("victim.txt", "not for atomopt\n");
  const std::string input = CopyExample(dir, "lj13", "lj13.inp", {{6, "2"}});
  for (const char* part : {"lj13.xyz.part", "lj13.gjf.part"}) {
    ASSERT_EQ(::symlink(victim.c_str(), dir.File(part).c_str()), 0);
  }
  const auto r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {input}, test::InDir(dir.Path()));
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  EXPECT_EQ(test::ReadFile(victim), "not for atomopt\n");
  const Report report = CheckSearchOutput(r.out, 20, 2, 4, "lj13", 5);
  CheckResultFiles(dir, "lj13", report);
  struct stat st;
  for (const char* part : {"lj13.xyz.part", "lj13.gjf.part"}) {
    EXPECT_NE(::lstat(dir.File(part).c_str(), &st), 0) << part;
  }
}

}  // namespace
}  // namespace melliflux

// Long runs as a user meets them: a run stopped by a signal and continued
// from its checkpoint, a checkpoint that does not fit or is damaged, a run
// killed outright while it writes its checkpoint, and repeatable seeds.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CheckpointText.h"
#include "CliHarness.h"
#include "ContinuedRun.h"
#include "TestSupport.h"

namespace melliflux {
namespace {

namespace fs = std::filesystem;
using test::ContinuedFrom;
using test::CopyExample;
using test::FinalEnergyLine;
using test::Lines;
using test::Results;
using test::Rows;
using test::RunOptions;
using test::RunProgram;
using test::RunResult;
using test::TableRows;
using test::TempDir;

RunOptions OneThread(const TempDir& dir) {
  RunOptions o = test::InDir(dir.Path());
  o.env["OMP_NUM_THREADS"] = "1";
  o.timeoutSeconds = 300;
  return o;
}

struct Search {
  std::string name;
  std::string binary;
  std::string example, input;
  std::vector<std::pair<int, std::string>> edits;  // the generation count, and so on
  std::vector<std::string> options;                // before the input file name
  std::vector<std::string> results;                // prefixes of the result files
};

std::vector<Search> Searches() {
  return {
      {"atomopt bee colony", MELLIFLUX_ATOMOPT_BIN, "lj13", "lj13.inp", {{6, "300"}}, {},
       {"lj13.xyz", "lj13.gjf", "lj13-LM/"}},
      {"atomopt funnel", MELLIFLUX_ATOMOPT_BIN, "lj38", "lj38.inp", {{6, "100"}}, {"--funnel"},
       {"lj38.xyz", "lj38.gjf", "lj38-LM/"}},
      {"rigidopt", MELLIFLUX_RIGIDOPT_BIN, "tip4p-water", "water6.inp", {{3, "100"}}, {},
       {"water6-OPT.", "water6-LM/"}},
      {"rigidopt funnel", MELLIFLUX_RIGIDOPT_BIN, "tip4p-water", "water6.inp", {{3, "300"}},
       {"--funnel"}, {"water6-OPT.", "water6-LM/"}},
  };
}

std::vector<std::string> Args(const std::vector<std::string>& head,
                              const std::vector<std::string>& more, const std::string& input) {
  std::vector<std::string> args = head;
  args.insert(args.end(), more.begin(), more.end());
  args.push_back(input);
  return args;
}

TEST(ContinueRun, ARunStoppedAnyTimeAndContinuedEndsAsTheUninterruptedRun) {
  const unsigned seed = static_cast<unsigned>(std::time(nullptr));
  std::printf("continue test seed %u\n", seed);
  std::mt19937 random(seed);
  int round = 0;
  for (const Search& s : Searches()) {
    // The checkpoint comes from the periodic writes (every generation) or,
    // with the default interval, from the error exit alone.
    const std::string interval = round++ % 2 == 0 ? "60" : "0";
    SCOPED_TRACE(s.name + ", interval " + interval + ", seed " + std::to_string(seed));
    const std::string runSeed = std::to_string(seed % 100000);
    TempDir whole, parts;
    CopyExample(whole, s.example, s.input, s.edits);
    CopyExample(parts, s.example, s.input, s.edits);
    const RunResult a = RunProgram(s.binary, Args(s.options, {"--seed", runSeed}, s.input),
                                   OneThread(whole));
    ASSERT_EQ(a.exitStatus, 0) << a.out;
    const std::vector<std::string> all = Rows(a.out);

    // SIGTERM at a random moment of a random generation.
    const std::size_t stopAfter = 1 + random() % (all.size() - 10);
    const int delay = static_cast<int>(random() % 3000);
    RunOptions o = OneThread(parts);
    bool sent = false;
    o.onOutput = [&](const std::string& out, pid_t pid) {
      if (!sent && Rows(out).size() >= stopAfter) {
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        ::kill(pid, SIGTERM);
        sent = true;
      }
    };
    const RunResult b = RunProgram(
        s.binary, Args(s.options, {"--seed", runSeed, "--checkpoint-interval", interval}, s.input),
        o);
    ASSERT_EQ(b.exitStatus, 1) << b.out;
    EXPECT_NE(b.out.find("Error occurs: Recieve signal: SIGTERM"), std::string::npos);
    const std::vector<std::string> before = Rows(b.out);
    ASSERT_LE(before.size(), all.size());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), all.begin()));

    const RunResult c = RunProgram(s.binary, Args(s.options, {"--continue"}, s.input),
                                   OneThread(parts));
    ASSERT_EQ(c.exitStatus, 0) << c.out;
    const int from = ContinuedFrom(c.out);
    // The checkpoint holds a completed generation: the last row printed, or
    // the one before when the signal came while that row's state was handed over.
    EXPECT_GE(from, static_cast<int>(before.size()) - 1);
    EXPECT_LE(from, static_cast<int>(before.size()));
    EXPECT_EQ(Rows(c.out), std::vector<std::string>(all.begin() + from, all.end()));
    EXPECT_TRUE(Results(parts, s.results) == Results(whole, s.results));
    EXPECT_FALSE(Results(whole, s.results).empty());
  }
}

// atomopt's funnel checkpoints of the first format version have no walk
// line (an earlier build wrote them so): a run continued from one, with
// more generations in its input, ends as the run that went through at once,
// and its last checkpoint is that run's, in the second version.
TEST(ContinueRun, AFunnelCheckpointOfTheFirstVersionContinuesAsTheUninterruptedRun) {
  const std::vector<std::string> results = {"lj13.xyz", "lj13.gjf", "lj13-LM/", "lj13.checkpoint"};
  TempDir whole, parts;
  CopyExample(whole, "lj13", "lj13.inp", {{6, "40"}});
  CopyExample(parts, "lj13", "lj13.inp", {{6, "20"}});
  const std::vector<std::string> options = {"--funnel", "--seed", "7"};
  const RunResult a = RunProgram(MELLIFLUX_ATOMOPT_BIN, Args(options, {}, "lj13.inp"), OneThread(whole));
  ASSERT_EQ(a.exitStatus, 0) << a.out;
  const std::vector<std::string> all = Rows(a.out);
  ASSERT_EQ(all.size(), 40u);

  const RunResult b = RunProgram(MELLIFLUX_ATOMOPT_BIN, Args(options, {}, "lj13.inp"), OneThread(parts));
  ASSERT_EQ(b.exitStatus, 0) << b.out;
  const std::string checkpoint = parts.File("lj13.checkpoint");
  const std::string old = test::AsVersionOne(test::ReadFile(checkpoint));
  ASSERT_EQ(old.rfind("Melliflux checkpoint 1 atomopt\nsearch |funnel\n", 0), 0u);
  test::WriteFile(checkpoint, old);
  test::WriteFile(parts.File("lj13.inp"), test::ReadFile(whole.File("lj13.inp")));

  const RunResult c =
      RunProgram(MELLIFLUX_ATOMOPT_BIN, Args({"--funnel", "--continue"}, {}, "lj13.inp"), OneThread(parts));
  ASSERT_EQ(c.exitStatus, 0) << c.out;
  EXPECT_EQ(ContinuedFrom(c.out), 20);
  EXPECT_EQ(Rows(c.out), std::vector<std::string>(all.begin() + 20, all.end()));
  EXPECT_TRUE(Results(parts, results) == Results(whole, results));
  EXPECT_EQ(test::ReadFile(checkpoint).rfind("Melliflux checkpoint 2 atomopt\n", 0), 0u);
}

// ---------------------------------------------------------------- every example

// One shipped example as a long run of it goes: stopped part-way by the
// batch system's signal and continued. xtb is the real program where the
// example uses it; the stand-in calculator of external-lj stands in for
// the SLURM example's, and a stand-in srun runs its job steps here.
struct ExampleRun {
  std::string name;
  std::string binary;
  std::string folder, input;
  std::vector<std::pair<int, std::string>> edits;  // small counts
  std::vector<std::string> options;                // before the input file name
  std::vector<std::string> results;                // prefixes of the result files
  std::vector<std::string> borrowed;               // files of other example folders
  bool xtb = false;                                // runs xtb
  bool srun = false;                               // starts its calculations with srun
  std::size_t stopAfter = 1;                       // table rows before the signal
};

const std::string kAtomopt = MELLIFLUX_ATOMOPT_BIN;
const std::string kRigidopt = MELLIFLUX_RIGIDOPT_BIN;
const std::string kIsomerscan = MELLIFLUX_ISOMERSCAN_BIN;

std::vector<std::string> AtomoptResults(const std::string& name) {
  return {name + ".xyz", name + ".gjf", name + "-LM/"};
}
std::vector<std::string> RigidoptResults(const std::string& name) {
  return {name + "-OPT.", name + "-LM/"};
}

std::vector<ExampleRun> ExampleRuns() {
  // Enough generations after the stop that a loaded machine still signals
  // the run before it ends.
  const std::vector<std::pair<int, std::string>> abc = {{6, "30"}};
  const std::vector<std::pair<int, std::string>> small = {{5, "3"}, {6, "2"}};
  const std::vector<std::pair<int, std::string>> standIn = {{5, "4"}, {6, "3"}};
  return {
      {"lj13", kAtomopt, "lj13", "lj13.inp", abc, {}, AtomoptResults("lj13"), {}, false, false, 3},
      {"lj38", kAtomopt, "lj38", "lj38.inp", abc, {}, AtomoptResults("lj38"), {}, false, false, 3},
      {"lj75", kAtomopt, "lj75", "lj75.inp", {{6, "4"}}, {"--funnel"}, AtomoptResults("lj75"), {},
       false, false, 2},
      {"lj98", kAtomopt, "lj98", "lj98.inp", {{6, "4"}}, {"--funnel"}, AtomoptResults("lj98"), {},
       false, false, 2},
      {"argon_krypton", kAtomopt, "argon-krypton", "arkr13.inp", abc, {},
       AtomoptResults("arkr13"), {}, false, false, 3},
      {"gold_gupta", kAtomopt, "gold-gupta", "au13.inp", abc, {}, AtomoptResults("au13"), {},
       false, false, 3},
      {"morse", kAtomopt, "morse", "m13.inp", abc, {}, AtomoptResults("m13"), {}, false, false, 3},
      {"external_lj", kAtomopt, "external-lj", "lj7-external.inp", standIn, {},
       AtomoptResults("lj7"), {}, false, false, 1},
      {"external_xtb", kAtomopt, "external-xtb", "c4-xtb.inp", small, {}, AtomoptResults("c4"), {},
       true, false, 1},
      {"slurm_lj7", kAtomopt, "slurm", "lj7-slurm.inp", standIn, {}, AtomoptResults("lj7"),
       {"external-lj/ljcalc.sh"}, false, true, 1},
      {"slurm_c4_xtb", kAtomopt, "slurm", "c4-xtb-slurm.inp", small, {}, AtomoptResults("c4"),
       {"external-xtb/xtb2out.sh"}, true, true, 1},
      {"water2", kRigidopt, "tip4p-water", "water2.inp", {{3, "30"}}, {}, RigidoptResults("water2"),
       {}, false, false, 3},
      {"water6", kRigidopt, "tip4p-water", "water6.inp", {{3, "12"}}, {}, RigidoptResults("water6"),
       {}, false, false, 2},
      {"water8", kRigidopt, "tip4p-water", "water8.inp", {{3, "12"}}, {}, RigidoptResults("water8"),
       {}, false, false, 2},
      {"water10", kRigidopt, "tip4p-water", "water10.inp", {{3, "3"}}, {},
       RigidoptResults("water10"), {}, false, false, 1},
      {"water12", kRigidopt, "tip4p-water", "water12.inp", {{3, "3"}}, {},
       RigidoptResults("water12"), {}, false, false, 1},
      {"water16", kRigidopt, "tip4p-water", "water16.inp", {{3, "3"}}, {"--funnel"},
       RigidoptResults("water16"), {}, false, false, 1},
      {"water20", kRigidopt, "tip4p-water", "water20.inp", {{3, "3"}}, {"--funnel"},
       RigidoptResults("water20"), {}, false, false, 1},
      {"nacl_water", kRigidopt, "nacl-water", "nacl-water6.inp", {{3, "12"}}, {},
       RigidoptResults("nacl-water6"), {}, false, false, 2},
      {"isomerscan_xtb", kIsomerscan, "isomerscan-xtb", "c2h6o.inp", {{4, "4"}}, {},
       {"c2h6o-LM/"}, {}, true, false, 2},
      {"slurm_isomerscan_xtb", kIsomerscan, "slurm", "c2h6o-xtb-slurm.inp", {{4, "3"}}, {},
       {"c2h6o-LM/"}, {"isomerscan-xtb/xtb2out.sh"}, true, true, 1},
  };
}

bool HaveXtb() { return std::system("command -v xtb > /dev/null 2>&1") == 0; }

// A copy of the example's folder, ready to run: the files it borrows from
// other folders beside it, and a stand-in srun first on the path, which
// runs a job step's command here, where no SLURM cluster runs.
RunOptions PrepareExample(const TempDir& dir, const ExampleRun& e) {
  CopyExample(dir, e.folder, e.input, e.edits);
  for (const std::string& file : e.borrowed) {
    fs::copy(std::string(MELLIFLUX_EXAMPLES_DIR) + "/" + file,
             dir.File(fs::path(file).filename().string()));
  }
  RunOptions o = OneThread(dir);
  if (e.srun) {
    fs::create_directory(dir.File("bin"));
    const std::string srun = dir.Write("bin/srun",
                                       "#!/bin/sh\n"
                                       "while [ $# -gt 0 ]; do\n"
                                       "  case \"$1\" in --*) shift ;; *) break ;; esac\n"
                                       "done\n"
                                       "exec \"$@\"\n");
    fs::permissions(srun, fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    o.env["PATH"] = dir.File("bin") + ":" + (path != nullptr ? path : "/usr/bin:/bin");
  }
  return o;
}

void PrintTo(const ExampleRun& e, std::ostream* out) { *out << e.folder << "/" << e.input; }

class ExampleContinues : public ::testing::TestWithParam<ExampleRun> {};

TEST_P(ExampleContinues, StoppedPartWayAndContinuedItEndsAsTheUninterruptedRun) {
  const ExampleRun& e = GetParam();
  if (e.xtb && !HaveXtb()) GTEST_SKIP() << "xtb is missing: scripts/install-deps.sh installs it";
  TempDir whole, parts;
  const RunOptions wholeOptions = PrepareExample(whole, e);
  const RunResult a = RunProgram(e.binary, Args(e.options, {"--seed", "2026"}, e.input), wholeOptions);
  ASSERT_EQ(a.exitStatus, 0) << a.out;
  const std::vector<std::string> all = TableRows(a.out);
  ASSERT_GT(all.size(), e.stopAfter);

  RunOptions o = PrepareExample(parts, e);
  bool sent = false;
  o.onOutput = [&](const std::string& out, pid_t pid) {
    if (!sent && TableRows(out).size() >= e.stopAfter) {
      ::kill(pid, SIGTERM);
      sent = true;
    }
  };
  const RunResult b = RunProgram(e.binary, Args(e.options, {"--seed", "2026"}, e.input), o);
  ASSERT_EQ(b.exitStatus, 1) << b.out;
  EXPECT_NE(b.out.find("Error occurs: Recieve signal: SIGTERM"), std::string::npos) << b.out;

  o.onOutput = nullptr;
  const RunResult c = RunProgram(e.binary, Args(e.options, {"--continue"}, e.input), o);
  ASSERT_EQ(c.exitStatus, 0) << c.out;
  test::ExpectEndsAsTheUninterruptedRun(a, whole, c, parts, e.stopAfter, e.results);
}

INSTANTIATE_TEST_SUITE_P(EveryExample, ExampleContinues, ::testing::ValuesIn(ExampleRuns()),
                         [](const ::testing::TestParamInfo<ExampleRun>& info) {
                           return info.param.name;
                         });

TEST(ExampleContinues, EveryShippedInputIsInTheTable) {
  std::set<std::string> shipped, listed;
  for (const auto& entry : fs::recursive_directory_iterator(MELLIFLUX_EXAMPLES_DIR)) {
    if (entry.path().extension() == ".inp") {
      shipped.insert(fs::relative(entry.path(), MELLIFLUX_EXAMPLES_DIR).string());
    }
  }
  for (const ExampleRun& e : ExampleRuns()) listed.insert(e.folder + "/" + e.input);
  // The socket examples need their clients running beside them: SocketRun's
  // TheAseEmtExampleStoppedAndContinuedEndsAsTheUninterruptedRun
  // (SocketRunTest.cpp) stops and continues the ASE one; CP2K's search takes
  // minutes (SocketRun's TheCp2kExampleServesAnEnergy runs its client), and
  // CP2K's own input is no atomopt input.
  for (const char* input : {"socket-ase-emt/cu13.inp", "socket-cp2k-xtb/c4.inp",
                            "socket-cp2k-xtb/cp2k-client.inp"}) {
    listed.insert(input);
  }
  EXPECT_EQ(listed, shipped);
}

// Puts generations on line 6 of atomopt's input file.
void SetGenerations(const TempDir& dir, const std::string& input, int generations) {
  std::vector<std::string> lines = Lines(test::ReadFile(dir.File(input)));
  lines[5] = std::to_string(generations);
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  dir.Write(input, text);
}

TEST(ContinueRun, RaisingTheMaximalGenerationContinuesAFinishedRun) {
  TempDir dir;
  CopyExample(dir, "lj13", "lj13.inp", {{6, "20"}});
  RunResult r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {"lj13.inp"}, OneThread(dir));
  ASSERT_EQ(r.exitStatus, 0);
  const std::string checkpoint = test::ReadFile(dir.File("lj13.checkpoint"));

  r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {"--continue", "lj13.inp"}, OneThread(dir));
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(r.out.find("Error occurs: The run of the checkpoint file [ lj13.checkpoint ] has done "
                       "20 generations, the maximal generation of [ lj13.inp ] is 20: raise it "
                       "there to continue the run.\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(test::ReadFile(dir.File("lj13.checkpoint")), checkpoint);

  SetGenerations(dir, "lj13.inp", 30);
  r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {"--continue", "lj13.inp"}, OneThread(dir));
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  EXPECT_EQ(ContinuedFrom(r.out), 20);
  const std::vector<std::string> rows = Rows(r.out);
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows.front().substr(0, 5), "   21");
  EXPECT_EQ(rows.back().substr(0, 5), "   30");
  EXPECT_NE(r.out.find(" * Population: 20; Maximal cycles: 30\n"), std::string::npos);
}

// Runs that cannot continue: each says why, ends with status 1 and leaves
// what the earlier run wrote as it was.
TEST(ContinueRun, ACheckpointThatDoesNotFitOrIsNotWholeStopsBeforeAnythingIsWritten) {
  TempDir dir;
  CopyExample(dir, "argon-krypton", "arkr13.inp", {{6, "3"}});
  ASSERT_EQ(RunProgram(MELLIFLUX_ATOMOPT_BIN, {"arkr13.inp"}, OneThread(dir)).exitStatus, 0);
  const std::string good = test::ReadFile(dir.File("arkr13.checkpoint"));
  const std::string input = test::ReadFile(dir.File("arkr13.inp"));
  const std::string parameters = test::ReadFile(dir.File("arkr13.ff"));
  const std::string seedFile = test::ReadFile(dir.File("arkr13-seed.xyz"));
  const std::vector<std::string> inputLines = Lines(input);
  // The input with line replaced by text, and nine generations so that the
  // finished run of three could go on (or as many as generations says).
  const auto edited = [&inputLines](int line, const std::string& text,
                                    const std::string& generations = "9") {
    std::string out;
    for (std::size_t k = 0; k < inputLines.size(); ++k) {
      const int number = static_cast<int>(k) + 1;
      out += (number == line ? text : number == 6 ? generations : inputLines[k]) + "\n";
    }
    return out;
  };
  const std::string misfit = "The checkpoint file [ arkr13.checkpoint ] does not fit this run: ";
  const std::string damaged = "The checkpoint file [ arkr13.checkpoint ] is cut off or damaged.";
  struct Case {
    std::string name;
    std::vector<std::string> options;
    std::string checkpoint;  // "" : none at all
    std::string input, parameters, seed;
    std::string message;
  };
  std::string otherSeed = seedFile;
  otherSeed.replace(otherSeed.find("\n Kr "), 4, "\n Xe");
  std::string flipped = good;
  flipped[good.size() / 2] ^= 0x20;
  const std::vector<Case> cases = {
      {"missing", {"--continue"}, "", input, parameters, seedFile,
       "Cannot find the checkpoint file [ arkr13.checkpoint ] to continue the run: there is "
       "nothing to continue; start the run without --continue."},
      {"cut off", {"--continue"}, good.substr(0, good.size() * 2 / 3), input, parameters,
       seedFile, damaged},
      {"garbled", {"--continue"}, flipped, input, parameters, seedFile, damaged},
      {"foreign", {"--continue"}, seedFile, input, parameters, seedFile,
       "The file [ arkr13.checkpoint ] is not a checkpoint of Melliflux."},
      {"newer", {"--continue"}, "Melliflux checkpoint 7 atomopt\nsearch |colony\n", input,
       parameters, seedFile,
       "The checkpoint file [ arkr13.checkpoint ] has format version 7; this program reads "
       "version 2."},
      {"funnel", {"--funnel", "--continue"}, good, edited(6, "9"), parameters, seedFile,
       misfit + "it holds a bee colony search, this run is a funnel search (--funnel)."},
      {"population", {"--continue"}, good, edited(5, "21"), parameters, seedFile,
       misfit + "it holds a population of 20, the input file [ arkr13.inp ] asks for 21."},
      {"force field", {"--continue"}, good, edited(3, "Morse"), parameters, seedFile,
       misfit + "it holds the force field LennardJones, the input file [ arkr13.inp ] Morse."},
      {"parameters", {"--continue"}, good, edited(6, "9"),
       parameters.substr(0, parameters.rfind('\n', parameters.size() - 2) + 1) + "3.5 1.1\n",
       seedFile, misfit + "its force-field parameters differ from those in [ arkr13.ff ]."},
      {"species", {"--continue"}, good, edited(6, "9"), parameters, otherSeed,
       misfit + "its element symbols differ from those of this run's starting structure."},
      // A checkpoint of another input is refused for what does not fit, not
      // for its generations, which only count once everything else fits.
      {"finished", {"--continue"}, good, edited(6, "3"), parameters, seedFile,
       "The run of the checkpoint file [ arkr13.checkpoint ] has done 3 generations, the maximal "
       "generation of [ arkr13.inp ] is 3: raise it there to continue the run."},
      {"atoms, finished", {"--continue"}, good, edited(1, "14", "3"), parameters, seedFile,
       misfit + "it holds 13 atoms, the input file [ arkr13.inp ] 14."},
      {"force field, finished", {"--continue"}, good, edited(3, "Morse", "3"), parameters,
       seedFile,
       misfit + "it holds the force field LennardJones, the input file [ arkr13.inp ] Morse."},
      {"parameters, finished", {"--continue"}, good, edited(6, "3"),
       parameters.substr(0, parameters.rfind('\n', parameters.size() - 2) + 1) + "3.5 1.1\n",
       seedFile, misfit + "its force-field parameters differ from those in [ arkr13.ff ]."},
      {"species, finished", {"--continue"}, good, edited(6, "3"), parameters, otherSeed,
       misfit + "its element symbols differ from those of this run's starting structure."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.checkpoint.empty()) {
      fs::remove(dir.File("arkr13.checkpoint"));
    } else {
      dir.Write("arkr13.checkpoint", c.checkpoint);
    }
    dir.Write("arkr13.inp", c.input);
    dir.Write("arkr13.ff", c.parameters);
    dir.Write("arkr13-seed.xyz", c.seed);
    const std::set<std::string> entries = dir.Entries();
    const auto lm = Results(dir, {"arkr13-LM/"});
    std::vector<std::string> args = c.options;
    args.push_back("arkr13.inp");
    const RunResult r = RunProgram(MELLIFLUX_ATOMOPT_BIN, args, OneThread(dir));
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_NE(r.out.find("Error occurs: " + c.message + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(dir.Entries(), entries);
    EXPECT_TRUE(Results(dir, {"arkr13-LM/"}) == lm);
    if (!c.checkpoint.empty()) {
      EXPECT_TRUE(test::ReadFile(dir.File("arkr13.checkpoint")) == c.checkpoint);
    }
  }
}

// rigidopt checks the molecules of a finished run's checkpoint before its
// generations as well, and leaves everything as it was.
TEST(ContinueRun, ACheckpointOfOtherMoleculesIsRefusedForThatAlsoWhenItsRunHasEnded) {
  TempDir dir;
  CopyExample(dir, "tip4p-water", "water2.inp", {{3, "2"}});
  ASSERT_EQ(RunProgram(MELLIFLUX_RIGIDOPT_BIN, {"water2.inp"}, OneThread(dir)).exitStatus, 0);
  const std::string checkpoint = test::ReadFile(dir.File("water2.checkpoint"));
  const std::string cluster = test::ReadFile(dir.File("water2.cluster"));
  const std::string molecule = test::ReadFile(dir.File("tip4p.xyz"));
  std::string heavier = molecule;
  heavier.replace(heavier.find(" 0.64852 "), 9, " 0.70000 ");
  const std::string misfit = "The checkpoint file [ water2.checkpoint ] does not fit this run: ";
  struct Case {
    std::string name, cluster, molecule, message;
  };
  const std::vector<Case> cases = {
      {"same", cluster, molecule,
       "The run of the checkpoint file [ water2.checkpoint ] has done 2 generations, the maximal "
       "generation of [ water2.inp ] is 2: raise it there to continue the run."},
      {"components", "1\ntip4p.xyz 3\n* 4.0\n", molecule,
       misfit + "its molecules differ from those that [ water2.cluster ] names."},
      {"parameters", cluster, heavier,
       misfit + "the sites or parameters of its molecules differ from those of [ water2.cluster ]."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write("water2.cluster", c.cluster);
    dir.Write("tip4p.xyz", c.molecule);
    const std::set<std::string> entries = dir.Entries();
    const auto lm = Results(dir, {"water2-LM/", "water2-OPT."});
    const RunResult r =
        RunProgram(MELLIFLUX_RIGIDOPT_BIN, {"--continue", "water2.inp"}, OneThread(dir));
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_NE(r.out.find("Error occurs: " + c.message + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(dir.Entries(), entries);
    EXPECT_TRUE(Results(dir, {"water2-LM/", "water2-OPT."}) == lm);
    EXPECT_TRUE(test::ReadFile(dir.File("water2.checkpoint")) == checkpoint);
  }
}

// A run whose checkpoint cannot be written (a full disk: the file size limit
// lets the result files through, not the checkpoint of some 400 kB) goes on
// and ends normally, and its end report says what the checkpoint holds.
TEST(ContinueRun, ARunWhoseLastCheckpointWriteFailedSaysAtTheEndThatTheCheckpointIsStale) {
  const long long limit = 64 * 1024;
  const std::string cannot = " ! ! ! WARNING: Cannot write the checkpoint file [ ";
  struct Case {
    std::string name, binary, example, input;
    std::vector<std::pair<int, std::string>> edits;
    bool continued;  // from a whole checkpoint of a first part with half the generations
    std::string checkpoint, stale, ending;
  };
  const std::vector<Case> cases = {
      {"atomopt", MELLIFLUX_ATOMOPT_BIN, "lj13", "lj13.inp", {{6, "4"}}, false, "lj13.checkpoint",
       "it holds nothing of this run, which ended after generation 4 (every write of it failed).",
       " * The Global Minimum is saved as: [ lj13.(gjf/.xyz) ]\n"},
      {"atomopt continued", MELLIFLUX_ATOMOPT_BIN, "lj13", "lj13.inp", {{6, "4"}}, true,
       "lj13.checkpoint",
       "it holds generation 2 of this run, which ended after generation 4 (its last write "
       "failed).",
       " * The Global Minimum is saved as: [ lj13.(gjf/.xyz) ]\n"},
      {"rigidopt continued", MELLIFLUX_RIGIDOPT_BIN, "tip4p-water", "water2.inp", {{3, "4"}}, true,
       "water2.checkpoint",
       "it holds generation 2 of this run, which ended after generation 4 (its last write "
       "failed).",
       " * The Global Minimum is saved as: [ water2-OPT.(cluster/xyz/gjf) ]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    CopyExample(dir, c.example, c.input, c.edits);
    std::vector<std::string> args = {c.input};
    std::string earlier;
    if (c.continued) {
      // The first part runs half the generations on a disk with room.
      const std::string full = test::ReadFile(dir.File(c.input));
      std::vector<std::string> lines = Lines(full);
      const int line = c.edits.front().first - 1;
      std::string half = "";
      for (std::size_t k = 0; k < lines.size(); ++k) {
        half += (static_cast<int>(k) == line ? std::to_string(std::stoi(lines[k]) / 2) : lines[k]) +
                "\n";
      }
      dir.Write(c.input, half);
      ASSERT_EQ(RunProgram(c.binary, {c.input}, OneThread(dir)).exitStatus, 0);
      dir.Write(c.input, full);
      earlier = test::ReadFile(dir.File(c.checkpoint));
      args.insert(args.begin(), "--continue");
    }
    RunOptions o = OneThread(dir);
    o.fileSizeLimit = limit;
    const RunResult r = RunProgram(c.binary, args, o);
    ASSERT_EQ(r.exitStatus, 0) << r.out;
    // Said once when the first write fails, and at the end what the file holds.
    const std::size_t first = r.out.find(cannot + c.checkpoint + " ]; the run goes on without it.\n");
    EXPECT_NE(first, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(cannot, first + 1), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.ending + " ! ! ! WARNING: The checkpoint file [ " + c.checkpoint +
                         " ] is stale: " + c.stale + "\n\n===== (^ _ ^) =====\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(c.continued ? test::ReadFile(dir.File(c.checkpoint)) : "", earlier);
    EXPECT_FALSE(test::FileExists(dir.File(c.checkpoint + ".part")));
    if (!c.continued) {
      EXPECT_FALSE(test::FileExists(dir.File(c.checkpoint)));
    }
  }
}

// The number in the "generation" line of a checkpoint file.
int CheckpointGeneration(const std::string& path) {
  std::smatch m;
  const std::string text = test::ReadFile(path);
  static const std::regex line(R"(\ngeneration (\d+)\n)");
  return std::regex_search(text, m, line) ? std::stoi(m[1]) : -1;
}

TEST(ContinueRun, AKillDuringTheCheckpointWriteLeavesTheEarlierOneWhole) {
  // Killed outright again and again while it writes its checkpoint every
  // generation, the run goes on each time from a whole checkpoint.
  const unsigned seed = static_cast<unsigned>(std::time(nullptr));
  std::mt19937 random(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  // A small colony spends most of its time on the checkpoint.
  TempDir dir;
  CopyExample(dir, "lj13", "lj13.inp", {{5, "2"}, {6, "1000000"}});
  int last = -1;
  for (int round = 0; round < 24; ++round) {
    RunOptions o = OneThread(dir);
    const long wait = static_cast<long>(random() % 20000);
    bool sent = false;
    o.onOutput = [&](const std::string& out, pid_t pid) {
      // Once the search runs (and a continued run has read its checkpoint).
      if (!sent && !Rows(out).empty()) {
        std::this_thread::sleep_for(std::chrono::microseconds(wait));
        ::kill(pid, SIGKILL);
        sent = true;
      }
    };
    std::vector<std::string> args = {"--checkpoint-interval", "0", "lj13.inp"};
    if (round > 0) args.insert(args.begin(), "--continue");
    const RunResult r = RunProgram(MELLIFLUX_ATOMOPT_BIN, args, o);
    ASSERT_EQ(r.signal, SIGKILL) << r.out;
    if (round > 0) {
      EXPECT_EQ(ContinuedFrom(r.out), last) << r.out;
    }
    last = CheckpointGeneration(dir.File("lj13.checkpoint"));
    ASSERT_GE(last, 0);
  }
  SetGenerations(dir, "lj13.inp", last + 2);
  const RunResult r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {"--continue", "lj13.inp"}, OneThread(dir));
  EXPECT_EQ(r.exitStatus, 0) << r.out;
  EXPECT_EQ(Rows(r.out).size(), 2u);
  EXPECT_TRUE(test::FileExists(dir.File("lj13.xyz")));
}

TEST(ContinueRun, AWriteThatFindsNoRoomLeavesTheOldCheckpoint) {
  // The new checkpoint goes to NAME.part first; here every write of it
  // stops half-way (the file size limit, as on a full disk).
  TempDir dir;
  CopyExample(dir, "lj13", "lj13.inp", {{6, "5"}});
  ASSERT_EQ(RunProgram(MELLIFLUX_ATOMOPT_BIN, {"lj13.inp"}, OneThread(dir)).exitStatus, 0);
  const std::string before = test::ReadFile(dir.File("lj13.checkpoint"));
  SetGenerations(dir, "lj13.inp", 8);
  RunOptions o = OneThread(dir);
  o.fileSizeLimit = static_cast<long long>(before.size() / 2);
  const RunResult r = RunProgram(
      MELLIFLUX_ATOMOPT_BIN, {"--continue", "--checkpoint-interval", "0", "lj13.inp"}, o);
  EXPECT_EQ(Rows(r.out).size(), 3u) << r.out;
  EXPECT_NE(r.out.find("Cannot write the checkpoint file [ lj13.checkpoint ]"), std::string::npos)
      << r.out;
  EXPECT_TRUE(test::ReadFile(dir.File("lj13.checkpoint")) == before);
  EXPECT_FALSE(test::FileExists(dir.File("lj13.checkpoint.part")));
  const RunResult again =
      RunProgram(MELLIFLUX_ATOMOPT_BIN, {"--continue", "lj13.inp"}, OneThread(dir));
  EXPECT_EQ(again.exitStatus, 0);
  EXPECT_EQ(ContinuedFrom(again.out), 5);
}

// What another user plants under the temporary names of the checkpoint in
// a shared directory: a link to a file of the user who runs the search,
// which the write of the search or that of the error exit would fill, or
// a pipe nobody reads, in which the write would stop for ever. Each is
// removed and the checkpoint written as a file of its own.
TEST(ContinueRun, WhatIsPlantedAtTheTemporaryNamesIsReplacedNotFollowed) {
  TempDir dir;
  CopyExample(dir, "lj13", "lj13.inp", {{6, "6"}});
  const std::string victim = dir.Write("victim", "precious\n");
  struct Plant {
    std::string name;
    std::function<void(const std::string&)> make;
  };
  const std::vector<Plant> plants = {
      {"a link at .part",
       [&](const std::string& part) { ASSERT_EQ(::symlink(victim.c_str(), part.c_str()), 0); }},
      {"a pipe at .part",
       [](const std::string& part) { ASSERT_EQ(::mkfifo(part.c_str(), 0644), 0); }},
  };
  for (const Plant& p : plants) {
    SCOPED_TRACE(p.name);
    fs::remove_all(dir.File("lj13-LM"));
    fs::remove(dir.File("lj13.checkpoint"));
    p.make(dir.File("lj13.checkpoint.part"));
    // The error exit writes the last state through its own temporary name.
    ASSERT_EQ(::symlink(victim.c_str(), dir.File("lj13.checkpoint.exit.part").c_str()), 0);
    RunOptions o = OneThread(dir);
    o.timeoutSeconds = 60;
    bool sent = false;
    o.onOutput = [&](const std::string& out, pid_t pid) {
      if (!sent && Rows(out).size() >= 2) {
        ::kill(pid, SIGTERM);
        sent = true;
      }
    };
    const RunResult r =
        RunProgram(MELLIFLUX_ATOMOPT_BIN, {"--checkpoint-interval", "0", "lj13.inp"}, o);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitStatus, 1) << r.out;
    EXPECT_EQ(test::ReadFile(victim), "precious\n");
    for (const char* name : {"lj13.checkpoint.part", "lj13.checkpoint.exit.part"}) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(dir.File(name)))) << name;
    }
    struct stat info {};
    ASSERT_EQ(::lstat(dir.File("lj13.checkpoint").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    const RunResult again =
        RunProgram(MELLIFLUX_ATOMOPT_BIN, {"--continue", "lj13.inp"}, OneThread(dir));
    EXPECT_EQ(again.exitStatus, 0) << again.out;
    EXPECT_GE(ContinuedFrom(again.out), 1);
  }
}

// ---------------------------------------------------------------- the first population

// The stand-in calculator of external-lj behind a wrapper that says on
// standard output when a calculation has finished ("done opt" for a
// relaxation, "done energy" for an energy), so that a test can stop the
// run at a chosen calculation.
void AnnouncingCalculator(const TempDir& dir) {
  fs::rename(dir.File("ljcalc.sh"), dir.File("calc.sh"));
  dir.Write("ljcalc.sh", "sh ./calc.sh \"$@\"; status=$?; echo \"done $1\"; exit $status\n");
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(ContinueRun, AStopInTheFirstPopulationKeepsTheCalculationsDone) {
  // An outside program's first population may take hours: a run stopped
  // in it (here after its third relaxation) continues with the relaxations
  // that are left, and ends as the uninterrupted run.
  TempDir whole, parts;
  for (const TempDir* d : {&whole, &parts}) {
    CopyExample(*d, "external-lj", "lj7-external.inp", {{6, "3"}});
    AnnouncingCalculator(*d);
  }
  const RunResult a =
      RunProgram(MELLIFLUX_ATOMOPT_BIN, {"--seed", "31", "lj7-external.inp"}, OneThread(whole));
  ASSERT_EQ(a.exitStatus, 0) << a.out;

  RunOptions o = OneThread(parts);
  bool sent = false;
  o.onOutput = [&](const std::string& out, pid_t pid) {
    if (!sent && Count(out, "done opt") >= 3) {
      ::kill(pid, SIGTERM);
      sent = true;
    }
  };
  const RunResult b = RunProgram(MELLIFLUX_ATOMOPT_BIN, {"--seed", "31", "lj7-external.inp"}, o);
  ASSERT_EQ(b.exitStatus, 1) << b.out;
  EXPECT_TRUE(Rows(b.out).empty());
  const std::string record = test::ReadFile(parts.File("lj7.checkpoint"));
  EXPECT_NE(record.find("\nfirst-population "), std::string::npos);

  const RunResult c =
      RunProgram(MELLIFLUX_ATOMOPT_BIN, {"--continue", "lj7-external.inp"}, OneThread(parts));
  ASSERT_EQ(c.exitStatus, 0) << c.out;
  EXPECT_EQ(ContinuedFrom(c.out), 0);
  EXPECT_EQ(Rows(c.out), Rows(a.out));
  EXPECT_EQ(FinalEnergyLine(c.out), FinalEnergyLine(a.out));
  const std::vector<std::string> results = AtomoptResults("lj7");
  EXPECT_TRUE(Results(parts, results) == Results(whole, results));
  // No relaxation is done twice, but the one the signal cut short.
  EXPECT_LE(Count(b.out, "done opt") + Count(c.out, "done opt"), Count(a.out, "done opt") + 1);
}

TEST(ContinueRun, AKillAfterTheFirstPopulationLeavesACheckpoint) {
  // The first relaxed population is written at once, whatever the
  // interval: a run killed outright in its first generations continues.
  struct Case {
    std::string binary, folder, input;
    std::vector<std::pair<int, std::string>> edits;
    std::vector<std::string> results;
  };
  const std::vector<Case> cases = {
      {kAtomopt, "lj13", "lj13.inp", {{6, "4"}}, AtomoptResults("lj13")},
      {kRigidopt, "tip4p-water", "water6.inp", {{3, "12"}}, RigidoptResults("water6")},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.input);
    TempDir whole, parts;
    CopyExample(whole, k.folder, k.input, k.edits);
    CopyExample(parts, k.folder, k.input, k.edits);
    const RunResult a = RunProgram(k.binary, {"--seed", "5", k.input}, OneThread(whole));
    ASSERT_EQ(a.exitStatus, 0) << a.out;
    RunOptions o = OneThread(parts);
    bool sent = false;
    o.onOutput = [&](const std::string& out, pid_t pid) {
      if (!sent && !Rows(out).empty()) {
        ::kill(pid, SIGKILL);
        sent = true;
      }
    };
    const RunResult b = RunProgram(k.binary, {"--seed", "5", k.input}, o);
    ASSERT_EQ(b.signal, SIGKILL);
    const RunResult c = RunProgram(k.binary, {"--continue", k.input}, OneThread(parts));
    ASSERT_EQ(c.exitStatus, 0) << c.out;
    const int from = ContinuedFrom(c.out);
    ASSERT_GE(from, 0);
    const std::vector<std::string> all = Rows(a.out);
    EXPECT_EQ(Rows(c.out), std::vector<std::string>(all.begin() + from, all.end()));
    EXPECT_TRUE(Results(parts, k.results) == Results(whole, k.results));
  }
}

TEST(ContinueRun, ARunKilledBeforeItSavedAnythingBlocksNothing) {
  // Killed in its first calculation, the run leaves an empty result
  // directory and no checkpoint: nothing to continue, and nothing in the
  // way of running it again.
  TempDir dir;
  CopyExample(dir, "external-lj", "lj7-external.inp", {{6, "2"}});
  AnnouncingCalculator(dir);
  RunOptions o = OneThread(dir);
  bool sent = false;
  o.onOutput = [&](const std::string& out, pid_t pid) {
    if (!sent && out.find("done ") != std::string::npos) {
      ::kill(pid, SIGKILL);
      sent = true;
    }
  };
  const RunResult b = RunProgram(MELLIFLUX_ATOMOPT_BIN, {"lj7-external.inp"}, o);
  ASSERT_EQ(b.signal, SIGKILL);
  ASSERT_TRUE(fs::is_directory(dir.File("lj7-LM")));
  ASSERT_FALSE(test::FileExists(dir.File("lj7.checkpoint")));

  const RunResult c =
      RunProgram(MELLIFLUX_ATOMOPT_BIN, {"--continue", "lj7-external.inp"}, OneThread(dir));
  EXPECT_EQ(c.exitStatus, 1);
  EXPECT_NE(c.out.find("Error occurs: Cannot find the checkpoint file [ lj7.checkpoint ] to "
                       "continue the run: there is nothing to continue; start the run without "
                       "--continue.\n"),
            std::string::npos)
      << c.out;

  const RunResult again = RunProgram(MELLIFLUX_ATOMOPT_BIN, {"lj7-external.inp"}, OneThread(dir));
  EXPECT_EQ(again.exitStatus, 0) << again.out;
  EXPECT_TRUE(test::FileExists(dir.File("lj7-LM/0.xyz")));
}

TEST(ContinueRun, TheSlurmChainStartsAfreshWithoutACheckpoint) {
  // A follow-up job whose run had not written a checkpoint yet (killed in
  // its first calculation, say) starts the run anew. The batch script runs
  // here as a plain script, with the stand-in calculator's input.
  TempDir dir;
  CopyExample(dir, "external-lj", "lj7-external.inp", {{6, "2"}});
  fs::copy(std::string(MELLIFLUX_EXAMPLES_DIR) + "/slurm/melliflux.sbatch",
           dir.File("melliflux.sbatch"));
  ASSERT_EQ(::mkdir(dir.File("lj7-LM").c_str(), 0775), 0);  // what the killed run left
  RunOptions o = OneThread(dir);
  o.env["MELLIFLUX_CONTINUE"] = "1";
  o.env["MELLIFLUX_PROGRAM"] = MELLIFLUX_ATOMOPT_BIN;
  o.env["MELLIFLUX_INPUT"] = "lj7-external.inp";
  const RunResult r = RunProgram("/bin/bash", {"melliflux.sbatch"}, o);
  EXPECT_EQ(r.exitStatus, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("melliflux.sbatch: no checkpoint [ lj7.checkpoint ] yet: the run starts "
                       "afresh.\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(ContinuedFrom(r.out), -1);
  EXPECT_TRUE(test::FileExists(dir.File("lj7.xyz")));

  // With the checkpoint there, the follow-up job continues.
  SetGenerations(dir, "lj7-external.inp", 3);
  const RunResult next = RunProgram("/bin/bash", {"melliflux.sbatch"}, o);
  EXPECT_EQ(next.exitStatus, 0) << next.out << next.err;
  EXPECT_EQ(ContinuedFrom(next.out), 2);
}

// ---------------------------------------------------------------- edited energies

// The checkpoint text with the energy of the k-th line that starts with key
// replaced by value, and the checksum made to fit again: a file edited by
// someone who knows the format.
std::string WithEnergy(const std::string& text, const std::string& key, int k, double value) {
  std::size_t at = 0;
  for (int n = 0; n <= k; ++n) {
    at = text.find("\n" + key + " ", at + 1);
    if (at == std::string::npos) return text;
  }
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(bits));
  std::string edited = text;
  edited.replace(at + key.size() + 2, 16, hex);
  return test::Resealed(edited);
}

TEST(ContinueRun, EnergiesThatTheStructuresDoNotHaveAreRefused) {
  struct Case {
    std::string name, binary, folder, input;
    int generationLine;
    std::string key;
    int k;
    double energy;
    std::string message;  // "" : accepted
  };
  const std::string misfit = "does not fit this run: it holds the energy ";
  const std::string damaged = "is cut off or damaged.";
  const std::vector<Case> cases = {
      {"nectar far below", kAtomopt, "lj13", "lj13.inp", 6, "nectar", 3, -1e300,
       misfit + "-1e+300 for nectar 4, whose structure has the energy "},
      {"minimum a little below", kAtomopt, "lj13", "lj13.inp", 6, "minimum", 0, -44.33,
       misfit + "-44.33 for minimum 1, whose structure has the energy "},
      {"global minimum", kAtomopt, "lj13", "lj13.inp", 6, "best", 0, -50.0,
       misfit + "-50 for the global minimum, whose structure has the energy "},
      {"the best energy beside it", kAtomopt, "lj13", "lj13.inp", 6, "best-energy", 0, -50.0,
       damaged},
      {"beyond the failure energy", kAtomopt, "lj13", "lj13.inp", 6, "nectar", 0, 1e5, damaged},
      {"a failed structure", kAtomopt, "lj13", "lj13.inp", 6, "nectar", 5, 9999.0, ""},
      {"outside program beyond the failure energy", kAtomopt, "external-lj", "lj7-external.inp",
       6, "nectar", 2, 12345.0, damaged},
      {"outside program failed", kAtomopt, "external-lj", "lj7-external.inp", 6, "nectar", 2,
       9999.0, ""},
      {"rigid nectar far below", kRigidopt, "tip4p-water", "water6.inp", 3, "nectar", 1, -1e300,
       misfit + "-1e+300 for nectar 2, whose structure has the energy "},
      {"rigid sound nectar as broken", kRigidopt, "tip4p-water", "water6.inp", 3, "nectar", 1,
       std::numeric_limits<double>::quiet_NaN(), misfit + "nan for nectar 2, whose structure "},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TempDir dir;
    CopyExample(dir, k.folder, k.input, {{k.generationLine, "2"}});
    ASSERT_EQ(RunProgram(k.binary, {"--seed", "3", k.input}, OneThread(dir)).exitStatus, 0);
    const std::string name = k.folder == "external-lj" ? "lj7" : k.input.substr(0, k.input.find('.'));
    const std::string path = dir.File(name + ".checkpoint");
    const std::string text = test::ReadFile(path);
    const std::string edited = WithEnergy(text, k.key, k.k, k.energy);
    ASSERT_NE(edited, text);
    test::WriteFile(path, edited);
    std::vector<std::string> lines = Lines(test::ReadFile(dir.File(k.input)));
    lines[static_cast<std::size_t>(k.generationLine - 1)] = "3";
    std::string input;
    for (const std::string& l : lines) input += l + "\n";
    dir.Write(k.input, input);
    const RunResult r = RunProgram(k.binary, {"--continue", k.input}, OneThread(dir));
    if (k.message.empty()) {
      EXPECT_EQ(r.exitStatus, 0) << r.out;
      continue;
    }
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_NE(r.out.find("Error occurs: The checkpoint file [ " + name + ".checkpoint ] " +
                         k.message),
              std::string::npos)
        << r.out;
  }
}

}  // namespace
}  // namespace melliflux

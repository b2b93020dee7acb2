// atomopt with the Socket force field as a user runs it: ASE's socket client
// (Debian's python3-ase, skipped where it is missing) with its Lennard-Jones
// and EMT calculators, two clients at once, a client killed mid-run, a run
// ended by a signal, and the shipped example, run through and stopped and continued.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AseClient.h"
#include "CliHarness.h"
#include "ContinuedRun.h"
#include "TestSupport.h"

namespace melliflux {
namespace {

using test::AseClient;
using test::RunOptions;
using test::RunProgram;
using test::RunResult;
using test::TempDir;

#define REQUIRE_ASE() \
  if (!test::HaveAse()) GTEST_SKIP() << "python3-ase is not installed (scripts/install-deps.sh)"

std::string FreshName() {
  static int counter = 0;
  return "melliflux-cli-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

bool SocketFileGone(const std::string& name) {
  struct stat st;
  return ::lstat(("/tmp/ipi_" + name).c_str(), &st) != 0;
}

// The icosahedron of 13 atoms with nearest-neighbour distance d, each
// coordinate moved by up to 0.1 d at random: a start near the minimum, not
// at it.
std::string SeedFile(const std::string& symbol, double d, unsigned seed) {
  const double phi = (1.0 + std::sqrt(5.0)) / 2.0;
  // The vertices (0, +-1, +-phi) are 2 apart and sqrt(1 + phi^2) from the centre;
  // a Mackay icosahedron's radius is 0.951 of its edge.
  const double scale = d / std::sqrt(1.0 + phi * phi);
  std::mt19937 engine(seed);
  std::uniform_real_distribution<double> jitter(-0.1 * d, 0.1 * d);
  std::string text = "13\nseed\n";
  const auto atom = [&](double x, double y, double z) {
    char line[128];
    std::snprintf(line, sizeof line, "%s %.8f %.8f %.8f\n", symbol.c_str(), x + jitter(engine),
                  y + jitter(engine), z + jitter(engine));
    text += line;
  };
  atom(0, 0, 0);
  for (const double a : {-1.0, 1.0}) {
    for (const double b : {-phi, phi}) {
      atom(0, a * scale, b * scale);
      atom(a * scale, b * scale, 0);
      atom(b * scale, 0, a * scale);
    }
  }
  return text;
}

// The input of a short search from a seed file, on the socket name.
void WriteSearch(const TempDir& dir, const std::string& name, const std::string& seed,
                 int population, int generations, const std::string& more) {
  dir.Write("seed.xyz", seed);
  const bool waits = more.find("wait ") != std::string::npos;
  dir.Write("socket.ff", "address unix:" + name + "\n" + (waits ? "" : "wait 30\n") + more);
  dir.Write("in.inp", "13\nseed.xyz\nSocket\nsocket.ff\n" + std::to_string(population) + "\n" +
                          std::to_string(generations) + "\n4\n2.0\nresult\n2\n");
}

double FinalEnergy(const std::string& out) {
  std::smatch m;
  static const std::regex line(R"( \* Final Global Minimal Energy: +(-?\d+\.\d+)\n)");
  if (!std::regex_search(out, m, line)) return NAN;
  return std::stod(m[1]);
}

RunOptions Threads(const TempDir& dir, int threads) {
  RunOptions o = test::InDir(dir.Path());
  o.env["OMP_NUM_THREADS"] = std::to_string(threads);
  o.timeoutSeconds = 240;
  return o;
}

TEST(SocketRun, TwoAseClientsRelaxLj13AtOnce) {
  REQUIRE_ASE();
  TempDir dir;
  const std::string name = FreshName();
  WriteSearch(dir, name, SeedFile("Ar", 1.1, 5), 4, 2, "clients 2\n");
  AseClient a(name, "Ar13", "lj");
  AseClient b(name, "Ar13", "lj");
  const RunResult r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {"in.inp"}, Threads(dir, 2));
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  EXPECT_NE(r.out.find("Potential from i-PI socket clients will be constructed from [ socket.ff ].\n"
                       "Waiting for 2 clients at [ /tmp/ipi_" + name + " ] ...\n"
                       "2 clients connected.\n"),
            std::string::npos)
      << r.out;
  EXPECT_NEAR(FinalEnergy(r.out), -44.326801, 1e-6);
  // Both were told to exit, and the socket file is gone.
  EXPECT_TRUE(a.EndsWithin(10));
  EXPECT_TRUE(b.EndsWithin(10));
  EXPECT_EQ(a.Status(), 0);
  EXPECT_EQ(b.Status(), 0);
  EXPECT_TRUE(SocketFileGone(name));
}

TEST(SocketRun, AClientKilledMidRunCostsItsStructureOnly) {
  REQUIRE_ASE();
  TempDir dir;
  const std::string name = FreshName();
  WriteSearch(dir, name, SeedFile("Ar", 1.1, 6), 4, 2, "clients 2\n");
  AseClient a(name, "Ar13", "lj");
  AseClient b(name, "Ar13", "lj");
  RunOptions o = Threads(dir, 2);
  bool killed = false;
  o.onOutput = [&](const std::string& out, pid_t) {
    if (!killed && out.find("optimization starts!") != std::string::npos) {
      a.Kill();
      killed = true;
    }
  };
  const RunResult r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {"in.inp"}, o);
  ASSERT_TRUE(killed);
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  EXPECT_LT(FinalEnergy(r.out), -40.0);
  EXPECT_TRUE(b.EndsWithin(10));
  EXPECT_EQ(b.Status(), 0);
  EXPECT_TRUE(SocketFileGone(name));
}

TEST(SocketRun, ASignalEndsTheRunAndTheClientsAreToldToExit) {
  REQUIRE_ASE();
  TempDir dir;
  const std::string name = FreshName();
  WriteSearch(dir, name, SeedFile("Ar", 1.1, 7), 8, 50, "");
  AseClient a(name, "Ar13", "lj");
  RunOptions o = Threads(dir, 1);
  o.onOutput = [](const std::string& out, pid_t pid) {
    if (out.find("optimization starts!") != std::string::npos) ::kill(pid, SIGTERM);
  };
  const RunResult r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {"in.inp"}, o);
  EXPECT_EQ(r.exitStatus, 1) << r.out;
  EXPECT_NE(r.out.find("Error occurs: Recieve signal: SIGTERM"), std::string::npos) << r.out;
  EXPECT_TRUE(a.EndsWithin(10));
  EXPECT_EQ(a.Status(), 0);
  EXPECT_TRUE(SocketFileGone(name));
}

// A funnel search stopped by a signal goes on from its checkpoint with its
// clients at another address; a changed unit does not fit the checkpoint.
TEST(SocketRun, AContinuedRunMayMoveItsClientsButNotChangeItsUnit) {
  REQUIRE_ASE();
  TempDir dir;
  const std::string first = FreshName();
  WriteSearch(dir, first, SeedFile("Ar", 1.1, 10), 4, 6, "");
  RunResult r;
  {
    AseClient a(first, "Ar13", "lj");
    RunOptions o = Threads(dir, 1);
    o.onOutput = [](const std::string& out, pid_t pid) {
      static const std::regex second(R"(\n +2 +-?\d+\.\d{8} )");
      if (std::regex_search(out, second)) ::kill(pid, SIGTERM);
    };
    r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {"--funnel", "--seed", "3", "in.inp"}, o);
    ASSERT_EQ(r.exitStatus, 1) << r.out;
    EXPECT_TRUE(a.EndsWithin(10));
  }
  ASSERT_TRUE(test::FileExists(dir.File("result.checkpoint"))) << r.out;

  const std::string second = FreshName();
  dir.Write("socket.ff", "address unix:" + second + "\nwait 30\nunit hartree\n");
  r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {"--funnel", "--continue", "in.inp"}, Threads(dir, 1));
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(r.out.find("its force-field parameters differ from those in [ socket.ff ]."),
            std::string::npos)
      << r.out;

  dir.Write("socket.ff", "# moved\naddress unix:" + second + "\nclients 1\nwait 30\n");
  AseClient b(second, "Ar13", "lj");
  r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {"--funnel", "--continue", "in.inp"}, Threads(dir, 1));
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  EXPECT_NE(r.out.find("Continued from:               generation "), std::string::npos);
  EXPECT_LT(FinalEnergy(r.out), -40.0);
  EXPECT_TRUE(b.EndsWithin(10));
  EXPECT_TRUE(SocketFileGone(first));
  EXPECT_TRUE(SocketFileGone(second));
}

TEST(SocketRun, NoClientEndsTheRunWithItsMessage) {
  TempDir dir;
  const std::string name = FreshName();
  WriteSearch(dir, name, SeedFile("Ar", 1.1, 8), 4, 1, "wait 0.3\n");
  const RunResult r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {"in.inp"}, Threads(dir, 1));
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(r.out.find("Error occurs: Only 0 of 1 clients connected to [ /tmp/ipi_" + name +
                       " ] within 0.3 s.\n"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(SocketFileGone(name));
}

// The minimum found on ASE's EMT energies is a minimum of ASE's own: ASE's
// relaxation of the result goes nowhere, and has the same energy.
TEST(SocketRun, EmtMinimumIsTheMinimumOfAnAseRelaxation) {
  REQUIRE_ASE();
  TempDir dir;
  const std::string name = FreshName();
  WriteSearch(dir, name, SeedFile("Cu", 2.45, 9), 2, 1, "");
  AseClient a(name, "Cu13", "emt");
  const RunResult r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {"in.inp"}, Threads(dir, 1));
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  const double found = FinalEnergy(r.out);
  const std::string script = dir.Write(
      "relax.py",
      "from ase.io import read\n"
      "from ase.calculators.emt import EMT\n"
      "from ase.optimize import BFGS\n"
      "atoms = read('result.xyz')\n"
      "atoms.set_chemical_symbols(['Cu'] * len(atoms))\n"
      "atoms.calc = EMT()\n"
      "BFGS(atoms, logfile=None).run(fmax=1e-6, steps=1000)\n"
      "print('%.10f' % atoms.get_potential_energy())\n");
  const RunResult ase =
      RunProgram(test::kDebianPython, {script}, test::InDir(dir.Path()));
  ASSERT_EQ(ase.exitStatus, 0) << ase.err;
  EXPECT_NEAR(std::stod(ase.out), found, 1e-6);
}

TEST(SocketRun, TheAseEmtExampleRuns) {
  REQUIRE_ASE();
  TempDir dir;
  test::CopyExample(dir, "socket-ase-emt", "cu13.inp", {{5, "4"}, {6, "1"}});
  // The example's socket name, made this run's own.
  const std::string name = FreshName();
  std::string ff = test::ReadFile(dir.File("socket.ff"));
  std::string run = test::ReadFile(dir.File("run.sh"));
  ff = std::regex_replace(ff, std::regex("melliflux-cu13"), name);
  run = std::regex_replace(run, std::regex("melliflux-cu13"), name);
  dir.Write("socket.ff", ff);
  dir.Write("run.sh", run);
  RunOptions o = test::InDir(dir.Path());
  o.env["ATOMOPT"] = MELLIFLUX_ATOMOPT_BIN;
  o.timeoutSeconds = 240;
  const RunResult r = RunProgram("/bin/bash", {"run.sh"}, o);
  ASSERT_EQ(r.exitStatus, 0) << r.out << r.err;
  // EMT energies are relative to the bulk metal: the Cu13 icosahedron has
  // 9.36 eV; a short search gets near it, a failed one has 9999.
  EXPECT_GT(FinalEnergy(r.out), 9.3);
  EXPECT_LT(FinalEnergy(r.out), 12.0);
  EXPECT_TRUE(test::FileExists(dir.File("cu13.xyz")));
  EXPECT_TRUE(SocketFileGone(name));
}

// The shipped example as a long run of it goes, seeded on one thread: stopped
// part-way by the batch system's signal and continued with fresh clients,
// it ends as the uninterrupted run. EMT in the clients is the same
// arithmetic on the same coordinates each time, so the energies and files
// are compared exactly.
TEST(SocketRun, TheAseEmtExampleStoppedAndContinuedEndsAsTheUninterruptedRun) {
  REQUIRE_ASE();
  const std::vector<std::string> results = {"cu13.xyz", "cu13.gjf", "cu13-LM/"};
  const std::size_t stopAfter = 1;
  // The example with two generations of four, on a socket name of its own,
  // and a run of it with the example's two clients.
  const auto prepare = [](const TempDir& dir) {
    test::CopyExample(dir, "socket-ase-emt", "cu13.inp", {{5, "4"}, {6, "2"}});
    const std::string name = FreshName();
    const std::string ff = test::ReadFile(dir.File("socket.ff"));
    dir.Write("socket.ff", std::regex_replace(ff, std::regex("melliflux-cu13"), name));
    return name;
  };
  const auto run = [](const std::string& name, const std::vector<std::string>& args,
                      const RunOptions& o) {
    AseClient a(name, "Cu13", "emt");
    AseClient b(name, "Cu13", "emt");
    const RunResult r = RunProgram(MELLIFLUX_ATOMOPT_BIN, args, o);
    EXPECT_TRUE(a.EndsWithin(10));
    EXPECT_TRUE(b.EndsWithin(10));
    EXPECT_TRUE(SocketFileGone(name));
    return r;
  };
  TempDir whole, parts;
  const std::string wholeName = prepare(whole);
  const RunResult a = run(wholeName, {"--seed", "2026", "cu13.inp"}, Threads(whole, 1));
  ASSERT_EQ(a.exitStatus, 0) << a.out;
  ASSERT_GT(test::Rows(a.out).size(), stopAfter);

  const std::string name = prepare(parts);
  RunOptions o = Threads(parts, 1);
  bool sent = false;
  o.onOutput = [&](const std::string& out, pid_t pid) {
    if (!sent && test::Rows(out).size() >= stopAfter) {
      ::kill(pid, SIGTERM);
      sent = true;
    }
  };
  const RunResult b = run(name, {"--seed", "2026", "cu13.inp"}, o);
  ASSERT_EQ(b.exitStatus, 1) << b.out;
  EXPECT_NE(b.out.find("Error occurs: Recieve signal: SIGTERM"), std::string::npos) << b.out;

  const RunResult c = run(name, {"--continue", "cu13.inp"}, Threads(parts, 1));
  ASSERT_EQ(c.exitStatus, 0) << c.out;
  test::ExpectEndsAsTheUninterruptedRun(a, whole, c, parts, stopAfter, results);
}

// CP2K's GFN1-xTB serves as a client: the CP2K example computes the energy
// of its seed structure and its client ends when atomopt is stopped. (A whole
// search takes CP2K minutes: the SCF of distorted C4 structures is slow.)
TEST(SocketRun, TheCp2kExampleServesAnEnergy) {
  if (::access("/usr/bin/cp2k", X_OK) != 0) {
    GTEST_SKIP() << "cp2k is not installed (Debian's cp2k, scripts/install-deps.sh)";
  }
  TempDir dir;
  test::CopyExample(dir, "socket-cp2k-xtb", "c4.inp", {{2, "seed.xyz"}});
  dir.Write("seed.xyz", "4\nrhombus\nC 0 0 0\nC 1.45 0 0\nC 0.725 1.256 0\nC 0.725 -1.256 0\n");
  const std::string name = FreshName();
  for (const char* file : {"socket.ff", "cp2k-client.inp"}) {
    const std::string text = test::ReadFile(dir.File(file));
    dir.Write(file, std::regex_replace(text, std::regex("melliflux-c4"), name));
  }
  test::ClientProcess cp2k({"/usr/bin/cp2k", "cp2k-client.inp"}, dir.Path());
  RunOptions o = Threads(dir, 1);
  // Stopped once the seed's energy is there.
  o.onOutput = [](const std::string& out, pid_t pid) {
    if (out.find("with energy:") != std::string::npos) ::kill(pid, SIGTERM);
  };
  const RunResult r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {"c4.inp"}, o);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex(R"(with energy: +(-?\d+\.\d+)\n)")))
      << r.out << r.err;
  // GFN1-xTB's C4, in Hartree: about -8.
  EXPECT_LT(std::stod(m[1]), -6.0);
  EXPECT_GT(std::stod(m[1]), -10.0);
  EXPECT_TRUE(cp2k.EndsWithin(30));
  EXPECT_TRUE(SocketFileGone(name));
}

}  // namespace
}  // namespace melliflux

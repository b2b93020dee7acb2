// The Socket force field: its parameter file, its socket file, and what it
// does with clients that behave and clients that do not (scripted clients
// in this process), and against ASE's own socket client and calculators
// (Debian's python3-ase; skipped where it is missing).

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ForceFieldLennardJones.h"
#include "ForceFieldSocket.h"
#include "IpiProtocol.h"
#include "../LennardJonesFixtures.h"
#include "AseClient.h"
#include "PotentialEnergySurface.h"
#include "TestSupport.h"

namespace melliflux::test {
namespace {

std::string ErrorLine(const std::string& message) {
  std::string quoted;
  for (char c : message) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) quoted += '\\';
    quoted += c;
  }
  return "Error occurs: " + quoted + "\n";
}

// The test process: a death test's child (which runs the test again up to
// its statement) counts as its parent, so that both use the same names.
long TestProcess() {
  const std::string cmdline = ReadFile("/proc/self/cmdline");
  return cmdline.find("gtest_internal_run_death_test") != std::string::npos ? ::getppid()
                                                                            : ::getpid();
}

// A socket name of this test process and test alone, numbered within the
// test (as its death tests' children number them too).
std::string FreshName() {
  static std::string test;
  static int counter = 0;
  const std::string current = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  if (current != test) {
    test = current;
    counter = 0;
  }
  return "melliflux-test-" + std::to_string(TestProcess()) + "-" + current.substr(0, 40) + "-" +
         std::to_string(counter++);
}

std::string SocketPath(const std::string& name) { return "/tmp/ipi_" + name; }

bool PathExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// ---------------------------------------------------------------------------
// Scripted clients: each runs in a thread of its own, connects as soon as the
// socket is there, and answers the driver as its behaviour says. The energy
// of a good one is the harmonic 0.5 |x|^2 (Hartree, x in Bohr), forces -x.

enum class Behaviour { kGood, kGarbage, kStall, kWrongCount, kNaN, kHangUp };

class ScriptedClient {
 public:
  ScriptedClient(const std::string& name, Behaviour b)
      : thread_([this, name, b] { Run(SocketPath(name), b); }) {}
  ~ScriptedClient() {
    stop_ = true;
    thread_.join();
  }
  bool GotExit() const { return gotExit_; }
  bool Ended() const { return ended_; }
  int Served() const { return served_; }

 private:
  bool ReadAll(int fd, void* b, std::size_t n) {
    char* p = static_cast<char*>(b);
    while (n > 0) {
      const ssize_t r = ::recv(fd, p, n, 0);
      if (r <= 0) return false;
      p += r;
      n -= static_cast<std::size_t>(r);
    }
    return true;
  }
  static void Send(int fd, const void* b, std::size_t n) {
    (void)::send(fd, b, n, MSG_NOSIGNAL);
  }
  static void SendWord(int fd, const char* w) {
    const std::string s = ipi::Word(w);
    Send(fd, s.data(), s.size());
  }

  void Run(const std::string& path, Behaviour b) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    while (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      if (stop_) {
        ::close(fd);
        ended_ = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    timeval tv{0, 100000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    bool haveData = false;
    std::vector<double> x;
    for (;;) {
      char word[ipi::kWordLength];
      std::size_t got = 0;
      while (got < sizeof word) {
        const ssize_t r = ::recv(fd, word + got, sizeof word - got, 0);
        if (r == 0) {
          ended_ = true;
          ::close(fd);
          return;
        }
        if (r < 0) {
          if (stop_) {
            ::close(fd);
            return;
          }
          continue;
        }
        got += static_cast<std::size_t>(r);
      }
      const std::string w(word, sizeof word);
      if (w == ipi::Word("EXIT")) {
        gotExit_ = true;
      } else if (w == ipi::Word("STATUS")) {
        if (b == Behaviour::kGarbage) {
          Send(fd, "\x01garbage!!!!", 12);
        } else if (b == Behaviour::kHangUp) {
          ::close(fd);
          ended_ = true;
          return;
        } else if (haveData && b == Behaviour::kStall) {
          // Never answers: the driver's time limit has to end the wait.
        } else {
          SendWord(fd, haveData ? "HAVEDATA" : "READY");
        }
      } else if (w == ipi::Word("POSDATA")) {
        double cell[18];
        std::int32_t n = 0;
        ReadAll(fd, cell, sizeof cell);
        ReadAll(fd, &n, sizeof n);
        x.resize(3 * static_cast<std::size_t>(n));
        ReadAll(fd, x.data(), x.size() * sizeof(double));
        haveData = true;
      } else if (w == ipi::Word("GETFORCE")) {
        double e = 0.0;
        std::vector<double> f(x.size());
        for (std::size_t i = 0; i < x.size(); ++i) {
          e += 0.5 * x[i] * x[i];
          f[i] = -x[i];
        }
        if (b == Behaviour::kNaN) e = std::nan("");
        std::int32_t n = static_cast<std::int32_t>(x.size() / 3);
        if (b == Behaviour::kWrongCount) ++n;
        const double virial[9] = {};
        const std::int32_t extra = 0;
        // Counted before the reply: the driver may read Served() as soon as
        // the reply is in.
        ++served_;
        SendWord(fd, "FORCEREADY");
        Send(fd, &e, sizeof e);
        Send(fd, &n, sizeof n);
        Send(fd, f.data(), f.size() * sizeof(double));
        Send(fd, virial, sizeof virial);
        Send(fd, &extra, sizeof extra);
        haveData = false;
      }
    }
  }

  std::atomic<bool> stop_{false};
  std::atomic<bool> gotExit_{false};
  std::atomic<bool> ended_{false};
  std::atomic<int> served_{0};
  std::thread thread_;
};

// The parameter file of a Unix socket named name.
std::string SocketFile(const TempDir& dir, const std::string& name, const std::string& more) {
  return dir.Write("socket.txt", "# i-PI clients\naddress unix:" + name + "\n" + more);
}

double HarmonicEnergy(const std::vector<double>& x) {
  double e = 0.0;
  for (const double v : x) {
    const double b = v / ForceFieldSocket::kBohr;
    e += 0.5 * b * b;
  }
  return e;
}

TEST(ForceFieldSocket, ConvertsEnergyAndGradientFromAtomicUnits) {
  struct Case {
    const char* unit;
    double perHartree;
  };
  const Case cases[] = {{"eV", 27.211386024367243},
                        {"hartree", 1.0},
                        {"kJ/mol", 2625.4996387552483}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    TempDir dir;
    const std::string name = FreshName();
    ScriptedClient client(name, Behaviour::kGood);
    const ForceFieldSocket ff(SocketFile(dir, name, std::string("unit ") + c.unit + "\n"), 2);
    const std::vector<double> x = {0.1, -0.2, 0.3, 1.0, 0.5, -0.7};
    std::vector<double> g;
    EXPECT_NEAR(ff.EnergyGrad(x, g), HarmonicEnergy(x) * c.perHartree,
                1e-12 * HarmonicEnergy(x) * c.perHartree);
    ASSERT_EQ(g.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
      // dE/dx = (x / Bohr) Hartree-per-Bohr, in the unit per Angstrom.
      EXPECT_NEAR(g[i], x[i] / ForceFieldSocket::kBohr / ForceFieldSocket::kBohr * c.perHartree,
                  1e-12 * c.perHartree);
    }
  }
}

TEST(ForceFieldSocket, TheSocketFileIsTheUsersAloneAndGoesWithTheForceField) {
  TempDir dir;
  const std::string name = FreshName();
  {
    ScriptedClient client(name, Behaviour::kGood);
    const ForceFieldSocket ff(SocketFile(dir, name, ""), 1);
    struct stat st;
    ASSERT_EQ(::lstat(SocketPath(name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  EXPECT_FALSE(PathExists(SocketPath(name)));
}

TEST(ForceFieldSocket, ClientsAreToldToExitAtTheEnd) {
  TempDir dir;
  const std::string name = FreshName();
  ScriptedClient a(name, Behaviour::kGood);
  ScriptedClient b(name, Behaviour::kGood);
  {
    const ForceFieldSocket ff(SocketFile(dir, name, "clients 2\n"), 1);
  }
  for (int i = 0; i < 100 && !(a.GotExit() && b.GotExit()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(a.GotExit());
  EXPECT_TRUE(b.GotExit());
}

// A client that misbehaves costs its structure (NaN), is dropped, and the
// next structure goes to a client that behaves.
TEST(ForceFieldSocket, AMisbehavingClientFailsItsStructureAndIsDropped) {
  const Behaviour bad[] = {Behaviour::kGarbage, Behaviour::kWrongCount, Behaviour::kNaN,
                           Behaviour::kStall, Behaviour::kHangUp};
  // Generous, so that a loaded machine does not turn a slow good answer into a stall.
  ForceFieldSocket::SetRequestTimeLimit(2.0);
  for (const Behaviour b : bad) {
    SCOPED_TRACE(static_cast<int>(b));
    TempDir dir;
    const std::string name = FreshName();
    const int stopped = ForceFieldSocket::StoppedRequests();
    ScriptedClient hostile(name, b);
    const ForceFieldSocket ff(SocketFile(dir, name, "wait 5\n"), 2);
    const std::vector<double> x = {0, 0, 0, 1, 0, 0};
    std::vector<double> g;
    EXPECT_TRUE(std::isnan(ff.EnergyGrad(x, g)));
    EXPECT_TRUE(std::isnan(g[0]));
    EXPECT_EQ(ForceFieldSocket::StoppedRequests() - stopped, b == Behaviour::kStall ? 1 : 0);
    ScriptedClient good(name, Behaviour::kGood);
    EXPECT_NEAR(ff.EnergyGrad(x, g), HarmonicEnergy(x) * ForceFieldSocket::kHartree, 1e-12);
    EXPECT_EQ(good.Served(), 1);
  }
  ForceFieldSocket::SetRequestTimeLimit(0.0);
}

// Two evaluations: the first fails, as its client hangs up, the second finds
// no client.
void EvaluateAfterTheOnlyClientHungUp(const std::string& name, const std::string& path) {
  std::unique_ptr<ForceFieldSocket> ff;
  std::vector<double> x(3, 0.0);
  std::vector<double> g;
  {
    ScriptedClient hangsUp(name, Behaviour::kHangUp);
    ff = std::make_unique<ForceFieldSocket>(path, 1);
    ff->EnergyGrad(x, g);
  }
  ff->EnergyGrad(x, g);
}

TEST(ForceFieldSocket, NoClientWithinTheWaitingTimeEndsTheRun) {
  TempDir dir;
  const std::string name = FreshName();
  const std::string path = SocketFile(dir, name, "wait 0.2\n");
  EXPECT_ERROR_EXIT(ForceFieldSocket(path, 1),
                    ErrorLine("Only 0 of 1 clients connected to [ " + SocketPath(name) +
                              " ] within 0.2 s."));
  // The error exit removed the socket file.
  EXPECT_FALSE(PathExists(SocketPath(name)));

  // A client that goes during the run: the next evaluation waits, then gives up.
  EXPECT_ERROR_EXIT(EvaluateAfterTheOnlyClientHungUp(name, path),
                    ErrorLine("No client left within the waiting time (0.2 s) at [ " +
                              SocketPath(name) + " ]."));
}

TEST(ForceFieldSocket, APlantedFileOrLinkIsNeitherFollowedNorRemoved) {
  TempDir dir;
  const std::string name = FreshName();
  const std::string target = dir.Write("target.txt", "mine\n");
  // The death test's child finds the link of its parent there already.
  ASSERT_TRUE(::symlink(target.c_str(), SocketPath(name).c_str()) == 0 || errno == EEXIST);
  EXPECT_ERROR_EXIT(ForceFieldSocket(SocketFile(dir, name, "wait 0.2\n"), 1),
                    ErrorLine("The socket file [ " + SocketPath(name) +
                              " ] exists already: another run may use it; remove it if none "
                              "does."));
  struct stat st;
  EXPECT_EQ(::lstat(SocketPath(name).c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFile(target), "mine\n");
  ::unlink(SocketPath(name).c_str());
}

TEST(ForceFieldSocket, ParameterFileErrors) {
  TempDir dir;
  const std::string path = dir.File("socket.txt");
  const auto format = [&path](const std::string& line) {
    return "Incorrect parameter file [ " + path + " ] format near: \" " + line + " \".";
  };
  struct Case {
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"", "The parameter file [ " + path + " ] names no address."},
      {"# only a comment\n\nclients 2\n", "The parameter file [ " + path + " ] names no address."},
      {"address\n", format("address")},
      {"address unix:\n", format("address unix:")},
      {"address unix:a/b\n", format("address unix:a/b")},
      {"address unix:a b\n", format("address unix:a b")},
      {"address 0\n", format("address 0")},
      {"address host:65536\n", format("address host:65536")},
      {"address host:port\n", format("address host:port")},
      {"address unix:x\naddress unix:y\n", format("address unix:y")},
      {"address unix:x\nclients 0\n", format("clients 0")},
      {"address unix:x\nclients 257\n", format("clients 257")},
      {"address unix:x\nclients 2.5\n", format("clients 2.5")},
      {"address unix:x\nwait 0\n", format("wait 0")},
      {"address unix:x\nwait -1\n", format("wait -1")},
      {"address unix:x\nwait inf\n", format("wait inf")},
      {"address unix:x\nwait nan\n", format("wait nan")},
      {"address unix:x\nunit ev\n", format("unit ev")},
      {"address unix:x\nunit kcal/mol\n", format("unit kcal/mol")},
      {"address unix:x\ntimeout 5\n",
       "Unknown keyword \" timeout \" in parameter file [ " + path + " ]."},
      {"address unix:x\nclients 2 # two\n", format("clients 2 # two")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WriteFile(path, c.text);
    EXPECT_ERROR_EXIT(ForceFieldSocket(path, 1), ErrorLine(c.message));
  }
  const std::string missing = dir.File("missing.txt");
  EXPECT_ERROR_EXIT(ForceFieldSocket(missing, 1),
                    ErrorLine("Fail to open parameter file [ " + missing + " ]."));
}

// The checkpoint's fingerprint reads the unit alone: the address, the client
// count and the waiting time may change between a run and its continuation.
TEST(ForceFieldSocket, OnlyTheUnitIsPartOfTheFit) {
  TempDir dir;
  const std::string a = dir.Write("a.txt", "address unix:one\nclients 4\nwait 10\n");
  const std::string b = dir.Write("b.txt", "# moved\naddress 127.0.0.1:31415\n");
  const std::string c = dir.Write("c.txt", "address unix:one\nunit hartree\n");
  EXPECT_EQ(ForceFieldSocket::FittingText(a), "unit eV\n");
  EXPECT_EQ(ForceFieldSocket::FittingText(a), ForceFieldSocket::FittingText(b));
  EXPECT_EQ(ForceFieldSocket::FittingText(c), "unit hartree\n");
}

TEST(ForceFieldSocket, TcpListensOnTheLoopbackByDefault) {
  TempDir dir;
  // A port the kernel picks, so that parallel tests do not collide.
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
  const int port = ntohs(a.sin_port);
  ::close(probe);

  std::atomic<bool> served{false};
  std::thread client([&] {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    for (int i = 0; i < 400; ++i) {
      if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
        served = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    char word[12];
    (void)::recv(fd, word, sizeof word, MSG_WAITALL);  // EXIT at the end
    ::close(fd);
  });
  {
    const ForceFieldSocket ff(dir.Write("tcp.txt", "address " + std::to_string(port) + "\n"), 1);
  }
  client.join();
  EXPECT_TRUE(served);
}

// ---------------------------------------------------------------------------
// ASE's socket client, run by Debian's own interpreter.

// ASE's Lennard-Jones energies and forces, through the socket and back from
// atomic units, are the built-in Lennard-Jones ones to 1e-8 relative.
TEST(ForceFieldSocketAse, LennardJonesAgreesWithTheBuiltInForceField) {
  if (!HaveAse()) GTEST_SKIP() << "python3-ase is not installed (scripts/install-deps.sh)";
  TempDir dir;
  const std::string name = FreshName();
  AseClient client(name, "Ar13", "lj");
  const ForceFieldSocket ff(SocketFile(dir, name, "wait 30\n"), 13);
  const ForceFieldLennardJones lj(LennardJonesFile(dir, 13));
  std::mt19937 engine(20260533);
  std::uniform_real_distribution<double> jitter(-0.15, 0.15);
  for (int k = 0; k < 5; ++k) {
    std::vector<double> x = Icosahedron13(1.1);
    for (double& v : x) v += jitter(engine);
    std::vector<double> g, gRef;
    const double e = ff.EnergyGrad(x, g);
    const double eRef = lj.EnergyGrad(x, gRef);
    EXPECT_NEAR(e, eRef, 1e-8 * std::fabs(eRef));
    double norm = 0.0;
    for (const double v : gRef) norm = std::max(norm, std::fabs(v));
    for (std::size_t i = 0; i < g.size(); ++i) EXPECT_NEAR(g[i], gRef[i], 1e-8 * norm);
  }
  // The suite's own relaxation on ASE's energies reaches the LJ13 minimum.
  std::vector<double> x = Icosahedron13(1.1);
  for (double& v : x) v += jitter(engine);
  double e = 0.0;
  PotentialEnergySurface::LocalOptimization(x, ff, e);
  EXPECT_NEAR(e, kLJ13Minimum, 1e-6);
  EXPECT_NEAR(lj.Energy(x), e, 1e-8 * std::fabs(e));
}

}  // namespace
}  // namespace melliflux::test

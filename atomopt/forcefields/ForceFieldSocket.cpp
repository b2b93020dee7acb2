/*
 * Gets energies and gradients from external programs over sockets. The constructor parses the
 * parameter file, opens the listener and blocks until enough clients are there. Each EnergyGrad
 * call converts the coordinates to Bohr, claims one client, runs a single request through a
 * Connection that watches the deadline, gives the client back and scales the reply to the chosen
 * unit. A failed request yields NaN instead of ending the run, while an empty pool at the end of
 * the waiting time does end it. The time limit and both counters are shared by all objects of the
 * class.
 */
#include "ForceFieldSocket.h"

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include "IpiProtocol.h"
#include "LineGrammar.h"
#include "ParameterFile.h"
#include "RunStatus.h"

namespace melliflux {

namespace {

// The clients' own convention: a Unix socket named NAME is /tmp/ipi_NAME.
const char* const kUnixPrefix = "/tmp/ipi_";
// The edge of the cubic cell sent with every structure, in Angstrom: far
// beyond any cluster, so that a client that reads the cell sees no image.
constexpr double kCellEdge = 100.0;

// A plain double that EnergyGrad reads without a lock: set it before threads begin to evaluate.
double gRequestTimeLimit = 0.0;
std::atomic<int> gStoppedRequests{0};
std::atomic<int> gDroppedClients{0};

// Defaults hold for keys the file leaves out. An address fills either unixPath or host and port,
// and a non-empty unixPath decides for the Unix socket.
struct Settings {
  std::string unixPath;
  std::string host;
  int port = 0;
  int clients = 1;
  double wait = 60.0;
  std::string unit = "eV";
};

// A slash is not accepted, so the name cannot lead out of /tmp: "unix:a/b" is a format error.
bool IsSocketName(const std::string& name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
    if (!plain) return false;
  }
  return true;
}

bool ReadAddress(const std::string& value, Settings& s) {
  if (value.compare(0, 5, "unix:") == 0) {
    const std::string name = value.substr(5);
    if (!IsSocketName(name)) return false;
    s.unixPath = kUnixPrefix + name;
    return true;
  }
  // The last colon separates the port, so "[::1]:31415" gives host "[::1]" and port 31415, and the
  // brackets then come off. A value without a colon is a port alone.
  const std::size_t colon = value.rfind(':');
  std::string host = colon == std::string::npos ? "" : value.substr(0, colon);
  const std::string port = colon == std::string::npos ? value : value.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  if (!MatchInteger(port, s.port) || s.port < 1 || s.port > 65535) return false;
  // The value is the whole rest of the line and may hold inner blanks, which no host name has.
  if (host.find_first_of(" \t") != std::string::npos) return false;
  // Loopback unless the user names another host: the protocol has no
  // authentication.
  s.host = host.empty() ? "127.0.0.1" : host;
  return true;
}

Settings ReadSettings(const std::string& path) {
  ParameterFile file(path, ParameterFile::KeyValueLines{});
  Settings s;
  bool haveAddress = false;
  std::vector<std::string> seen;
  std::string key, value;
  while (file.NextKeyValue(key, value)) {
    // A repeated key ends the run, so no later line silently replaces an earlier one.
    for (const std::string& k : seen) {
      if (k == key) file.FormatError(file.CurrentLine());
    }
    seen.push_back(key);
    bool good = true;
    if (key == "address") {
      good = ReadAddress(value, s);
      haveAddress = true;
    } else if (key == "clients") {
      good = MatchInteger(value, s.clients) && s.clients >= 1 &&
             s.clients <= SocketClients::kMaxClients;
    } else if (key == "wait") {
      // The upper bound keeps the deadline arithmetic in range: 1e9 s is 1e18 ns, below the 9.2e18
      // that a signed 64-bit count holds.
      good = MatchReal(value, s.wait) && std::isfinite(s.wait) && s.wait > 0.0 && s.wait <= 1e9;
    } else if (key == "unit") {
      s.unit = value;
      good = value == "eV" || value == "hartree" || value == "kJ/mol";
    } else {
      file.UnknownKey(key);
    }
    if (!good) file.FormatError(file.CurrentLine());
  }
  if (!haveAddress) {
    RunStatus::ErrorTermination("The parameter file [ %s ] names no address.", path.c_str());
  }
  return s;
}

using Clock = std::chrono::steady_clock;

// Milliseconds left until deadline for poll: -1 (none) without a limit.
int PollTimeout(bool limited, Clock::time_point deadline) {
  if (!limited) return -1;
  // The cast drops fractions: with 0.4 ms left the result is 0, and poll looks once without
  // blocking.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 1 << 30));
}

// The byte stream of one request to one client, with its time limit.
struct Connection {
  int fd;
  bool limited;
  Clock::time_point deadline;
  bool stalled = false;

  // True means that recv or send will not block, which includes a hang-up or an error; the call
  // that follows then reports it. Only an expired limit sets stalled, so the caller can tell a
  // slow client from a broken one.
  bool Wait(short events) {
    pollfd p{fd, events, 0};
    for (;;) {
      const int r = poll(&p, 1, PollTimeout(limited, deadline));
      if (r > 0) return true;
      if (r == 0) {
        stalled = true;
        return false;
      }
      // After a signal the loop computes the timeout afresh from the fixed deadline, so
      // interruptions do not lengthen the limit.
      if (errno != EINTR) return false;
    }
  }
  bool Read(void* buffer, std::size_t n) {
    char* p = static_cast<char*>(buffer);
    while (n > 0) {
      if (!Wait(POLLIN)) return false;
      // The descriptor itself is in blocking mode. MSG_DONTWAIT keeps a false readiness report
      // from blocking here past the deadline.
      const ssize_t r = recv(fd, p, n, MSG_DONTWAIT);
      // Zero bytes mean that the peer closed the stream, so the message can never be completed.
      if (r == 0) return false;
      if (r < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
        return false;
      }
      p += r;
      n -= static_cast<std::size_t>(r);
    }
    return true;
  }
  bool Write(const void* buffer, std::size_t n) {
    const char* p = static_cast<const char*>(buffer);
    while (n > 0) {
      if (!Wait(POLLOUT)) return false;
      // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
      // SIGPIPE that would kill the process. A short write is continued from where it stopped.
      const ssize_t r = send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (r < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
        return false;
      }
      p += r;
      n -= static_cast<std::size_t>(r);
    }
    return true;
  }
};

}  // namespace

ForceFieldSocket::ForceFieldSocket(const std::string& path, int atoms) : N(atoms) {
  const Settings s = ReadSettings(path);
  waitSeconds = s.wait;
  if (s.unit == "hartree") energyScale = 1.0;
  // 27.2114 eV per Hartree over 0.0103643 eV per kJ/mol gives about 2625.5 kJ/mol per Hartree.
  if (s.unit == "kJ/mol") energyScale = kHartree / kKJPerMol;
  clients = std::make_unique<SocketClients>(s.unixPath, s.host, s.port);
  std::printf("Waiting for %d client%s at [ %s ] ...\n", s.clients, s.clients == 1 ? "" : "s",
              clients->Address().c_str());
  // Flushed before the wait, so that the address is visible while the clients still have to be
  // started.
  std::fflush(stdout);
  const int connected = clients->WaitForClients(s.clients, s.wait);
  if (connected < s.clients) {
    RunStatus::ErrorTermination("Only %d of %d clients connected to [ %s ] within %g s.",
                                connected, s.clients, clients->Address().c_str(), s.wait);
  }
  std::printf("%d client%s connected.\n", connected, connected == 1 ? "" : "s");
}

// Parses and checks the whole file but opens no socket.
std::string ForceFieldSocket::FittingText(const std::string& path) {
  return "unit " + ReadSettings(path).unit + "\n";
}

void ForceFieldSocket::SetRequestTimeLimit(double seconds) { gRequestTimeLimit = seconds; }
int ForceFieldSocket::StoppedRequests() { return gStoppedRequests.load(); }
int ForceFieldSocket::DroppedClients() { return gDroppedClients.load(); }

double ForceFieldSocket::EnergyGrad(const std::vector<double>& x, std::vector<double>& g) const {
  CheckConfiguration(x, 3 * N);
  const std::size_t dof = x.size();
  g.resize(dof);
  // Kept per thread, so concurrent evaluations do not share buffers and repeated calls reuse the
  // memory.
  thread_local std::vector<double> bohr;
  thread_local std::vector<double> forces;
  bohr.resize(dof);
  for (std::size_t i = 0; i < dof; ++i) bohr[i] = x[i] / kBohr;

  const int client = clients->Claim(waitSeconds);
  if (client < 0) {
    RunStatus::ErrorTermination("No client left within the waiting time (%g s) at [ %s ].",
                                waitSeconds, clients->Address().c_str());
  }
  // With no limit set the deadline is simply the present moment, which does no harm because
  // limited is false and PollTimeout ignores it.
  Connection c{clients->Descriptor(client), gRequestTimeLimit > 0.0,
               Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                  std::chrono::duration<double>(gRequestTimeLimit))};
  double hartree = 0.0;
  std::string problem;
  const bool ok = ipi::Evaluate([&c](void* b, std::size_t n) { return c.Read(b, n); },
                                [&c](const void* b, std::size_t n) { return c.Write(b, n); },
                                kCellEdge / kBohr, bohr, hartree, forces, problem);
  // The client goes back on both paths before anything returns; otherwise its slot would stay busy
  // for good. After this line the descriptor may be closed or in another thread's hands.
  clients->Release(client, !ok);
  if (!ok) {
    if (c.stalled) gStoppedRequests.fetch_add(1);
    gDroppedClients.fetch_add(1);
    RunStatus::Warning("A socket client was dropped (%s): %s.", clients->Address().c_str(),
                       c.stalled ? "no reply within the time limit" : problem.c_str());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    g.assign(dof, nan);
    return nan;
  }
  // Forces are the negative gradient and arrive per Bohr, hence the sign and the division: 1
  // Hartree/Bohr becomes about -51.42 eV/Angstrom.
  const double gradientScale = -energyScale / kBohr;
  for (std::size_t i = 0; i < dof; ++i) g[i] = forces[i] * gradientScale;
  return hartree * energyScale;
}

}  // namespace melliflux

// updatecheck against a real HTTP server of the tests on the loopback: the
// built program (a copy fixed to 127.0.0.1) run as a user runs it, its exact
// standard output and exit status. No test touches the real network.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "CliHarness.h"
#include "TestSupport.h"

namespace melliflux {
namespace {

using test::RunProgram;
using test::RunResult;
using test::TempDir;

const char* const kInternet =
    "Something goes wrong with your internet, or the Melliflux website server.\n";
const char* const kHeader = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n";
const std::string kRequest = "GET " MELLIFLUX_TEST_UPDATE_PATH
                             " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n\r\n";

// A one-connection HTTP server on 127.0.0.1: it accepts one client, reads its
// request up to the end of the request stream, answers as its mode says and
// closes. A server that keeps the connection holds it until the test has seen
// the program end (a client that has shut its sending side down cannot be
// watched going away). It stops by itself: it waits at most kPatience for
// anything.
class LoopbackServer {
 public:
  enum class Mode {
    kAnswer,   // sends the answer and closes
    kSilent,   // sends nothing and keeps the connection
    kNoClose,  // sends the answer and keeps the connection
    kFlood,    // sends the answer followed by endless news lines
    kZeros,    // sends the answer followed by endless NUL bytes
  };

  explicit LoopbackServer(Mode mode, std::string answer = "")
      : mode_(mode), answer_(std::move(answer)) {
    // Close-on-exec: the program under test must not inherit the server's ends.
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(MELLIFLUX_TEST_UPDATE_PORT);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_, 1) != 0) {
      ADD_FAILURE() << "cannot listen on 127.0.0.1:" << MELLIFLUX_TEST_UPDATE_PORT << " ("
                    << std::strerror(errno)
                    << "); configure another MELLIFLUX_TEST_UPDATE_PORT";
      return;
    }
    if (::pipe2(release_, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe2: " << std::strerror(errno);
      return;
    }
    thread_ = std::thread([this] { Serve(); });
  }

  ~LoopbackServer() {
    Stop();
    ::close(listen_);
    for (int fd : release_) {
      if (fd >= 0) ::close(fd);
    }
  }

  // What the client sent; lets a held connection go and waits for the
  // server to finish.
  const std::string& Request() {
    Stop();
    return request_;
  }

 private:
  static constexpr int kPatience = 30000;  // milliseconds

  void Stop() {
    if (!thread_.joinable()) return;
    const char go = 1;
    if (::write(release_[1], &go, 1) != 1) ADD_FAILURE() << "cannot release the server";
    thread_.join();
  }

  static bool WaitReadable(int fd) {
    pollfd p = {fd, POLLIN, 0};
    return ::poll(&p, 1, kPatience) == 1;
  }

  // Reads until the peer ends its stream (or fails, or takes too long).
  static void ReadToEnd(int fd, std::string* into) {
    char buffer[4096];
    while (WaitReadable(fd)) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      if (into != nullptr) into->append(buffer, static_cast<std::size_t>(n));
    }
  }

  static bool SendAll(int fd, const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
      const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }

  void Serve() {
    if (!WaitReadable(listen_)) return;
    const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    ReadToEnd(client, &request_);
    switch (mode_) {
      case Mode::kAnswer:
        SendAll(client, answer_);
        break;
      case Mode::kSilent:
        WaitReadable(release_[0]);
        break;
      case Mode::kNoClose:
        SendAll(client, answer_);
        WaitReadable(release_[0]);
        break;
      case Mode::kFlood: {
        const std::string lines(1 << 16, 'x');
        std::string block;
        for (std::size_t at = 0; at < lines.size(); at += 64) block += lines.substr(at, 63) + "\n";
        // Stops when the client hangs up, at the latest after 256 MiB.
        if (SendAll(client, answer_)) {
          for (int k = 0; k < 4096 && SendAll(client, block); ++k) {
          }
        }
        break;
      }
      case Mode::kZeros: {
        const std::string zeros(1 << 16, '\0');
        // Stops when the client hangs up, at the latest after 256 MiB.
        if (SendAll(client, answer_)) {
          for (int k = 0; k < 4096 && SendAll(client, zeros); ++k) {
          }
        }
        break;
      }
    }
    ::close(client);
  }

  Mode mode_;
  std::string answer_;
  int listen_ = -1;
  int release_[2] = {-1, -1};
  std::thread thread_;
  std::string request_;
};

RunResult RunUpdateCheck(const char* binary = MELLIFLUX_UPDATECHECK_LOOPBACK_BIN) {
  TempDir dir;
  test::RunOptions options;
  options.workdir = dir.Path();
  options.timeoutSeconds = 60;
  const RunResult r = RunProgram(binary, {}, options);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(dir.Entries().empty());  // it writes nothing
  return r;
}

std::string NewVersion(const std::string& version, const std::string& date) {
  return "\033[1;31;40m----> New version: " + version + "\033[m\nRelease on: " + date +
         "\nPlease download the new version and enjoy it!\n";
}

TEST(UpdateCheck, VerdictAndNewsForEveryVersionFile) {
  struct Case {
    const char* name;
    std::string answer;
    std::string expected;  // after "Connecting ...\nYou are using: Melliflux 1.3\n"
  };
  const std::string latest = "Your Melliflux is the latest version!\n";
  const Case cases[] = {
      {"newer minor", std::string(kHeader) + "1\n4\n2027-01-15\nFaster relaxation\nTwo new potentials\n",
       NewVersion("1.4", "2027-01-15") + "News:\n * Faster relaxation\n * Two new potentials\n"},
      {"newer major", std::string(kHeader) + "2\n0\nspring 2028\nRewritten\n",
       NewVersion("2.0", "spring 2028") + "News:\n * Rewritten\n"},
      {"equal", std::string(kHeader) + "1\n3\n2026-12-01\nBug fixes\n",
       latest + "News:\n * Bug fixes\n"},
      {"older", std::string(kHeader) + "0\n9\n2025-06-30\n", latest + "News:\n"},
      {"older minor", std::string(kHeader) + "1\n2\nd\n", latest + "News:\n"},
      // Versions compare as unsigned numbers: -1 is the largest of all.
      {"negative major", std::string(kHeader) + "-1\n0\nd\n", NewVersion("4294967295.0", "d") + "News:\n"},
      {"negative minor", std::string(kHeader) + "1\n-1\nd\n", NewVersion("1.4294967295", "d") + "News:\n"},
      {"blanks around versions", std::string(kHeader) + " \t1 \n  4\t\ndate with  blanks \n",
       NewVersion("1.4", "date with  blanks ") + "News:\n"},
      {"last news line without line feed", std::string(kHeader) + "1\n3\nd\nfirst\nsecond\nlast",
       latest + "News:\n * first\n * second\n"},
      {"only the three first lines", std::string(kHeader) + "1\n5\nd\n",
       NewVersion("1.5", "d") + "News:\n"},
      {"empty news lines stay", std::string(kHeader) + "1\n3\nd\n\nafter an empty one\n",
       latest + "News:\n * \n * after an empty one\n"},
      // A version file cut after its minor version has an empty release date.
      {"no release date", std::string(kHeader) + "1\n4", NewVersion("1.4", "") + "News:\n"},
      // The status line and the header fields are not looked at.
      {"any header", "HTTP/1.0 200 OK\r\nServer: test\r\nX: y\r\n\r\n1\n3\nd\nn\n",
       latest + "News:\n * n\n"},
      // Whoever answers the plain request must not drive the terminal: a
      // window title, a cleared screen, the clipboard (OSC 52), C1 controls
      // encoded and as lone bytes are shown as escapes; tabs and UTF-8 stay.
      {"terminal controls",
       std::string(kHeader) + "1\n4\n\x1b]0;owned\x07 2027\n\x1b[2J\x1b[Hclear\r\n"
           "\x1b]52;c;Y2F0\x07" "clip\n\xc2\x9b" "31m C1 \x9b lone\ttab caf\xc3\xa9 \x7f \x01\n",
       NewVersion("1.4", "\\x1B]0;owned\\x07 2027") +
           "News:\n * \\x1B[2J\\x1B[Hclear\\x0D\n * \\x1B]52;c;Y2F0\\x07clip\n"
           " * \\xC2\\x9B31m C1 \\x9B lone\ttab caf\xc3\xa9 \\x7F \\x01\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server(LoopbackServer::Mode::kAnswer, c.answer);
    const RunResult r = RunUpdateCheck();
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out, "Connecting ...\nYou are using: Melliflux 1.3\n" + c.expected);
    EXPECT_EQ(server.Request(), kRequest);
  }
}

TEST(UpdateCheck, AnswersWithoutAVersionFileAreFormatErrors) {
  struct Case {
    const char* name;
    std::string answer;
  };
  const Case cases[] = {
      {"carriage returns in the version file", std::string(kHeader) + "1\r\n4\r\nd\r\n"},
      {"empty answer", ""},
      {"header without its end", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"},
      {"nothing after the header", kHeader},
      {"minor version missing", std::string(kHeader) + "1\n"},
      {"version with a point", std::string(kHeader) + "1.4\n0\nd\n"},
      {"version beyond 32 bits", std::string(kHeader) + "4294967296\n0\nd\n"},
      {"page not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nNot found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server(LoopbackServer::Mode::kAnswer, c.answer);
    const RunResult r = RunUpdateCheck();
    EXPECT_EQ(r.exitStatus, 255);
    EXPECT_EQ(r.out, std::string("Connecting ...\nCannot check update: Error in the remote file "
                                 "format.\n") + kInternet);
  }
}

TEST(UpdateCheck, NetworkFailuresEndWithTheirMessage) {
  struct Case {
    const char* name;
    bool serve;  // false: nothing listens on the port
    LoopbackServer::Mode mode;
    std::string expected;
  };
  const std::string valid = std::string(kHeader) + "1\n4\nd\nnews\n";
  const Case cases[] = {
      {"closed port", false, LoopbackServer::Mode::kAnswer,
       "Cannot check update: Error in connect().\n"},
      {"server never answers", true, LoopbackServer::Mode::kSilent,
       "Cannot check update: Time-out in recv().\n"},
      {"server never closes", true, LoopbackServer::Mode::kNoClose,
       "Cannot check update: Time-out in recv().\n"},
      {"enormous answer", true, LoopbackServer::Mode::kFlood,
       "Cannot check update: Error in the remote file format.\n"},
      // Every byte received counts, also those dropped after a NUL.
      {"endless zero bytes", true, LoopbackServer::Mode::kZeros,
       "Cannot check update: Error in the remote file format.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<LoopbackServer> server;
    if (c.serve) server = std::make_unique<LoopbackServer>(c.mode, valid);
    const RunResult r = RunUpdateCheck();
    EXPECT_EQ(r.exitStatus, 255);
    EXPECT_EQ(r.out, "Connecting ...\n" + c.expected + kInternet);
    if (server) {
      EXPECT_EQ(server->Request(), kRequest);
    }
  }
}

TEST(UpdateCheck, AnOutputThatCannotBeWrittenIsAFailure) {
  // The verdict on /dev/full: the program says so on standard error and
  // ends with 255, as after any other failure; so does a failure whose own
  // message cannot be written.
  struct Case {
    const char* name;
    bool serve;
    std::string stderrText;
  };
  const Case cases[] = {
      {"verdict", true, "Error: Cannot write the standard output completely.\n"},
      {"failure", false,
       "Error: Cannot write the standard output completely.\n"
       "Cannot check update: Error in connect().\n" + std::string(kInternet)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<LoopbackServer> server;
    if (c.serve) {
      server = std::make_unique<LoopbackServer>(LoopbackServer::Mode::kAnswer,
                                                std::string(kHeader) + "1\n3\nd\nnews\n");
    }
    TempDir dir;
    test::RunOptions options;
    options.workdir = dir.Path();
    options.timeoutSeconds = 60;
    const RunResult r = RunProgram(
        "/bin/sh", {"-c", "exec \"$0\" > /dev/full", MELLIFLUX_UPDATECHECK_LOOPBACK_BIN}, options);
    EXPECT_EQ(r.exitStatus, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.stderrText);
  }
}

TEST(UpdateCheck, UnresolvableHostName) {
  const RunResult r = RunUpdateCheck(MELLIFLUX_UPDATECHECK_UNRESOLVABLE_BIN);
  EXPECT_EQ(r.exitStatus, 255);
  EXPECT_EQ(r.out, std::string("Cannot check update: Error in resolving the host name.\n") +
                       kInternet);
}

}  // namespace
}  // namespace melliflux

#include "Bee.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "CodeInfo.h"
#include "LineGrammar.h"
#include "StandardOutput.h"
#include "TextFile.h"
#include "ToolExit.h"
#include "tinyfun.h"

namespace melliflux {

namespace {

const char* const kFormatError = "Cannot check update: Error in the remote file format.";

}  // namespace

Bee::Bee(UpdateServer server) : server_(std::move(server)) {
  std::memset(&serverAddress_, 0, sizeof serverAddress_);
}

Bee::~Bee() {
  if (socket_ >= 0) ::close(socket_);
}

void Bee::ErrorMessage(const char* message) const {
  if (socket_ >= 0) ::close(socket_);
  ToolExit("%s\nSomething goes wrong with your internet, or the Melliflux website server.\n",
           message);
}

void Bee::SendData(const std::string& host, const std::string& path) const {
  const std::string request =
      "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: keep-alive\r\n\r\n";
  std::size_t sent = 0;
  while (sent < request.size()) {
    // MSG_NOSIGNAL: a server that has gone away is a send error, not a
    // silent death by SIGPIPE.
    const ssize_t n = ::send(socket_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ErrorMessage("Cannot check update: Error in send().");
    sent += static_cast<std::size_t>(n);
  }
  if (::shutdown(socket_, SHUT_WR) != 0) ErrorMessage("Cannot check update: Error in shutdown().");
}

void Bee::ReceiveData(std::string& text) const {
  text.clear();
  using Clock = std::chrono::steady_clock;
  // One deadline for the whole answer: a server that never answers, never
  // closes or trickles its bytes must not keep the program waiting.
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(server_.timeoutSeconds);
  char chunk[2048];
  // Every byte received counts towards the cap, also those a chunk drops
  // after a NUL: a server that sends endless zeros is cut off all the same.
  std::size_t received = 0;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) ErrorMessage("Cannot check update: Time-out in recv().");
    pollfd ready = {socket_, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left));
    if (polled < 0 && errno == EINTR) continue;
    if (polled < 0) ErrorMessage("Cannot check update: Error in recv().");
    if (polled == 0) continue;  // the deadline check above ends the wait
    const ssize_t n = ::recv(socket_, chunk, sizeof chunk - 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ErrorMessage("Cannot check update: Error in recv().");
    if (n == 0) return;
    received += static_cast<std::size_t>(n);
    if (received > kMaxAnswerBytes) ErrorMessage(kFormatError);
    // Each chunk counts as a zero-terminated text.
    text.append(chunk, ::strnlen(chunk, static_cast<std::size_t>(n)));
  }
}

bool Bee::ParseAnswer(const std::string& answer, VersoinInfo& info) {
  const std::vector<std::string> lines = SplitLines(answer);
  std::size_t next = 0;
  static const std::string kEmpty;
  auto line = [&]() -> const std::string& { return next < lines.size() ? lines[next++] : kEmpty; };
  // The empty line that ends the HTTP header holds only its carriage return.
  for (;;) {
    if (next >= lines.size()) return false;
    if (line().size() == 1) break;
  }
  VersoinInfo read;
  if (!MatchInteger(line(), read.major) || !MatchInteger(line(), read.minor)) return false;
  read.releaseDate = line();
  // A news item counts only when a line feed ends it.
  const std::size_t end =
      (!answer.empty() && answer.back() != '\n' && !lines.empty()) ? lines.size() - 1 : lines.size();
  for (; next < end; ++next) read.news.push_back(lines[next]);
  info = std::move(read);
  return true;
}

bool Bee::IsNewer(const VersoinInfo& info) {
  const unsigned major = static_cast<unsigned>(info.major);
  const unsigned minor = static_cast<unsigned>(info.minor);
  const unsigned ownMajor = static_cast<unsigned>(CodeInfo::GetMajorVersion());
  const unsigned ownMinor = static_cast<unsigned>(CodeInfo::GetMinorVersion());
  return major > ownMajor || (major == ownMajor && minor > ownMinor);
}

void Bee::CheckUpdate() {
  socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (socket_ < 0) ErrorMessage("Cannot check update: Error in socket().");
  // Bounds connect() and send() on Linux; the answer has its own deadline.
  timeval limit{};
  limit.tv_sec = server_.timeoutSeconds;
  ::setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);

  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(server_.host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr ||
      found->ai_addr == nullptr || found->ai_addrlen < sizeof(sockaddr_in)) {
    if (found != nullptr) ::freeaddrinfo(found);
    ErrorMessage("Cannot check update: Error in resolving the host name.");
  }
  serverAddress_.sin_family = AF_INET;
  serverAddress_.sin_port = htons(static_cast<std::uint16_t>(server_.port));
  serverAddress_.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  ::freeaddrinfo(found);

  std::printf("Connecting ...\n");
  if (::connect(socket_, reinterpret_cast<const sockaddr*>(&serverAddress_),
                sizeof serverAddress_) != 0) {
    ErrorMessage("Cannot check update: Error in connect().");
  }
  SendData(server_.host, server_.path);
  std::string answer;
  ReceiveData(answer);

  VersoinInfo info;
  if (!ParseAnswer(answer, info)) ErrorMessage(kFormatError);
  std::printf("You are using: Melliflux %u.%u\n", static_cast<unsigned>(CodeInfo::GetMajorVersion()),
              static_cast<unsigned>(CodeInfo::GetMinorVersion()));
  if (IsNewer(info)) {
    std::printf("\033[1;31;40m----> New version: %u.%u\033[m\n", static_cast<unsigned>(info.major),
                static_cast<unsigned>(info.minor));
    // The server's texts reach the terminal as text only (plain HTTP: anyone
    // on the way may write them).
    std::printf("Release on: %s\n", VisibleControls(info.releaseDate).c_str());
    std::printf("Please download the new version and enjoy it!\n");
  } else {
    std::printf("Your Melliflux is the latest version!\n");
  }
  std::printf("News:\n");
  for (const std::string& item : info.news) {
    std::printf(" * %s\n", VisibleControls(item).c_str());
  }
  ::close(socket_);
  socket_ = -1;
}

int UpdateCheckMain(const UpdateServer& server) {
  Bee bee(server);
  bee.CheckUpdate();
  return StandardOutput::Finish(0, 255);
}

}  // namespace melliflux

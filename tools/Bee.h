#ifndef MELLIFLUX_TOOLS_BEE_H
#define MELLIFLUX_TOOLS_BEE_H

#include <netinet/in.h>

#include <cstddef>
#include <string>
#include <vector>

namespace melliflux {

// updatecheck asks the distribution server for its version file with one
// HTTP/1.1 GET, tells whether a newer release than this one exists and lists
// the news of the file. Every failure prints its message and a line about the
// internet or the server, and ends the program with status 255.

// Where the version file lives; fixed when the program is built.
struct UpdateServer {
  std::string host;
  int port = 80;
  std::string path;
  // Longest wait for the connection, and for the whole answer.
  int timeoutSeconds = 10;
};

// The version file: major and minor version (compared as unsigned numbers),
// the release date and one news item per further line.
struct VersoinInfo {
  int major = 0;
  int minor = 0;
  std::string releaseDate;
  std::vector<std::string> news;
};

class Bee {
 public:
  // No answer is read beyond this many bytes received (NUL bytes included):
  // a version file is a few lines.
  static constexpr std::size_t kMaxAnswerBytes = 1 << 20;

  explicit Bee(UpdateServer server);
  ~Bee();
  Bee(const Bee&) = delete;
  Bee& operator=(const Bee&) = delete;

  // The whole check: connect, ask, read, compare and report.
  void CheckUpdate();
  // Sends the GET request for path on host and shuts the sending side down.
  void SendData(const std::string& host, const std::string& path) const;
  // The server's whole answer, up to the server closing the connection.
  void ReceiveData(std::string& text) const;
  // Prints message and the common line, closes the socket, ends with 255.
  [[noreturn]] void ErrorMessage(const char* message) const;

  // Reads the version file out of a whole HTTP answer; false when it does
  // not hold one (no end of the header, a bad version line).
  static bool ParseAnswer(const std::string& answer, VersoinInfo& info);
  // Whether the release of info is newer than this one.
  static bool IsNewer(const VersoinInfo& info);

 private:
  int socket_ = -1;
  UpdateServer server_;
  sockaddr_in serverAddress_;
};

// The updatecheck program against server; returns its exit status.
int UpdateCheckMain(const UpdateServer& server);

}  // namespace melliflux

#endif

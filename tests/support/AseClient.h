#ifndef MELLIFLUX_TESTS_ASECLIENT_H
#define MELLIFLUX_TESTS_ASECLIENT_H

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace melliflux::test {

// Debian's own interpreter: python3-ase is installed for it, and another
// python3 may come first on PATH.
inline const char* const kDebianPython = "/usr/bin/python3";

inline bool HaveAse() {
  return std::system("/usr/bin/python3 -c 'import ase.calculators.socketio' 2>/dev/null") == 0;
}

// One ASE socket client of the shipped example (examples/socket-ase-emt/
// ase_client.py) for the Unix socket name; it ends by itself on EXIT, and is
// ended with the test otherwise.
class AseClient {
 public:
  AseClient(const std::string& name, const std::string& symbols, const std::string& calculator) {
    const std::string script =
        std::string(MELLIFLUX_EXAMPLES_DIR) + "/socket-ase-emt/ase_client.py";
    std::vector<std::string> args = {kDebianPython, script,       "--unix",
                                     name,          "--symbols",  symbols,
                                     "--calculator", calculator};
    std::vector<char*> argv;
    for (std::string& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, kDebianPython, nullptr, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
    }
  }
  AseClient(const AseClient&) = delete;
  AseClient& operator=(const AseClient&) = delete;
  ~AseClient() {
    if (!EndsWithin(2.0)) Kill();
  }

  // True once the client has ended by itself within seconds; its exit
  // status is then Status().
  bool EndsWithin(double seconds) {
    if (pid_ <= 0) return true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
      if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
        pid_ = -1;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
    return false;
  }
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status_, 0);
    pid_ = -1;
  }
  int Status() const { return status_; }

 private:
  pid_t pid_ = -1;
  int status_ = 0;
};

}  // namespace melliflux::test

#endif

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

// A client process of a test, in workdir (the current directory when
// empty); it ends by itself on EXIT, and is ended with the test otherwise.
class ClientProcess {
 public:
  explicit ClientProcess(std::vector<std::string> args, const std::string& workdir = "") {
    std::vector<char*> argv;
    for (std::string& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (!workdir.empty()) ::posix_spawn_file_actions_addchdir_np(&actions, workdir.c_str());
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    ::posix_spawn_file_actions_destroy(&actions);
  }
  ClientProcess(const ClientProcess&) = delete;
  ClientProcess& operator=(const ClientProcess&) = delete;
  ~ClientProcess() {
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

// One ASE socket client of the shipped example (examples/socket-ase-emt/
// ase_client.py) for the Unix socket name.
class AseClient : public ClientProcess {
 public:
  AseClient(const std::string& name, const std::string& symbols, const std::string& calculator)
      : ClientProcess({kDebianPython,
                       std::string(MELLIFLUX_EXAMPLES_DIR) + "/socket-ase-emt/ase_client.py",
                       "--unix", name, "--symbols", symbols, "--calculator", calculator}) {}
};

}  // namespace melliflux::test

#endif

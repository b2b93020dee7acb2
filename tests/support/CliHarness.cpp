/*
 * Runs a built program in a child process, gathers its output and the way it ended, and supplies
 * the texts to compare that output with. The parent reads both output streams in one loop under a
 * deadline and reaps the child only afterwards. Captured text goes through MaskVolatile, whose
 * placeholders reappear literally in the expected blocks, so a change to one needs the same change
 * in the other. The remaining helpers prepare an example directory before a run and look through
 * /proc afterwards for processes still alive there.
 */
#include "CliHarness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace melliflux::test {

RunOptions InDir(const std::string& workdir) {
  RunOptions o;
  o.workdir = workdir;
  return o;
}

// Sets up the pipes, forks, feeds the input, then reads until both outputs are closed or the time
// is up. Failures of the set-up throw, whereas a program that cannot be started shows as exit
// status 127, because the child has no other way to report it.
RunResult RunProgram(const std::string& binary, const std::vector<std::string>& args,
                     const RunOptions& options) {
  int outPipe[2], errPipe[2], inPipe[2];
  if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0 || ::pipe(inPipe) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // A pseudo-terminal in place of the error pipe: its master end is read
  // as the pipe would be.
  const bool onTerminal = options.terminal != RunOptions::Terminal::kNone;
  if (onTerminal) {
    int master = -1, slave = -1;
    // The size is handed over when the terminal is created, so the program finds the wanted width
    // from its first query on.
    winsize size{};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(options.terminalColumns);
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
      throw std::runtime_error("openpty failed");
    }
    // Raw mode is set before the fork, so it already holds for the program's first byte. The usual
    // output processing would turn each newline into a carriage return and a newline.
    termios mode{};
    ::tcgetattr(slave, &mode);
    ::cfmakeraw(&mode);
    ::tcsetattr(slave, TCSANOW, &mode);
    ::close(errPipe[0]);
    ::close(errPipe[1]);
    errPipe[0] = master;
    errPipe[1] = slave;
  }
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  // The child leaves only through execv or _exit, so it never runs the test program's exit
  // handlers or flushes its copied buffers a second time.
  if (pid == 0) {
    ::dup2(inPipe[0], 0);
    ::dup2(options.terminal == RunOptions::Terminal::kBoth ? errPipe[1] : outPipe[1], 1);
    ::dup2(errPipe[1], 2);
    // The originals must go once they are duplicated. A child that kept inPipe[1] would hold its
    // own standard input open and never see its end.
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) {
      ::close(fd);
    }
    // The directory changes before execv, so a relative binary path is looked up from workdir.
    if (!options.workdir.empty() && ::chdir(options.workdir.c_str()) != 0) ::_exit(127);
    // Removal comes first, so a name given in both lists ends up set.
    for (const auto& name : options.unsetEnv) ::unsetenv(name.c_str());
    for (const auto& [name, value] : options.env) ::setenv(name.c_str(), value.c_str(), 1);
    // The test runner may ignore or block signals (a run under nohup, a
    // background job); the program must see the defaults of all of them.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Ignored signals stay ignored across execv, as does the signal mask, so both are reset here.
    // SIGKILL and SIGSTOP cannot be changed.
    for (int s = 1; s < NSIG; ++s) {
      if (s != SIGKILL && s != SIGSTOP) ::signal(s, SIG_DFL);
    }
    // This has to follow the loop above, which would put SIGXFSZ back to its default and let it
    // end the program. Ignored, it stays so across execv, and the write returns an error instead.
    if (options.fileSizeLimit >= 0) {
      const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit),
                         static_cast<rlim_t>(options.fileSizeLimit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      ::signal(SIGXFSZ, SIG_IGN);
    }
    if (options.addressSpaceLimit >= 0) {
      const rlimit limit{static_cast<rlim_t>(options.addressSpaceLimit),
                         static_cast<rlim_t>(options.addressSpaceLimit)};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(inPipe[0]);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  // Small inputs fit in the pipe buffer; the program reads them at its pace.
  // A program that has already ended leaves no reader: the write then fails
  // with EPIPE, and the SIGPIPE it raises is taken here instead of ending
  // the test program.
  if (!options.input.empty()) {
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    ssize_t ignored = ::write(inPipe[1], options.input.data(), options.input.size());
    (void)ignored;
    // The zero timeout takes a pending SIGPIPE without waiting for one. This must happen before
    // the old mask returns, or the signal would be delivered at that moment.
    const timespec now{0, 0};
    while (::sigtimedwait(&pipeSignal, nullptr, &now) == SIGPIPE) {
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }
  ::close(inPipe[1]);

  RunResult result;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<long>(options.timeoutSeconds * 1000));
  bool outOpen = true, errOpen = true;
  char buffer[65536];
  // The loop follows the streams and not the child: output still in a pipe after the program has
  // ended is read to its end.
  while (outOpen || errOpen) {
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    // Waking up every 100 ms lets the deadline be checked even while the program prints nothing.
    const int ready = ::poll(fds, 2, 100);
    if (ready > 0) {
      for (int k = 0; k < 2; ++k) {
        // A finished stream stays in fds and may go on reporting its hang-up, so it is passed over
        // here.
        if (!(k == 0 ? outOpen : errOpen)) continue;
        if (fds[k].revents & (POLLIN | POLLHUP | POLLERR)) {
          const ssize_t n = ::read(fds[k].fd, buffer, sizeof buffer);
          // A pipe whose writers are gone reads 0, while the master of a pseudo-terminal fails
          // with EIO once the other end is closed. Both count as the end of the stream.
          if (n <= 0) {
            (k == 0 ? outOpen : errOpen) = false;
          } else if (k == 0) {
            result.out.append(buffer, static_cast<std::size_t>(n));
            // The callback gets all output so far, not just the new piece. The child has not been
            // reaped yet, so pid cannot have passed to another process.
            if (options.onOutput) options.onOutput(result.out, pid);
          } else {
            result.err.append(buffer, static_cast<std::size_t>(n));
          }
        }
      }
    }
    if (!result.timedOut && std::chrono::steady_clock::now() > deadline) {
      // The flag makes sure that the kill is sent once. Reading goes on, since output written
      // before the kill may still be waiting.
      result.timedOut = true;
      ::kill(pid, SIGKILL);
    }
    // What the program left running may hold its output open for long
    // after it has gone: past the timeout the harness stops reading.
    if (result.timedOut && std::chrono::steady_clock::now() > deadline + std::chrono::seconds(2)) {
      break;
    }
  }
  ::close(outPipe[0]);
  ::close(errPipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // An exit with 3 leaves signal at 0, and an end by SIGKILL leaves exitStatus at -1.
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

// Copying does not overwrite, so a file of the same name already in dir makes it throw. The
// example folder itself is never changed, as the edits go to the copy.
std::string CopyExample(const TempDir& dir, const std::string& name, const std::string& input,
                        const std::vector<std::pair<int, std::string>>& edits) {
  namespace fs = std::filesystem;
  for (const auto& entry : fs::directory_iterator(std::string(MELLIFLUX_EXAMPLES_DIR) + "/" + name)) {
    fs::copy(entry.path(), dir.File(entry.path().filename().string()));
  }
  if (!edits.empty()) {
    std::istringstream in(ReadFile(dir.File(input)));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    // Lines count from 1 and must exist in the file. They are replaced and not inserted, so the
    // numbers keep their meaning from one edit to the next, and the last edit of a line wins.
    for (const auto& [line, text] : edits) lines[line - 1] = text;
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    WriteFile(dir.File(input), text);
  }
  return input;
}

// Applies the rules in turn to the whole text, replacing each match. The dot does not match a line
// end, so a rule ending in .* masks the rest of its own line only.
std::string MaskVolatile(const std::string& out) {
  // Static, so that the expressions are compiled once, at the first call.
  static const std::vector<std::pair<std::regex, std::string>> rules = {
      {std::regex(R"(Compiled by:    .*)"), "Compiled by:    <build>"},
      {std::regex(R"(Compiling date: .*)"), "Compiling date: <build>"},
      {std::regex(R"(C\+\+ compiler:   .*)"), "C++ compiler:   <build>"},
      {std::regex(R"(C\+\+ options:    .*)"), "C++ options:    <build>"},
      {std::regex(R"((Program starts|Normal termination|Error termination) at .*\.)"),
       "$1 at <time>."},
      {std::regex(R"(Total run time: .*)"), "Total run time: <time>"},
      {std::regex(R"(Process ID:   .*)"), "Process ID:   <pid>"},
      {std::regex(R"(Run by:       .*)"), "Run by:       <user>"},
      {std::regex(R"(Available CPU cores:    .*)"), "Available CPU cores:    <cores>"},
      {std::regex(R"(Random number testing \(integers\): .*)"),
       "Random number testing (integers): <random>"},
      {std::regex(R"(Random number testing \(fractals\): .*)"),
       "Random number testing (fractals): <random>"},
      {std::regex(R"(melliflux[^ \n]*-OPT)"), "<tmpfn>-OPT"},
  };
  std::string masked = out;
  for (const auto& [pattern, replacement] : rules) {
    masked = std::regex_replace(masked, pattern, replacement);
  }
  return masked;
}

bool ProcessEnded(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  // No readable entry under /proc means that the process is gone.
  if (!std::getline(stat, text)) return true;
  // The state letter follows the command name, which stands in parentheses and may itself contain
  // blanks or parentheses, so the last one is sought. In "12 (a) b) Z 1" it is at 8, and the state
  // at 10.
  const std::size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'Z';
}

std::vector<long> ProcessesIn(const std::string& dir) {
  namespace fs = std::filesystem;
  std::vector<long> found;
  std::error_code error;
  // The cwd links under /proc hold resolved paths, so a dir reached through a symbolic link would
  // otherwise match nothing. A directory that does not exist gives an empty list.
  const fs::path wanted = fs::canonical(dir, error);
  if (error) return found;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code gone;
    // A process that ended meanwhile, or whose link may not be read, sets gone and is passed over.
    // Only dir itself matches, not a directory below it.
    if (fs::read_symlink(entry.path() / "cwd", gone) == wanted && !gone &&
        !ProcessEnded(std::stol(name))) {
      found.push_back(std::stol(name));
    }
  }
  return found;
}

bool NoProcessLeftIn(const std::string& dir) {
  // 200 rounds of 50 ms give the processes about 10 s.
  for (int i = 0; i < 200; ++i) {
    if (ProcessesIn(dir).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The list is read afresh so that only processes still there are signalled. The answer stays
  // false even when the kill succeeds.
  for (const long pid : ProcessesIn(dir)) ::kill(static_cast<pid_t>(pid), SIGKILL);
  return false;
}

bool EndsSoon(long pid) {
  for (int i = 0; i < 200; ++i) {
    if (ProcessEnded(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(static_cast<pid_t>(pid), SIGKILL);
  return false;
}

const char* const kExpectedLogo =
    "    * * * * * * * * * * * * * * * * * * * * *\n"
    "    *       __            __                *\n"
    "    * |\\/| |__ |   |   | |__ |   |  | \\  /  *\n"
    "    * |  | |   |   |   | |   |   |  |  ><   *\n"
    "    * |  | |__ |__ |__ | |   |__ |__| /  \\  *\n"
    "    *                \\\\ //                  *\n"
    "    *               ( o o )  bzz ...        *\n"
    "    *                                       *\n"
    "    * * * * * * * * * * * * * * * * * * * * *\n";

const char* const kExpectedCitation =
    "Melliflux 1.3: global optimization of atomic and molecular clusters by the\n"
    "artificial bee colony algorithm. Computer program, the Melliflux project.\n";

// The logo and the citation must bring their own final newline, as the newline after each makes a
// blank line. The closing quote follows args directly: binary "x" with "A B " gives the command
// line " x A B ".
std::string ExpectedStartReport(const std::string& binary, const std::string& args,
                                const std::string& citation, const std::string& omp,
                                const std::string& logo) {
  return logo +
         "\n"
         "Melliflux 1.3\n"
         "Specific flag:  official version\n"
         "Platform:       LINUX/UNIX\n"
         "Compiled by:    <build>\n"
         "Compiling date: <build>\n"
         "C++ compiler:   <build>\n"
         "C++ options:    <build>\n"
         "\n"
         "Contributors:\n"
         "The Melliflux developers(Melliflux project): Design and coding.\n"
         "\n"
         "For any suggestions, comments, and questions on the theory and\n"
         "implementation of Melliflux, please feel free to contact:\n"
         "\n"
         "The Melliflux developers, through the issue tracker of the Melliflux project\n"
         "\n"
         "If you used this program in your work, please cite this reference:\n"
         "\n" +
         citation +
         "\n"
         "Program starts at <time>.\n"
         "Command line: \" " +
         binary + " " + args +
         "\"\n"
         "Process ID:   <pid>\n"
         "Run by:       <user>\n"
         "Available CPU cores:    <cores>\n"
         "Read \"OMP_NUM_THREADS\": " +
         omp +
         "\n"
         "\n"
         "Random number testing (integers): <random>\n"
         "Random number testing (fractals): <random>\n"
         "\n";
}

// The message goes in as it stands, without a final newline, and the times appear as MaskVolatile
// leaves them.
std::string ExpectedErrorBlock(const std::string& message) {
  return "\n===== (@ o @) =====\nError occurs: " + message +
         "\nError termination at <time>.\nTotal run time: <time>\n";
}

const char* const kExpectedNormalEnd =
    "\n===== (^ _ ^) =====\nNormal termination at <time>.\nTotal run time: <time>\n";

}  // namespace melliflux::test

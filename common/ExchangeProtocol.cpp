#include "ExchangeProtocol.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "LineGrammar.h"
#include "ProcessGroups.h"
#include "RunStatus.h"
#include "StructureFile.h"
#include "TransientFiles.h"
#include "tinyfun.h"

namespace melliflux {

bool ReadMarkedBlock(const std::function<const std::string*()>& nextLine, std::string& block) {
  for (const std::string* line = nextLine(); line != nullptr; line = nextLine()) {
    if (IsMarkerLine(*line)) return true;
    block += *line;
    block += '\n';
  }
  return false;
}

bool ReadMarkedBlock(TextFile& file, std::string& block) {
  return ReadMarkedBlock(
      [&file]() -> const std::string* { return file.AtEnd() ? nullptr : &file.Next(); }, block);
}

ExchangeFiles NameExchangeFiles(const std::string& basename, const std::string& inputEnding,
                                const std::string& outputEnding) {
  return ExchangeFiles{basename + inputEnding, basename + outputEnding};
}

bool IsShellSafe(const std::string& text) {
  for (const char c : text) {
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      std::string("+,-./:@_").find(c) != std::string::npos;
    if (!safe) return false;
  }
  return true;
}

std::string ShellSafeName(const std::string& text) {
  std::string name = text;
  for (char& c : name) {
    if (!IsShellSafe(std::string(1, c))) c = '_';
  }
  return name;
}

std::string FillPlaceholders(const std::string& command, const std::string& inputPath,
                             const std::string& outputPath, const std::string& basename) {
  std::string line = replaceall(command, "$inp$", inputPath);
  line = replaceall(line, "$out$", outputPath);
  return replaceall(line, "$xxx$", basename);
}

namespace {

std::atomic<double> timeLimit{0.0};
std::atomic<int> stopped{0};

using Clock = std::chrono::steady_clock;

// Waits, without reaping it, until the command's shell has ended or the
// deadline has passed; true when it has ended.
bool WaitUntil(pid_t pid, Clock::time_point deadline) {
  const int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  for (;;) {
    siginfo_t info{};
    const int waited = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    // Ended (or, without a child of that id, nothing to wait for).
    if ((waited == 0 && info.si_pid == pid) || (waited != 0 && errno == ECHILD)) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      if (handle >= 0) ::close(handle);
      return false;
    }
    if (handle >= 0) {
      pollfd p{handle, POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    } else {
      ProcessGroups::Nap(std::min<long long>(left.count(), 20));  // a kernel without process handles
    }
  }
  if (handle >= 0) ::close(handle);
  return true;
}

// Runs one line through "/bin/sh -c" as the leader of a new process group,
// registered with RunStatus for as long as it runs, and waits for it, until
// the deadline when there is one; false when the deadline stopped it.
bool RunShellLine(const std::string& line, bool limited, Clock::time_point deadline) {
  // The handled signals stay blocked in this thread from the claim of the
  // slot until the process id is in it: an error exit then always finds
  // the command it must end.
  const sigset_t fatal = RunStatus::HandledSignals();
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &fatal, &previous);
  const int slot = RunStatus::ClaimCommandSlot();

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setsigmask(&attributes, &previous);
  // The commands take every signal the run handles (and SIGQUIT) the default way.
  sigset_t defaults = fatal;
  sigaddset(&defaults, SIGQUIT);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (::isatty(STDIN_FILENO) == 1) {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  char shell[] = "sh";
  char option[] = "-c";
  std::string text = line;
  char* argv[] = {shell, option, &text[0], nullptr};
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, "/bin/sh", &actions, &attributes, argv, ::environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed == 0) {
    RunStatus::SetCommandPid(slot, pid);
  } else {
    RunStatus::FreeCommandSlot(slot);  // like a command that failed: the output file tells
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (failed != 0) return true;

  // Wait without reaping, so that the group id cannot be reused while the
  // slot still names it.
  const bool finished = !limited || WaitUntil(pid, deadline);
  pid_t group = pid;
  if (!finished) ProcessGroups::End(&group, 1);
  siginfo_t info;
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 &&
         errno == EINTR) {
  }
  // What the line put in the background ends with its shell: left running,
  // it would outlive the calculation and the run, and keep the run's
  // standard output open for whoever reads it through a pipe.
  group = pid;
  if (ProcessGroups::Runs(group)) ProcessGroups::End(&group, 1);
  RunStatus::FreeCommandSlot(slot);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return finished;
}

}  // namespace

void SetCalculationTimeLimit(double seconds) { timeLimit.store(seconds); }

int StoppedCalculations() { return stopped.load(); }

bool RunCommandLines(const std::vector<std::string>& commands, const std::string& inputPath,
                     const std::string& outputPath, const std::string& basename) {
  for (const std::string* name : {&inputPath, &outputPath, &basename}) {
    if (!IsShellSafe(*name)) {
      RunStatus::ErrorTermination(
          "The exchange file name [ %s ] holds characters that the shell would interpret.",
          name->c_str());
    }
  }
  if (std::remove(outputPath.c_str()) != 0 && errno != ENOENT) {
    RunStatus::ErrorTermination("Fail to remove file [ %s ] left over from an earlier calculation.",
                                outputPath.c_str());
  }
  TransientFiles::Add(outputPath);  // a run cut short leaves no exchange file behind
  const double limit = timeLimit.load();
  const Clock::time_point deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double>(limit > 0.0 ? limit : 0.0));
  for (const std::string& command : commands) {
    if (!RunShellLine(FillPlaceholders(command, inputPath, outputPath, basename), limit > 0.0,
                      deadline)) {
      stopped.fetch_add(1);
      return false;
    }
  }
  return true;
}

void WriteExchangeInput(const std::string& path, const std::string& secondLine,
                        const std::vector<std::string>& symbols,
                        const std::vector<double>& coordinates) {
  TransientFiles::Add(path);
  if (!WriteXYZFile(path, secondLine, symbols, coordinates)) {
    RunStatus::ErrorTermination("Fail to write XYZ file [ %s ] for external program calculation.",
                                path.c_str());
  }
}

namespace {

// The output file that ends the run stays for inspection: its name is in the message.
[[noreturn]] void IncorrectOutput(const std::string& path, const std::string& line) {
  TransientFiles::Forget(path);
  RunStatus::ErrorTermination(
      "Incorrect XYZ file [ %s ] format generated by external program near: \" %s \".",
      path.c_str(), line.c_str());
}

}  // namespace

ExchangeOutput ReadExchangeOutput(const std::string& path, int atoms, unsigned tolerated) {
  TextFile file;
  if (!file.Open(path)) {
    RunStatus::ErrorTermination("Fail to open file [ %s ] to load results.", path.c_str());
  }
  ExchangeOutput result;

  const std::string& countLine = file.Next();
  int count = 0;
  if (!MatchInteger(countLine, count)) {
    if ((tolerated & kTolerateNoCount) != 0) return result;
    IncorrectOutput(path, countLine);
  }
  if (count != atoms) {
    TransientFiles::Forget(path);
    RunStatus::ErrorTermination(
        "The number of atoms (%d) in file [ %s ] generated by external program is inconsistent "
        "with this cluster (%d).",
        count, path.c_str(), atoms);
  }
  result.countRead = true;

  result.energyLine = file.Next();
  result.energyRead = MatchReal(result.energyLine, result.energy);
  if (!result.energyRead && (tolerated & kTolerateNoEnergy) == 0) {
    IncorrectOutput(path, result.energyLine);
  }

  if (atoms > 0) result.coordinates.reserve(3 * static_cast<std::size_t>(atoms));
  std::string symbol;
  double x = 0.0, y = 0.0, z = 0.0;
  for (int i = 0; i < atoms; ++i) {
    const std::string& line = file.Next();
    if (!MatchAtomLine(line, symbol, x, y, z)) IncorrectOutput(path, line);
    result.coordinates.push_back(x);
    result.coordinates.push_back(y);
    result.coordinates.push_back(z);
  }
  return result;
}

void RemoveExchangeFiles(const std::string& inputPath, const std::string& outputPath) {
  std::remove(inputPath.c_str());
  std::remove(outputPath.c_str());
  TransientFiles::Forget(inputPath);
  TransientFiles::Forget(outputPath);
}

}  // namespace melliflux

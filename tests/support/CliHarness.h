#ifndef MELLIFLUX_TESTS_CLIHARNESS_H
#define MELLIFLUX_TESTS_CLIHARNESS_H

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"

namespace melliflux::test {

struct RunResult {
  std::string out;      // standard output
  std::string err;      // standard error
  int exitStatus = -1;  // exit status, or -1 when ended by a signal
  int signal = 0;       // the signal that ended it, if any
  bool timedOut = false;
};

struct RunOptions {
  std::string workdir;                       // where the program runs
  std::string input;                         // standard input
  // Killed with SIGKILL after this; its output is read for 2 s more (what it
  // left running may hold the output open).
  double timeoutSeconds = 120.0;
  std::map<std::string, std::string> env;    // set in the child ("" value: set empty)
  std::vector<std::string> unsetEnv;         // removed in the child
  // Largest file the program may write, in bytes (RLIMIT_FSIZE), with
  // SIGXFSZ ignored: a write beyond it fails as on a full disk. -1: no limit.
  long long fileSizeLimit = -1;
  // Largest address space of the program, in bytes (RLIMIT_AS): an
  // allocation beyond it fails as when memory runs out. -1: no limit.
  long long addressSpaceLimit = -1;
  // Standard error (kStderr), or standard error and standard output
  // (kBoth), on a pseudo-terminal of terminalColumns columns instead of a
  // pipe; what the terminal received (in raw mode: no line-end
  // translation) is RunResult::err, and with kBoth out stays empty.
  enum class Terminal { kNone, kStderr, kBoth };
  Terminal terminal = Terminal::kNone;
  int terminalColumns = 80;
  // Called whenever standard output grew; may signal the child through pid.
  std::function<void(const std::string& out, pid_t pid)> onOutput;
};

// Options for a run in workdir with everything else at its default.
RunOptions InDir(const std::string& workdir);

// Runs a built program as a user would and collects what it leaves.
RunResult RunProgram(const std::string& binary, const std::vector<std::string>& args,
                     const RunOptions& options);

// Copies the shipped example folder name into dir and replaces lines of its
// file input, given as {line number, text}; returns input.
std::string CopyExample(const TempDir& dir, const std::string& name, const std::string& input,
                        const std::vector<std::pair<int, std::string>>& edits = {});

// The standard output with the volatile tokens of the run frame masked:
// build values, dates, run times, process id, user, host and the random test
// lines; so that the rest can be compared as exact text.
std::string MaskVolatile(const std::string& out);

// True once pid has ended (a zombie waiting for its parent counts as ended).
bool ProcessEnded(long pid);
// Waits a while for pid to end; ends it if it does not (a test leaves no
// process behind) and says whether it had ended by itself.
bool EndsSoon(long pid);
// The live processes whose working directory is dir: what a run in a test's
// fresh directory (its commands, its helpers) may have left running.
std::vector<long> ProcessesIn(const std::string& dir);
// Waits a while until no process works in dir; ends those that do not end
// (a test leaves no process behind) and says whether none was left.
bool NoProcessLeftIn(const std::string& dir);

// What an optimizer prints, as MaskVolatile leaves it.
// The logo every optimizer's banner starts with.
extern const char* const kExpectedLogo;
// The single reference of atomopt's and isomerscan's banners.
extern const char* const kExpectedCitation;
// Banner (logo, version, contributors, contact, citation), start report of
// binary run with args (as the command line shows them: "A B "), and the
// random test lines.
std::string ExpectedStartReport(const std::string& binary, const std::string& args,
                                const std::string& citation = kExpectedCitation,
                                const std::string& omp = "Unset",
                                const std::string& logo = kExpectedLogo);
// The block that ends a run with message, and the one of a normal end.
std::string ExpectedErrorBlock(const std::string& message);
extern const char* const kExpectedNormalEnd;

}  // namespace melliflux::test

#endif

#include "WayBack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "RunStatus.h"
#include "StatusLine.h"
#include "StructureFile.h"

namespace melliflux {

namespace {

std::string programName;
ProgramOptions given;
bool prepared = false;

// The error exit's text and what the checkpoint file was when the run was
// armed; read in the signal handler.
char exitText[4096];
std::size_t exitTextSize = 0;
char checkpointPath[4096];
bool continuedRun = false;
bool existedAtArm = false;
dev_t deviceAtArm = 0;
ino_t inodeAtArm = 0;

void WriteAll(const char* text, std::size_t size) { WriteFully(STDERR_FILENO, text, size); }

// An exit action: only lstat(2) and write(2).
void TellAtExit() {
  if (exitTextSize == 0) return;
  struct stat info {};
  if (::lstat(checkpointPath, &info) != 0 || !S_ISREG(info.st_mode)) return;
  // A new run's checkpoint is its own once it was written anew (renamed
  // into place: a new inode); one that stood there before is another run's.
  const bool written =
      !existedAtArm || info.st_dev != deviceAtArm || info.st_ino != inodeAtArm;
  if (!continuedRun && !written) return;
  WriteAll(exitText, exitTextSize);
}

// The first bytes of the file at path; empty when it cannot be read.
std::string Head(const std::string& path, std::size_t size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "";
  struct stat info {};
  std::string text(size, '\0');
  ssize_t n = -1;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) n = ::read(fd, &text[0], size);
  ::close(fd);
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return text;
}

bool CheckpointOf(const std::string& path, const std::string& program, bool& funnel);
void Tell(const std::string& text);

}  // namespace

std::string WayBack::Quote(const std::string& word) {
  static const char kPlain[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_./+:=@%,-";
  if (!word.empty() && word.find_first_not_of(kPlain) == std::string::npos) return word;
  std::string quoted = "'";
  for (const char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string WayBack::ContinueCommand(const char* program, const ProgramOptions& options,
                                     bool funnel) {
  std::string command = program;
  if (funnel) command += " --funnel";
  command += " --continue";
  if (!options.symbols.empty()) command += " --symbols " + Quote(options.symbols);
  char number[64];
  if (options.calcTimeout > 0.0) {
    std::snprintf(number, sizeof number, "%.17g", options.calcTimeout);
    command += std::string(" --calc-timeout ") + number;
  }
  if (options.checkpointInterval != ProgramOptions::kDefaultCheckpointInterval) {
    std::snprintf(number, sizeof number, "%.17g", options.checkpointInterval);
    command += std::string(" --checkpoint-interval ") + number;
  }
  // A name that begins with '-' would be read as an option.
  const std::string& input = options.inputFile;
  command += " " + Quote(!input.empty() && input[0] == '-' ? "./" + input : input);
  return command;
}

void WayBack::Prepare(const char* program, const ProgramOptions& options) {
  programName = program;
  given = options;
  prepared = true;
}

void WayBack::Arm(const std::string& checkpoint, bool continued) {
  if (!prepared || checkpoint.size() >= sizeof checkpointPath) return;
  const std::string text = "The run can go on from its checkpoint [ " + checkpoint +
                           " ]:\n    " +
                           ContinueCommand(programName.c_str(), given, given.funnel) + "\n";
  if (text.size() > sizeof exitText) return;
  std::memcpy(exitText, text.data(), text.size());
  std::memcpy(checkpointPath, checkpoint.c_str(), checkpoint.size() + 1);
  continuedRun = continued;
  bool funnel = false;
  if (!continued && CheckpointOf(checkpoint, programName, funnel)) {
    // A stopped run leaves no directory in the way when it had saved
    // nothing there yet; its checkpoint is the only trace of it.
    Tell("The checkpoint [ " + checkpoint + " ] of an earlier run is here; this run starts " +
         "afresh and replaces it with its own. To continue that run instead, stop this one " +
         "before its first checkpoint and run:\n    " +
         ContinueCommand(programName.c_str(), given, funnel) + "\n");
  }
  struct stat info {};
  existedAtArm = ::lstat(checkpointPath, &info) == 0;
  deviceAtArm = info.st_dev;
  inodeAtArm = info.st_ino;
  if (exitTextSize == 0) RunStatus::AddExitAction(TellAtExit);
  exitTextSize = text.size();
}

namespace {

// Whether the file at path is a checkpoint of program; funnel: of a funnel
// search.
bool CheckpointOf(const std::string& path, const std::string& program, bool& funnel) {
  const std::string head = Head(path, 512);
  const std::string first = head.substr(0, head.find('\n'));
  const std::string mark = "Melliflux checkpoint ";
  const std::string tail = " " + program;
  if (first.compare(0, mark.size(), mark) != 0 || first.size() < tail.size() ||
      first.compare(first.size() - tail.size(), std::string::npos, tail) != 0) {
    return false;
  }
  funnel = head.find("\nsearch |funnel\n") != std::string::npos;
  return true;
}

void Tell(const std::string& text) {
  StatusLine::Clear();
  WriteAll(text.data(), text.size());
}

}  // namespace

void WayBack::ExplainExistingDirectory(const std::string& directory,
                                       const std::string& checkpoint) {
  bool funnel = false;
  if (!prepared || checkpoint.empty() || !CheckpointOf(checkpoint, programName, funnel)) return;
  Tell("The directory [ " + directory + " ] holds the run whose checkpoint [ " + checkpoint +
       " ] is beside it. To continue that run:\n    " +
       ContinueCommand(programName.c_str(), given, funnel) +
       "\nDeleting the directory loses what that run has found.\n");
}

}  // namespace melliflux

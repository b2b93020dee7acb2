#include "RunStatus.h"

#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <new>

#include "CodeInfo.h"
#include "LogMarkers.h"
#include "ProcessGroups.h"
#include "StandardOutput.h"
#include "StatusLine.h"
#include "ToolExit.h"

namespace melliflux {

std::time_t RunStatus::starttime = 0;
std::time_t RunStatus::terminationtime = 0;
std::uint32_t RunStatus::pid = 0;
std::string RunStatus::user;
std::string RunStatus::hostname;

namespace {

// Offset of local time from UTC, taken at start so that a signal handler can
// show the local time without calling localtime (which takes a lock).
long utcOffset = 0;

const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The 24-character form of asctime, without its newline.
void FormatCalendar(const std::tm& t, char (&out)[64]) {
  std::snprintf(out, sizeof out, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", kDays[t.tm_wday % 7],
                kMonths[t.tm_mon % 12], t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                1900 + t.tm_year);
}

// Civil date from a count of seconds, without library calls.
std::tm BreakDown(long long seconds) {
  std::tm t{};
  long long days = seconds / 86400;
  long long rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  t.tm_hour = static_cast<int>(rest / 3600);
  t.tm_min = static_cast<int>(rest % 3600 / 60);
  t.tm_sec = static_cast<int>(rest % 60);
  t.tm_wday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  const long long z = days + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long d = doy - (153 * mp + 2) / 5 + 1;
  const long long m = mp < 10 ? mp + 3 : mp - 9;
  const long long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  t.tm_mday = static_cast<int>(d);
  t.tm_mon = static_cast<int>(m - 1);
  t.tm_year = static_cast<int>(y - 1900);
  return t;
}

bool WriteAll(int fd, const char* text, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, text, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::atomic<bool> terminating{false};

// The signals the error exit handles, with the text its block shows: every
// signal whose default would end the process, so that no way of ending a run
// short of SIGKILL leaves its commands running unsupervised (and for SIGKILL
// there is the guard below). SIGINT, SIGTERM and the faults of the program
// itself are always taken over (a sanitizer's handler of SIGBUS included).
// The others only when the run starts with their default action: an
// inherited ignore (nohup, a shell's "trap '' XFSZ") or a handler that a
// profiler or a preloaded library installed stays as it is.
struct HandledSignal {
  int signal;
  const char* text;
  bool always;
};
const HandledSignal kHandled[] = {
    {SIGINT, "SIGINT: Interrupt", true},
    {SIGILL, "SIGILL: Illegal instruction", true},
    {SIGABRT, "SIGABRT: Termination by abort call", true},
    {SIGFPE, "SIGFPE: Floating point exception", true},
    {SIGSEGV, "SIGSEGV: Segment violation", true},
    {SIGTERM, "SIGTERM: Software termination from kill", true},
    // A closed terminal must not leave calculations running.
    {SIGHUP, "SIGHUP: Hangup", false},
    {SIGQUIT, "SIGQUIT: Quit", false},
    {SIGTRAP, "SIGTRAP: Trace trap", true},
    {SIGBUS, "SIGBUS: Bus error", true},
    {SIGSYS, "SIGSYS: Bad system call", true},
    {SIGPIPE, "SIGPIPE: Broken pipe", false},
    {SIGALRM, "SIGALRM: Alarm clock", false},
    {SIGUSR1, "SIGUSR1: User defined signal 1", false},
    {SIGUSR2, "SIGUSR2: User defined signal 2", false},
    {SIGXCPU, "SIGXCPU: CPU time limit exceeded", false},
    {SIGXFSZ, "SIGXFSZ: File size limit exceeded", false},
    {SIGVTALRM, "SIGVTALRM: Virtual timer expired", false},
    {SIGPROF, "SIGPROF: Profiling timer expired", false},
    {SIGIO, "SIGIO: I/O possible", false},
    {SIGPWR, "SIGPWR: Power failure", false},
#ifdef SIGSTKFLT
    {SIGSTKFLT, "SIGSTKFLT: Stack fault", false},
#endif
};
// The real-time signals end a process by default too; they have no names.
const char* const kRealTimeText = "SIGRT: Real-time signal";

// The signals this run handles (ProcessSignal fills it); before that, all.
sigset_t installedSignals;
bool signalsInstalled = false;

bool IsDefault(int signal) {
  struct sigaction current {};
  return ::sigaction(signal, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
         current.sa_handler == SIG_DFL;
}

std::atomic<void (*)()> exitActions[RunStatus::kExitActions];

// Process groups of the commands in flight: 0 marks a free slot, kStarting
// one whose command is being started, anything else the leader's process id.
constexpr int kCommandSlots = 1024;
constexpr pid_t kStarting = -1;
std::atomic<pid_t> commandSlots[kCommandSlots];

[[noreturn]] void WaitForTheEnd() {
  for (;;) ::pause();
}

void Nap(long milliseconds) {
  timespec t{0, milliseconds * 1000000L};
  while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

// Ends every command the run has started: SIGTERM to each group, SIGKILL to
// those still there after the grace time. Uses only async-signal-safe calls.
void EndCommands() {
  pid_t groups[kCommandSlots];
  int count = 0;
  for (int i = 0; i < kCommandSlots; ++i) {
    pid_t pid = commandSlots[i].load();
    // A command being started gets its process id in a moment (its thread
    // blocks the signals that could stop it on the way).
    for (int wait = 0; pid == kStarting && wait < 2000; ++wait) {
      Nap(1);
      pid = commandSlots[i].load();
    }
    if (pid > 0) groups[count++] = pid;
  }
  ProcessGroups::End(groups, count);
}

// The guard: a small process that ends the commands when the optimizer dies
// without a word (SIGKILL, the out-of-memory killer), which no handler
// sees. The optimizer tells it each command's process group as the command
// starts and ends, over a socket that only the death of the whole process
// closes; on the end of that stream the guard ends every group still
// registered, as the error exit would, and goes. The kernel's parent-death
// signal would not serve: it fires when the thread that started the child
// ends (the OpenMP runtime may end surplus workers), and it reaches the
// command's shell only, not the shell's own children. The guard is started
// with the first command, so a run without commands has none.
struct GuardRecord {
  std::int32_t kind;  // 'S' a group started, 'E' it ended, 'Q' all ended: stand down
  std::int32_t group;
};
std::atomic<int> guardSocket{-1};  // the optimizer's end; -1 while there is no guard
pthread_mutex_t guardStart = PTHREAD_MUTEX_INITIALIZER;
bool frameStarted = false;  // RunStatus::Start has run: a program, not a test

void TellGuard(char kind, pid_t group, bool mayWait) {
  const int fd = guardSocket.load();
  if (fd < 0) return;
  const GuardRecord record{kind, static_cast<std::int32_t>(group)};
  // A guard that has gone (killed on its own) costs the run nothing.
  while (::send(fd, &record, sizeof record, MSG_NOSIGNAL | (mayWait ? 0 : MSG_DONTWAIT)) < 0 &&
         errno == EINTR) {
  }
}

// The guard's whole life, in the child of a fork that a thread of a running
// program made: only async-signal-safe calls and fixed arrays from here on.
[[noreturn]] void GuardMain(int fd) {
  // Signals meant for the optimizer (the terminal's, a scheduler's) must not
  // end the guard before the optimizer has gone; faults keep their default.
  for (const HandledSignal& h : kHandled) {
    const bool fault = h.signal == SIGSEGV || h.signal == SIGBUS || h.signal == SIGILL ||
                       h.signal == SIGFPE || h.signal == SIGABRT || h.signal == SIGTRAP ||
                       h.signal == SIGSYS;
    ::signal(h.signal, fault ? SIG_DFL : SIG_IGN);
  }
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) ::signal(s, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  pthread_sigmask(SIG_SETMASK, &none, nullptr);
  ::prctl(PR_SET_NAME, "melliflux-guard", 0, 0, 0);
  // Nothing of the optimizer's stays open here: a reader of its output
  // sees the end when the optimizer ends.
  const int null = ::open("/dev/null", O_RDWR);
  for (int std = 0; std < 3; ++std) ::dup2(null, std);
  if (fd != 3) {
    ::dup2(fd, 3);
    fd = 3;
  }
  if (::close_range(4, ~0U, 0) != 0) {
    for (int other = 4; other < 65536; ++other) ::close(other);
  }

  pid_t groups[kCommandSlots];
  int count = 0;
  for (;;) {
    GuardRecord record{};
    const ssize_t n = ::recv(fd, &record, sizeof record, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the optimizer has gone
    if (n != static_cast<ssize_t>(sizeof record) || record.group <= 0) continue;
    if (record.kind == 'Q') ::_exit(0);
    if (record.kind == 'S' && count < kCommandSlots) groups[count++] = record.group;
    if (record.kind == 'E') {
      for (int i = 0; i < count; ++i) {
        if (groups[i] == record.group) {
          groups[i] = groups[--count];
          break;
        }
      }
    }
  }
  ProcessGroups::End(groups, count);  // as the error exit would
  ::_exit(0);
}

// Starts the guard before the first command (once; later calls return at once).
void StartGuard() {
  pthread_mutex_lock(&guardStart);
  static bool tried = false;
  if (!tried && frameStarted) {
    tried = true;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) == 0) {
      const pid_t child = ::fork();
      if (child == 0) {
        ::close(ends[0]);
        GuardMain(ends[1]);
      }
      ::close(ends[1]);
      if (child > 0) {
        guardSocket.store(ends[0]);
      } else {
        ::close(ends[0]);  // no guard: the run goes on as before
      }
    }
  }
  pthread_mutex_unlock(&guardStart);
}

// The out-of-memory exit: an allocation that fails anywhere, in a worker
// thread included, ends the run with a message instead of SIGABRT's block.
std::terminate_handler previousTerminate = nullptr;

[[noreturn]] void OnTerminate() {
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::bad_alloc&) {
      RunStatus::ErrorTermination(
          "Out of memory: the run needs more memory than this machine can give it.");
    } catch (...) {
    }
  }
  if (previousTerminate != nullptr) previousTerminate();
  std::abort();
}

}  // namespace

void RunStatus::Start(int argc, char* argv[]) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  ProcessSignal();
  previousTerminate = std::set_terminate(OnTerminate);
  frameStarted = true;
  CodeInfo::PrintCodeInfo();
  std::printf("\n");
  std::printf("%s%s.\n", LogMarkers::kProgramStartsAt, GetTime(starttime).c_str());
  std::printf("%s: \" ", LogMarkers::kCommandLine);
  for (int i = 0; i < argc; ++i) std::printf("%s ", argv[i]);
  std::printf("\"\n");
  GetUserInfo();
  std::printf("Process ID:   %u\n", pid);
  std::printf("Run by:       %s@%s\n", user.c_str(), hostname.c_str());
  std::printf("Available CPU cores:    %d\n", GetNCPUCores());
  std::printf("Read \"OMP_NUM_THREADS\": %s\n", Get_OMP_NUM_THREADS().c_str());
  std::printf("\n");
}

void RunStatus::ProcessSignal() {
  std::tm local{};
  const std::time_t now = std::time(nullptr);
  localtime_r(&now, &local);
  utcOffset = local.tm_gmtoff;
  sigemptyset(&installedSignals);
  for (const HandledSignal& h : kHandled) {
    if (!h.always && !IsDefault(h.signal)) continue;
    ::signal(h.signal, BlockTermSignal);
    sigaddset(&installedSignals, h.signal);
  }
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) {
    if (!IsDefault(s)) continue;
    ::signal(s, BlockTermSignal);
    sigaddset(&installedSignals, s);
  }
  signalsInstalled = true;
}

void RunStatus::GetUserInfo() {
  pid = static_cast<std::uint32_t>(::getpid());
  const struct passwd* pw = ::getpwuid(::geteuid());
  user = pw != nullptr && pw->pw_name != nullptr ? pw->pw_name : "";
  char name[2048] = {0};
  if (::gethostname(name, sizeof name - 1) != 0) name[0] = '\0';
  hostname = name;
}

std::uint32_t RunStatus::GetPid() { return pid; }
unsigned long RunStatus::GetTid() { return static_cast<unsigned long>(::pthread_self()); }
std::string RunStatus::GetUser() { return user; }
std::string RunStatus::GetHostname() { return hostname; }

std::string RunStatus::Get_OMP_NUM_THREADS() {
  const char* value = std::getenv("OMP_NUM_THREADS");
  return value != nullptr ? value : "Unset";
}

int RunStatus::GetNCPUCores() { return get_nprocs(); }

std::string RunStatus::GetTime(std::time_t& t) {
  t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char text[64];
  FormatCalendar(local, text);
  return text;
}

std::string RunStatus::GetRunningTime(std::time_t end, std::time_t start, std::uint32_t& seconds) {
  seconds = static_cast<std::uint32_t>(std::difftime(end, start));
  const std::uint32_t s = seconds;
  char text[128];
  std::snprintf(text, sizeof text, "%u days %u hours %u minutes %u seconds", s / 86400,
                s % 86400 / 3600, s % 3600 / 60, s % 60);
  return text;
}

void RunStatus::Warning(const char* format, ...) {
  char message[2048];
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  StatusLine::PauseForOutput();
  std::printf("%s%s\n", LogMarkers::kWarning, message);
}

void RunStatus::ErrorTermination(const char* format, ...) {
  char message[2048];  // vsnprintf cuts a longer message to fit
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  Terminate(message, false);
}

void RunStatus::Terminate(const char* message, bool inSignalHandler) {
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
  // The parsers under fuzzing end here on every rejected input; the fuzz
  // target catches this and goes on with the next one.
  if (!inSignalHandler) {
    (void)message;
    throw FuzzedExit{ErrorExit};
  }
#endif
  // Keep further signals away from this thread while it ends the process;
  // any other thread that fails or is signalled meanwhile just waits.
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  if (terminating.exchange(true)) WaitForTheEnd();

  EndCommands();
  TellGuard('Q', 1, false);  // every command has been seen to: the guard may go
  for (auto& slot : exitActions) {
    if (void (*action)() = slot.load()) action();
  }
  terminationtime = std::time(nullptr);
  char when[64];
  if (inSignalHandler) {
    FormatCalendar(BreakDown(static_cast<long long>(terminationtime) + utcOffset), when);
  } else {
    std::tm local{};
    localtime_r(&terminationtime, &local);
    FormatCalendar(local, when);
  }
  const std::uint32_t s = static_cast<std::uint32_t>(std::difftime(terminationtime, starttime));
  char block[2048 + 512];
  const int n = std::snprintf(
      block, sizeof block,
      "\n%s\n%s%s\n%s%s.\n%s %u seconds = %u days %u hours %u minutes %u seconds.\n",
      LogMarkers::kErrorEnd, LogMarkers::kErrorOccurs, message, LogMarkers::kErrorTerminationAt,
      when, LogMarkers::kTotalRunTime, s, s / 86400, s % 86400 / 3600, s % 3600 / 60, s % 60);
  if (!inSignalHandler) std::fflush(nullptr);
  const std::size_t size =
      n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), sizeof block - 1);
  // Where the report cannot be written (a full disk, a closed pipe), the
  // block goes to standard error rather than nowhere.
  if (!WriteAll(STDOUT_FILENO, block, size)) WriteAll(STDERR_FILENO, block, size);
  // No exit handlers or static destructors: worker threads may still be
  // running and using process-wide objects.
  ::_exit(ErrorExit);
}

int RunStatus::NormalTermination() {
  // An error exit under way (a signal, a failing thread) has the last word.
  if (terminating.load()) WaitForTheEnd();
  std::printf("\n%s\n", LogMarkers::kNormalEnd);
  std::printf("%s%s.\n", LogMarkers::kNormalTerminationAt, GetTime(terminationtime).c_str());
  std::uint32_t seconds = 0;
  const std::string text = GetRunningTime(terminationtime, starttime, seconds);
  std::printf("%s %u seconds = %s.\n", LogMarkers::kTotalRunTime, seconds, text.c_str());
  return StandardOutput::Finish(Succeed, ErrorExit);
}

int RunStatus::ClaimCommandSlot() {
  for (int i = 0; i < kCommandSlots; ++i) {
    pid_t expected = 0;
    if (commandSlots[i].compare_exchange_strong(expected, kStarting)) {
      // Either the error exit sees this slot, or this thread sees the error
      // exit under way: never may a command start unseen.
      if (terminating.load()) {
        commandSlots[i].store(0);
        WaitForTheEnd();
      }
      StartGuard();
      return i;
    }
  }
  ErrorTermination("Too many external commands at once (more than %d).", kCommandSlots);
}

void RunStatus::SetCommandPid(int slot, pid_t pid) {
  commandSlots[slot].store(pid);
  TellGuard('S', pid, true);
}

void RunStatus::FreeCommandSlot(int slot) {
  // The error exit under way may be signalling this group: its id must stay
  // valid, so the slot stays and the leader unreaped.
  WaitIfEnding();
  const pid_t pid = commandSlots[slot].exchange(0);
  if (pid > 0) TellGuard('E', pid, true);
}

void RunStatus::WaitIfEnding() {
  if (terminating.load()) WaitForTheEnd();
}

sigset_t RunStatus::HandledSignals() {
  if (signalsInstalled) return installedSignals;
  sigset_t set;
  sigemptyset(&set);
  for (const HandledSignal& h : kHandled) sigaddset(&set, h.signal);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&set, s);
  return set;
}

void RunStatus::AddExitAction(void (*action)()) {
  for (auto& slot : exitActions) {
    void (*expected)() = nullptr;
    if (slot.compare_exchange_strong(expected, action)) return;
  }
  ErrorTermination("Too many exit actions (more than %d).", kExitActions);
}

void BlockTermSignal(int signal) {
  const char* text = signal >= SIGRTMIN && signal <= SIGRTMAX ? kRealTimeText : "Unknown signal";
  for (const HandledSignal& h : kHandled) {
    if (h.signal == signal) text = h.text;
  }
  char message[128];
  std::snprintf(message, sizeof message, "Recieve signal: %s (Value: %d).", text, signal);
  RunStatus::Terminate(message, true);
}

}  // namespace melliflux

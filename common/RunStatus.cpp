#include "RunStatus.h"

#include <pthread.h>
#include <pwd.h>
#include <signal.h>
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
#include "CommandGuard.h"
#include "CommandRegistry.h"
#include "LogMarkers.h"
#include "StandardOutput.h"
#include "StructureFile.h"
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

std::atomic<bool> terminating{false};

// The signals the error exit handles, with the text its block shows: every
// signal whose default would end the process, so that no way of ending a run
// short of SIGKILL leaves its commands running unsupervised (and for SIGKILL
// there is the guard, CommandGuard). SIGINT, SIGTERM and the faults of the program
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

[[noreturn]] void WaitForTheEnd() {
  for (;;) ::pause();
}

// The faults of the program itself, which the guard takes the default way.
bool IsFault(int signal) {
  return signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE ||
         signal == SIGABRT || signal == SIGTRAP || signal == SIGSYS;
}

// Lets the guard of the commands start: it ignores the signals meant for
// the run, so that they cannot end it before the run has gone.
void EnableGuard() {
  sigset_t ignored, defaulted;
  sigemptyset(&ignored);
  sigemptyset(&defaulted);
  for (const HandledSignal& h : kHandled) sigaddset(IsFault(h.signal) ? &defaulted : &ignored, h.signal);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&ignored, s);
  CommandGuard::Enable(ignored, defaulted);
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
  EnableGuard();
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

  CommandRegistry::EndAll();
  CommandGuard::StandDown();  // every command has been seen to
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
  if (!WriteFully(STDOUT_FILENO, block, size)) WriteFully(STDERR_FILENO, block, size);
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

bool RunStatus::Ending() { return terminating.load(); }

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

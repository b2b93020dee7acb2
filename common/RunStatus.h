#ifndef MELLIFLUX_COMMON_RUNSTATUS_H
#define MELLIFLUX_COMMON_RUNSTATUS_H

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>

namespace melliflux {

// The process frame of the optimizers: banner and start report, fatal-signal
// handling, and the two ways a run ends. All state is process-wide.
class RunStatus {
 public:
  static const int Succeed = 0;
  static const int ErrorExit = 1;

  // Also makes an allocation failure that nothing catches (in any thread)
  // end the run through the error exit with an out-of-memory message, and
  // lets the guard of the external commands start (CommandGuard).
  static void Start(int argc, char* argv[]);
  static void ProcessSignal();
  static void GetUserInfo();
  static std::uint32_t GetPid();
  static unsigned long GetTid();
  static std::string GetUser();
  static std::string GetHostname();
  static std::string Get_OMP_NUM_THREADS();
  static int GetNCPUCores();
  static std::string GetTime(std::time_t& t);
  static std::string GetRunningTime(std::time_t end, std::time_t start, std::uint32_t& seconds);
  static void Warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
  // Prints the error block and ends the process with ErrorExit; callable from
  // any thread, and the one error exit of the optimizers.
  [[noreturn]] static void ErrorTermination(const char* format, ...)
      __attribute__((format(printf, 1, 2)));
  // Returns ErrorExit instead of Succeed when standard output could not be
  // written (StandardOutput).
  static int NormalTermination();

  // The error block for a message already formatted; used by the signal
  // handler, so it only formats into local buffers and writes with write(2).
  // Ends the run's commands (CommandRegistry) before the block is printed.
  [[noreturn]] static void Terminate(const char* message, bool inSignalHandler);

  // Once the error exit is under way, the calling thread waits for the
  // process to end instead of going on; otherwise returns at once.
  static void WaitIfEnding();
  // True once the error exit is under way.
  static bool Ending();

  // The signals that end a run through the error exit (BlockTermSignal):
  // those ProcessSignal took over (a signal inherited ignored stays ignored,
  // but for SIGINT, SIGTERM and the faults); before ProcessSignal, all it
  // may take.
  static sigset_t HandledSignals();

  // Work that the error exit does after the commands have ended and before
  // the error block, whatever ended the run (an error, a signal): keeping
  // what the run has reached. An action may run in a signal handler, so it
  // must use only async-signal-safe calls. At most kExitActions.
  static constexpr int kExitActions = 8;
  static void AddExitAction(void (*action)());

 private:
  static std::time_t starttime;
  static std::time_t terminationtime;
  static std::uint32_t pid;
  static std::string user;
  static std::string hostname;
};

// Handler of the signals of RunStatus::HandledSignals.
void BlockTermSignal(int signal);

}  // namespace melliflux

#endif

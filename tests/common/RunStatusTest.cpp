/*
 * Checks the texts RunStatus builds for times, signals and OMP_NUM_THREADS, and the ways in which
 * it ends a run. The exits go through EXPECT_ERROR_EXIT with a regular expression for the message,
 * hence the escaped brackets and dots in the patterns. Its statement runs in a child process, so
 * signal dispositions changed there do not reach later tests. Environment variables set directly
 * in a test do, and have to be cleared again.
 */
#include "RunStatus.h"

#include <omp.h>
#include <signal.h>

#include <csignal>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace melliflux {
namespace {

// The end time comes first and the start second; the difference is also handed back through s.
// 90061 = 86400 + 3600 + 60 + 1, so each unit shows exactly one.
TEST(RunStatus, RunningTimeText) {
  std::uint32_t s = 0;
  EXPECT_EQ(RunStatus::GetRunningTime(90061, 0, s), "1 days 1 hours 1 minutes 1 seconds");
  EXPECT_EQ(s, 90061u);
  EXPECT_EQ(RunStatus::GetRunningTime(1000, 1000, s), "0 days 0 hours 0 minutes 0 seconds");
  EXPECT_EQ(s, 0u);
  // One second short of a full hour on top of two days: the hours must stay 0 while minutes and
  // seconds reach their highest value.
  EXPECT_EQ(RunStatus::GetRunningTime(3599 + 86400 * 2, 0, s),
            "2 days 0 hours 59 minutes 59 seconds");
}

TEST(RunStatus, TimeHasTheCalendarForm) {
  std::time_t t = 0;
  const std::string text = RunStatus::GetTime(t);
  EXPECT_NE(t, 0);
  // The %e below pads the day of the month with a blank, so the length is 24 on every date,
  // without a line feed at the end.
  ASSERT_EQ(text.size(), 24u) << text;
  char expected[64];
  std::tm local{};
  localtime_r(&t, &local);
  std::strftime(expected, sizeof expected, "%a %b %e %H:%M:%S %Y", &local);
  // The expected text is made from the time that GetTime handed back, not from a second look at
  // the clock, which might already be a second later.
  EXPECT_EQ(text, expected);
}

TEST(RunStatus, ErrorTerminationPrintsTheBlockAndExitsWithOne) {
  EXPECT_ERROR_EXIT(RunStatus::ErrorTermination("Bad %s (%d).", "thing", 7),
                    "\n===== \\(@ o @\\) =====\nError occurs: Bad thing \\(7\\)\\.\n"
                    "Error termination at .{24}\\.\nTotal run time: [0-9]+ seconds = "
                    "[0-9]+ days [0-9]+ hours [0-9]+ minutes [0-9]+ seconds\\.\n");
}

// The pattern wants a line feed right after 2047 x's, so the cut is checked to the character; the
// rest of the 10000 is dropped.
TEST(RunStatus, OverlongMessageIsCutNotOverrun) {
  const std::string huge(10000, 'x');
  EXPECT_ERROR_EXIT(RunStatus::ErrorTermination("%s", huge.c_str()),
                    "Error occurs: x{2047}\nError termination");
}

TEST(RunStatus, SignalHandlerNamesTheSignal) {
  EXPECT_ERROR_EXIT(BlockTermSignal(SIGTERM),
                    "Error occurs: Recieve signal: SIGTERM: Software termination from kill "
                    "\\(Value: 15\\)\\.");
  // 99 lies above Linux's highest real-time signal, so it has neither a name nor a place in the
  // real-time range.
  EXPECT_ERROR_EXIT(BlockTermSignal(99), "Error occurs: Recieve signal: Unknown signal \\(Value: 99\\)\\.");
}

TEST(RunStatus, EveryFatalSignalHasItsText) {
  EXPECT_ERROR_EXIT(BlockTermSignal(SIGQUIT), "Error occurs: Recieve signal: SIGQUIT: Quit \\(Value: 3\\)\\.");
  // SIGRTMIN is a value the C library gives at run time, so its number is put into the pattern
  // here instead of being written out.
  EXPECT_ERROR_EXIT(BlockTermSignal(SIGRTMIN), "Error occurs: Recieve signal: SIGRT: Real-time signal \\(Value: " +
                                                   std::to_string(SIGRTMIN) + "\\)\\.");
  const sigset_t handled = RunStatus::HandledSignals();
  for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV,
                SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,
                SIGPWR, SIGSYS, SIGRTMIN, SIGRTMAX}) {
    EXPECT_TRUE(sigismember(&handled, s)) << s;
  }
  // By default these do not kill a process. Handling SIGCHLD, for one, would end the run whenever
  // a child process finished.
  for (int s : {SIGCHLD, SIGCONT, SIGWINCH, SIGURG, SIGTSTP}) EXPECT_FALSE(sigismember(&handled, s)) << s;
}

// A signal that the run was started with ignored (nohup, a shell's
// background job, "trap '' XFSZ") stays ignored, so that nohup works;
// SIGINT, SIGTERM and the faults are taken over whatever their state.
TEST(RunStatus, AnInheritedIgnoreStaysButForInterruptTerminationAndFaults) {
  // The signals are ignored before ProcessSignal, which has to find them in that state as if
  // inherited. SIGHUP and SIGXFSZ are raised first: if either were handled, the run would end with
  // its text instead of SIGINT's.
  EXPECT_ERROR_EXIT(
      {
        ::signal(SIGHUP, SIG_IGN);
        ::signal(SIGXFSZ, SIG_IGN);
        ::signal(SIGINT, SIG_IGN);
        ::signal(SIGBUS, SIG_IGN);
        RunStatus::ProcessSignal();
        const sigset_t handled = RunStatus::HandledSignals();
        if (sigismember(&handled, SIGHUP) || sigismember(&handled, SIGXFSZ) ||
            !sigismember(&handled, SIGINT) || !sigismember(&handled, SIGBUS)) {
          RunStatus::ErrorTermination("wrong set");
        }
        std::raise(SIGHUP);
        std::raise(SIGXFSZ);
        std::raise(SIGINT);
      },
      "Error occurs: Recieve signal: SIGINT: Interrupt \\(Value: 2\\)\\.");
}

// An allocation failure that nothing catches, as in a program's main.
// (The throw in a function of its own: a throw written in a noexcept
// function draws the compilers' warning.)
[[noreturn]] void ThrowBadAlloc() { throw std::bad_alloc(); }
// An exception that leaves a noexcept function calls std::terminate, so no handler further up, the
// test framework's included, can catch it first.
void Unhandled() noexcept { ThrowBadAlloc(); }

// The same in an OpenMP worker thread.
void UnhandledInAWorker() {
#pragma omp parallel num_threads(2)
  {
    // An exception may not leave the thread's part of a parallel region, so this one ends in
    // std::terminate on a thread other than the main one.
    if (omp_get_thread_num() == 1) throw std::bad_alloc();
  }
}

TEST(RunStatus, AnAllocationThatFailsEndsTheRunWithAMessage) {
  // Anywhere, an OpenMP worker thread included: not SIGABRT's block.
  const std::string message =
      "Error occurs: Out of memory: the run needs more memory than this machine can give it\\.";
  char name[] = "test";
  char* argv[] = {name, nullptr};
  EXPECT_ERROR_EXIT(
      {
        RunStatus::Start(1, argv);
        Unhandled();
      },
      message);
  EXPECT_ERROR_EXIT(
      {
        RunStatus::Start(1, argv);
        UnhandledInAWorker();
      },
      message);
}

TEST(RunStatus, OmpNumThreadsReport) {
  ::unsetenv("OMP_NUM_THREADS");
  // A variable that is not set is told apart from one set to an empty text, which is reported as
  // it is.
  EXPECT_EQ(RunStatus::Get_OMP_NUM_THREADS(), "Unset");
  ::setenv("OMP_NUM_THREADS", "", 1);
  EXPECT_EQ(RunStatus::Get_OMP_NUM_THREADS(), "");
  ::setenv("OMP_NUM_THREADS", "3", 1);
  EXPECT_EQ(RunStatus::Get_OMP_NUM_THREADS(), "3");
  ::unsetenv("OMP_NUM_THREADS");
}

}  // namespace
}  // namespace melliflux

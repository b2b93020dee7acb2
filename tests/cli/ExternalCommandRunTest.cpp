// atomopt runs with the external-program potential whose commands misbehave
// or are interrupted: a signal while commands run, an output file left over
// from an earlier calculation, user and host names that a shell would take
// as commands.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CliHarness.h"
#include "TestSupport.h"

namespace melliflux {
namespace {

using test::CopyExample;
using test::RunOptions;
using test::RunProgram;
using test::TempDir;

using test::EndsSoon;
using test::ProcessEnded;

std::vector<long> Numbers(const std::string& text) {
  std::vector<long> numbers;
  std::istringstream in(text);
  for (long n; in >> n;) numbers.push_back(n);
  return numbers;
}

TEST(AtomoptExternalRun, ASignalOrErrorWhileCommandsRunEndsTheRunAndEveryCommand) {
  // Past the first generation (its "-OPT" file is there) the commands of both
  // threads start a long sleep and wait for it; the second of them to do so
  // sends the signal to atomopt. Or, instead of a signal, the second fails
  // without an output file while the first one sleeps. The run must end at
  // once with the error block, its best structure and its checkpoint on
  // disk, no command left running in either thread and no exchange file
  // left behind. SIGKILL ends atomopt without a word: its commands must end
  // all the same.
  struct Case {
    std::string name;
    std::string fire;     // what the second command does
    std::string message;  // regular expression of the error message; "" for SIGKILL
  };
  const std::vector<Case> cases = {
      {"SIGINT", "kill -INT $PPID; wait",
       R"(Recieve signal: SIGINT: Interrupt \(Value: 2\)\.)"},
      {"SIGTERM", "kill -TERM $PPID; wait",
       R"(Recieve signal: SIGTERM: Software termination from kill \(Value: 15\)\.)"},
      // A closed terminal
      {"SIGHUP", "kill -HUP $PPID; wait", R"(Recieve signal: SIGHUP: Hangup \(Value: 1\)\.)"},
      {"SIGQUIT", "kill -QUIT $PPID; wait", R"(Recieve signal: SIGQUIT: Quit \(Value: 3\)\.)"},
      {"failed command", "kill $!; exit 1",
       R"(Fail to open file \[ melliflux[^ ]*\.out \] to load results\.)"},
      {"SIGKILL", "kill -KILL $PPID; wait", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    CopyExample(dir, "external-lj", "lj7-external.inp", {{6, "4"}});
    dir.Write("slow.sh",
              "if [ ! -e fired ] && ls melliflux*-OPT.xyz >/dev/null 2>&1; then\n"
              "  sleep 20 &\n"
              "  echo \"$$ $!\" >> pids\n"
              "  if [ \"$(wc -l < pids)\" -ge 2 ] && mkdir fired 2>/dev/null; then\n"
              "    " + c.fire + "\n"
              "  fi\n"
              "  wait\n"
              "fi\n"
              "exec sh ./ljcalc.sh \"$@\"\n");
    // exec: the commands keep nothing of the test's output pipe open.
    dir.Write("ljcalc.cmd",
              "7\nexec sh ./slow.sh opt $inp$ $out$ >/dev/null 2>&1\n>>>>\n"
              "exec sh ./slow.sh energy $inp$ $out$ >/dev/null 2>&1\n>>>>\n");
    RunOptions options = test::InDir(dir.Path());
    options.env["OMP_NUM_THREADS"] = "2";
    options.timeoutSeconds = 90;
    const auto r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {"lj7-external.inp"}, options);

    EXPECT_FALSE(r.timedOut);
    if (c.message.empty()) {
      EXPECT_EQ(r.signal, SIGKILL);
    } else {
      EXPECT_EQ(r.exitStatus, 1);
      EXPECT_TRUE(std::regex_search(
          r.out, std::regex(R"(\n===== \(@ o @\) =====\nError occurs: )" + c.message +
                            R"(\nError termination at .{24}\.\nTotal run time: \d+ seconds = .*\.\n$)")))
          << r.out.substr(r.out.size() > 600 ? r.out.size() - 600 : 0);
    }
    EXPECT_TRUE(test::FileExists(dir.File("fired")));
    const std::vector<long> pids = Numbers(test::ReadFile(dir.File("pids")));
    EXPECT_GE(pids.size(), 4u);
    for (const long pid : pids) EXPECT_TRUE(EndsSoon(pid)) << "still running: " << pid;
    EXPECT_TRUE(test::NoProcessLeftIn(dir.Path()));
    bool optSaved = false;
    for (const std::string& entry : dir.Entries()) {
      if (std::regex_match(entry, std::regex(R"(melliflux.*-OPT\.xyz)"))) optSaved = true;
      // The calculations' exchange files go with every end the run handles.
      if (!c.message.empty()) {
        EXPECT_FALSE(std::regex_match(entry, std::regex(R"(melliflux.*-\d+\.(xyz|out)(\.part)?)")))
            << entry;
      }
    }
    EXPECT_TRUE(optSaved);
    // Nothing can catch SIGKILL: that run keeps no checkpoint of its end.
    if (!c.message.empty()) {
      EXPECT_TRUE(test::FileExists(dir.File("lj7.checkpoint")));
    }
  }
}

TEST(AtomoptExternalRun, ACalculationPastItsTimeLimitIsAFailedStructure) {
  // The third calculation hangs; at the limit it is ended, counts as a
  // failed structure, and the search goes on to its normal end.
  TempDir dir;
  CopyExample(dir, "external-lj", "lj7-external.inp", {{5, "4"}, {6, "2"}});
  dir.Write("slow.sh",
            "echo x >> calls\n"
            "if [ \"$(wc -l < calls)\" -eq 3 ]; then sleep 30 & echo $! > sleeper; wait; fi\n"
            "exec sh ./ljcalc.sh \"$@\"\n");
  dir.Write("ljcalc.cmd",
            "7\nexec sh ./slow.sh opt $inp$ $out$ >/dev/null 2>&1\n>>>>\n"
            "exec sh ./slow.sh energy $inp$ $out$ >/dev/null 2>&1\n>>>>\n");
  RunOptions options = test::InDir(dir.Path());
  options.env["OMP_NUM_THREADS"] = "1";
  options.timeoutSeconds = 60;
  const auto r =
      RunProgram(MELLIFLUX_ATOMOPT_BIN, {"--calc-timeout", "1", "lj7-external.inp"}, options);
  EXPECT_EQ(r.exitStatus, 0) << r.out;
  EXPECT_NE(r.out.find(" * The Global Minimum is saved as: [ lj7.(gjf/.xyz) ]\n"
                       " * Calculations stopped at the time limit of 1 s: 1\n\n===== (^ _ ^) ====="),
            std::string::npos)
      << r.out;
  const std::string sleeper = test::ReadFile(dir.File("sleeper"));
  ASSERT_FALSE(sleeper.empty());
  EXPECT_TRUE(EndsSoon(std::stol(sleeper)));

  // Only calculations of the external program have a time limit.
  CopyExample(dir, "lj13", "lj13.inp");
  const auto analytic =
      RunProgram(MELLIFLUX_ATOMOPT_BIN, {"--calc-timeout", "1", "lj13.inp"}, options);
  EXPECT_EQ(analytic.exitStatus, 1);
  EXPECT_NE(analytic.out.find("Error occurs: The option --calc-timeout applies to the force "
                              "field ExternalProgram only, not to LennardJones.\n"),
            std::string::npos);
  EXPECT_FALSE(test::FileExists(dir.File("lj13-LM")));
}

// A command line whose shell has gone, but which left processes in the
// background (a plain "sleep 600 &", one under nohup), ends them with it:
// each line of atomopt's external program and of isomerscan's calculations
// checks that nothing of the lines before it still runs, and nothing is left
// once the run has ended. The background processes keep the run's standard
// output open: read through a pipe, as "| tee log" does, the output ends only
// when they have gone, so the run must not time out.
TEST(ExternalCommands, WhatALineLeavesInTheBackgroundEndsWithTheLine) {
  const char* const leaves =
      "for p in $(cat sleepers 2>/dev/null); do\n"
      "  s=$(cut -d ' ' -f 3 /proc/$p/stat 2>/dev/null)\n"
      "  if [ -n \"$s\" ] && [ \"$s\" != Z ]; then echo $p >> alive; fi\n"
      "done\n"
      "sleep 600 &\n"
      "echo $! >> sleepers\n"
      "nohup sleep 600 > /dev/null 2>&1 &\n"
      "echo $! >> sleepers\n";
  struct Case {
    const char* program;
    std::string binary;
  };
  for (const Case& c : {Case{"atomopt", MELLIFLUX_ATOMOPT_BIN},
                        Case{"isomerscan", MELLIFLUX_ISOMERSCAN_BIN}}) {
    SCOPED_TRACE(c.program);
    TempDir dir;
    CopyExample(dir, "external-lj", "lj7-external.inp", {{5, "2"}, {6, "1"}});
    dir.Write("leaves.sh", leaves);
    dir.Write("ljcalc.cmd",
              "7\nsh ./leaves.sh; sh ./ljcalc.sh opt $inp$ $out$\n>>>>\n"
              "sh ./leaves.sh; sh ./ljcalc.sh energy $inp$ $out$\n>>>>\n");
    dir.Write("scan.inp",
              "water\nH 2 O 1\nline\n3\n>>>>\nsh ./leaves.sh\nsh ./ljcalc.sh opt $inp$ $out$\n>>>>\n");
    RunOptions options = test::InDir(dir.Path());
    options.env["OMP_NUM_THREADS"] = "1";
    options.timeoutSeconds = 30;
    const auto r = RunProgram(
        c.binary, {std::string(c.program) == "atomopt" ? "lj7-external.inp" : "scan.inp"}, options);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitStatus, 0) << r.out;
    EXPECT_NE(r.out.find("\n===== (^ _ ^) =====\nNormal termination at "), std::string::npos);
    const std::vector<long> sleepers = Numbers(test::ReadFile(dir.File("sleepers")));
    EXPECT_GE(sleepers.size(), 6u);
    EXPECT_FALSE(test::FileExists(dir.File("alive"))) << test::ReadFile(dir.File("alive"));
    for (const long pid : sleepers) {
      EXPECT_TRUE(ProcessEnded(pid)) << "still running: " << pid;
      ::kill(static_cast<pid_t>(pid), SIGKILL);  // a test leaves no process behind
    }
    EXPECT_TRUE(test::NoProcessLeftIn(dir.Path()));
  }
}

TEST(AtomoptExternalRun, CommandsNeverReadTheTerminal) {
  // Run from a terminal (script gives atomopt one), the commands run in
  // process groups of their own, which the terminal would stop on a read:
  // they read /dev/null instead and the run goes through.
  if (::access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "script (util-linux) not found";
  TempDir dir;
  CopyExample(dir, "external-lj", "lj7-external.inp", {{6, "1"}});
  dir.Write("ljcalc.cmd",
            "7\ncat > /dev/null; sh ./ljcalc.sh opt $inp$ $out$\n>>>>\n"
            "cat > /dev/null; sh ./ljcalc.sh energy $inp$ $out$\n>>>>\n");
  RunOptions options = test::InDir(dir.Path());
  options.timeoutSeconds = 60;
  const auto r = RunProgram(
      "/usr/bin/script",
      {"-qec", std::string(MELLIFLUX_ATOMOPT_BIN) + " lj7-external.inp", "/dev/null"}, options);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitStatus, 0) << r.out;
  EXPECT_NE(r.out.find("===== (^ _ ^) ====="), std::string::npos) << r.out;
}

TEST(AtomoptExternalRun, AnOutputFileLeftOverIsNeverReadAsTheResult) {
  // The first calculation also leaves a complete output file (energy -99)
  // under the name of the second, as a run that died earlier would have; the
  // calculator then fails on that second calculation and writes nothing.
  // Reading the old file would make -99 the global minimum.
  TempDir dir;
  CopyExample(dir, "external-lj", "lj7-external.inp", {{6, "2"}});
  dir.Write("plant.sh",
            "base=$1; k=${base##*-}; shift\n"
            "[ \"$k\" = 1 ] && exit 1\n"
            "sh ./ljcalc.sh \"$@\"\n"
            "if [ \"$k\" = 0 ]; then\n"
            "  { echo 7; echo -99.0; for i in 1 2 3 4 5 6 7; do echo \"X 0 0 $i\"; done; }"
            " > \"${base%-*}-1.out\"\n"
            "fi\n");
  dir.Write("ljcalc.cmd",
            "7\nsh ./plant.sh $xxx$ opt $inp$ $out$\n>>>>\n"
            "sh ./plant.sh $xxx$ energy $inp$ $out$\n>>>>\n");
  RunOptions options = test::InDir(dir.Path());
  options.env["OMP_NUM_THREADS"] = "1";
  const auto r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {"lj7-external.inp"}, options);
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_TRUE(std::regex_search(
      r.out, std::regex(R"(\nError occurs: Fail to open file \[ melliflux[^ ]*-1\.out \] to load results\.\n)")))
      << r.out;
  EXPECT_EQ(r.out.find("-99.0"), std::string::npos);
}

#ifdef MELLIFLUX_NSS_WRAPPER_LIB
TEST(AtomoptExternalRun, UserAndHostNamesNeverRunAsCommands) {
  // The user and host names go into the exchange base name. With names full
  // of shell syntax (given to atomopt through nss_wrapper) the commands must
  // get a plain name and nothing in the names may run.
  TempDir dir;
  CopyExample(dir, "external-lj", "lj7-external.inp", {{6, "1"}});
  const std::string user = "u$(touch user-ran)`touch user-ran2`";
  // A '/' would make the exchange name a path into a directory that does not
  // exist, so that the run would end at its first calculation.
  const std::string host = "h;touch host-ran;x|touch host-ran2&&touch host-ran3 'q\"/x";
  dir.Write("passwd", user + ":x:" + std::to_string(::geteuid()) + ":" +
                          std::to_string(::getegid()) + "::" + dir.Path() + ":/bin/sh\n");
  dir.Write("group", "g:x:" + std::to_string(::getegid()) + ":\n");
  dir.Write("ljcalc.cmd",
            "7\necho $xxx$ >> names; sh ./ljcalc.sh opt $inp$ $out$\n>>>>\n"
            "echo $xxx$ >> names; sh ./ljcalc.sh energy $inp$ $out$\n>>>>\n");
  RunOptions options = test::InDir(dir.Path());
#ifdef MELLIFLUX_ASAN_RUNTIME
  // The sanitizer build: the address sanitizer's runtime must come first.
  options.env["LD_PRELOAD"] = std::string(MELLIFLUX_ASAN_RUNTIME) + ":" + MELLIFLUX_NSS_WRAPPER_LIB;
#else
  options.env["LD_PRELOAD"] = MELLIFLUX_NSS_WRAPPER_LIB;
#endif
  options.env["NSS_WRAPPER_PASSWD"] = dir.File("passwd");
  options.env["NSS_WRAPPER_GROUP"] = dir.File("group");
  options.env["NSS_WRAPPER_HOSTNAME"] = host;
  const auto r = RunProgram(MELLIFLUX_ATOMOPT_BIN, {"lj7-external.inp"}, options);
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  // The report shows the names as they are.
  EXPECT_NE(r.out.find("\nRun by:       " + user + "@" + host + "\n"), std::string::npos) << r.out;
  for (const std::string ran : {"user-ran", "user-ran2", "host-ran", "host-ran2", "host-ran3"}) {
    EXPECT_FALSE(test::FileExists(dir.File(ran))) << ran;
  }
  const std::string names = test::ReadFile(dir.File("names"));
  EXPECT_FALSE(names.empty());
  std::istringstream in(names);
  for (std::string name; std::getline(in, name);) {
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(melliflux[A-Za-z0-9_.+,:@-]+-\d+)")))
        << name;
  }
  // The best structure is a file of the working directory too ('/' became '_').
  bool optSaved = false;
  for (const std::string& entry : dir.Entries()) {
    if (std::regex_match(entry, std::regex(R"(melliflux.*_x\d+-OPT\.xyz)"))) optSaved = true;
  }
  EXPECT_TRUE(optSaved);
}
#else
TEST(AtomoptExternalRun, UserAndHostNamesNeverRunAsCommands) {
  GTEST_SKIP() << "libnss_wrapper not found (Debian package libnss-wrapper): the test needs it "
                  "to give atomopt other user and host names";
}
#endif

}  // namespace
}  // namespace melliflux

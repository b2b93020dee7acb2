#include "ProcessRunner.h"

#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CliHarness.h"
#include "RunStatus.h"
#include "TestSupport.h"

namespace melliflux {
namespace {

// The process ids a line wrote to file, one a line, once there are count
// (a while at most).
std::vector<long> Pids(const std::string& file, std::size_t count) {
  std::vector<long> pids;
  for (int wait = 0; wait < 200 && pids.size() < count; ++wait) {
    pids.clear();
    for (const std::string& line : test::Lines(test::ReadFile(file))) pids.push_back(std::stol(line));
    if (pids.size() < count) ::usleep(20000);
  }
  return pids;
}

TEST(ProcessRunner, ALineRunsToItsEndWithoutADeadline) {
  test::TempDir dir;
  const ProcessRunner runner(0.0);
  EXPECT_TRUE(runner.Run("sleep 0.2; echo done > " + dir.File("out")));
  EXPECT_EQ(test::ReadFile(dir.File("out")), "done\n");
  // Exit statuses are not looked at.
  EXPECT_TRUE(runner.Run("exit 3"));
}

// A line still running at the deadline is stopped; what ignores SIGTERM
// gets SIGKILL after the grace time.
TEST(ProcessRunner, ALineStillRunningAtTheDeadlineIsStoppedBySIGKILLIfItMustBe) {
  struct Case {
    const char* name;
    std::string line;  // writes the ids of the shell and of its child to PIDS
  };
  const std::vector<Case> cases = {
      {"ends at SIGTERM", "echo $$ >> PIDS; sleep 600 & echo $! >> PIDS; wait"},
      // The sleeps inherit the ignored SIGTERM; the shell ends by itself
      // after a while, but its child would run on.
      {"ignores SIGTERM", "trap '' TERM; echo $$ >> PIDS; sleep 600 & echo $! >> PIDS; sleep 3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string pids = dir.File("pids");
    std::string line = c.line;
    for (std::size_t at; (at = line.find("PIDS")) != std::string::npos;) line.replace(at, 4, pids);
    EXPECT_FALSE(ProcessRunner(1.0).Run(line));
    const std::vector<long> members = Pids(pids, 2);
    ASSERT_EQ(members.size(), 2u);
    for (const long pid : members) EXPECT_TRUE(test::ProcessEnded(pid)) << pid;
  }
}

// The deadline is the job's, not each line's.
TEST(ProcessRunner, TheLinesOfAJobShareOneDeadline) {
  const ProcessRunner runner(1.0);
  EXPECT_TRUE(runner.Run("true"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  EXPECT_FALSE(runner.Run("sleep 5"));
}

// What a line leaves running in the background ends with the line's shell,
// under nohup too.
TEST(ProcessRunner, WhatALineLeavesInTheBackgroundEndsWithIt) {
  test::TempDir dir;
  const std::string pids = dir.File("pids");
  const ProcessRunner runner(0.0);
  EXPECT_TRUE(runner.Run("sleep 600 & echo $! >> " + pids +
                         "; nohup sleep 600 > /dev/null 2>&1 & echo $! >> " + pids));
  const std::vector<long> members = Pids(pids, 2);
  ASSERT_EQ(members.size(), 2u);
  for (const long pid : members) EXPECT_TRUE(test::ProcessEnded(pid)) << pid;
}

// The error exit ends the commands running in any thread, and what they
// put in the background.
TEST(ProcessRunner, TheErrorExitEndsTheRunningCommands) {
  test::TempDir dir;
  const std::string pids = dir.File("pids");
  EXPECT_ERROR_EXIT(
      {
        std::thread([&pids] {
          ProcessRunner(0.0).Run("exec > /dev/null 2>&1; echo $$ >> " + pids +
                                 "; sleep 600 & echo $! >> " + pids + "; wait");
        }).detach();
        Pids(pids, 2);
        RunStatus::ErrorTermination("Stopped.");
      },
      "Error occurs: Stopped\\.");
  const std::vector<long> members = Pids(pids, 2);
  ASSERT_EQ(members.size(), 2u);
  for (const long pid : members) EXPECT_TRUE(test::EndsSoon(pid)) << pid;
}

}  // namespace
}  // namespace melliflux

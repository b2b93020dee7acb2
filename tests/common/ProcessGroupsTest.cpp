#include "ProcessGroups.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliHarness.h"
#include "TestSupport.h"

namespace melliflux {
namespace {

// Starts script through "/bin/sh -c" as the leader of a new process group.
pid_t StartGroup(const std::string& script) {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  std::string text = script;
  char shell[] = "sh";
  char option[] = "-c";
  char* argv[] = {shell, option, &text[0], nullptr};
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, "/bin/sh", nullptr, &attributes, argv, ::environ);
  posix_spawnattr_destroy(&attributes);
  return failed == 0 ? pid : -1;
}

// Waits until the leader has ended, without reaping it: its group id stays valid.
void WaitForLeader(pid_t leader) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(leader), &info, WEXITED | WNOWAIT) != 0 &&
         errno == EINTR) {
  }
}

// The process ids the scripts wrote to file, one a line, once there are count.
std::vector<long> Pids(const std::string& file, std::size_t count) {
  std::vector<long> pids;
  for (int wait = 0; wait < 200 && pids.size() < count; ++wait) {
    pids.clear();
    for (const std::string& line : test::Lines(test::ReadFile(file))) {
      pids.push_back(std::stol(line));
    }
    if (pids.size() < count) ::usleep(20000);
  }
  return pids;
}

// A group whose shell has gone runs on in what it left in the background;
// its zombie leader alone does not count. End ends every member of every
// group it is given, and leaves the leaders for their parent to reap.
TEST(ProcessGroups, TheMembersAShellLeftBehindRunOnUntilTheGroupIsEnded) {
  test::TempDir dir;
  const std::string pids = dir.File("pids");
  pid_t groups[2];
  for (pid_t& g : groups) {
    g = StartGroup("sleep 600 & echo $! >> " + pids +
                   "; nohup sleep 600 > /dev/null 2>&1 & echo $! >> " + pids);
    ASSERT_GT(g, 0);
  }
  const std::vector<long> members = Pids(pids, 4);
  ASSERT_EQ(members.size(), 4u);
  for (const pid_t g : groups) {
    WaitForLeader(g);
    EXPECT_TRUE(ProcessGroups::Runs(g));
  }
  pid_t scratch[2] = {groups[0], groups[1]};
  ProcessGroups::End(scratch, 2);
  for (const long pid : members) EXPECT_TRUE(test::ProcessEnded(pid)) << pid;
  for (const pid_t g : groups) {
    EXPECT_FALSE(ProcessGroups::Runs(g));
    EXPECT_EQ(::waitpid(g, nullptr, WNOHANG), g);  // still there to reap
  }
}

}  // namespace
}  // namespace melliflux

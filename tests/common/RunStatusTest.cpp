#include "RunStatus.h"

#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace melliflux {
namespace {

TEST(RunStatus, RunningTimeText) {
  std::uint32_t s = 0;
  EXPECT_EQ(RunStatus::GetRunningTime(90061, 0, s), "1 days 1 hours 1 minutes 1 seconds");
  EXPECT_EQ(s, 90061u);
  EXPECT_EQ(RunStatus::GetRunningTime(1000, 1000, s), "0 days 0 hours 0 minutes 0 seconds");
  EXPECT_EQ(s, 0u);
  EXPECT_EQ(RunStatus::GetRunningTime(3599 + 86400 * 2, 0, s),
            "2 days 0 hours 59 minutes 59 seconds");
}

TEST(RunStatus, TimeHasTheCalendarForm) {
  std::time_t t = 0;
  const std::string text = RunStatus::GetTime(t);
  EXPECT_NE(t, 0);
  ASSERT_EQ(text.size(), 24u) << text;
  char expected[64];
  std::tm local{};
  localtime_r(&t, &local);
  std::strftime(expected, sizeof expected, "%a %b %e %H:%M:%S %Y", &local);
  EXPECT_EQ(text, expected);
}

TEST(RunStatus, ErrorTerminationPrintsTheBlockAndExitsWithOne) {
  EXPECT_ERROR_EXIT(RunStatus::ErrorTermination("Bad %s (%d).", "thing", 7),
                    "\n===== \\(@ o @\\) =====\nError occurs: Bad thing \\(7\\)\\.\n"
                    "Error termination at .{24}\\.\nTotal run time: [0-9]+ seconds = "
                    "[0-9]+ days [0-9]+ hours [0-9]+ minutes [0-9]+ seconds\\.\n");
}

TEST(RunStatus, OverlongMessageIsCutNotOverrun) {
  const std::string huge(10000, 'x');
  EXPECT_ERROR_EXIT(RunStatus::ErrorTermination("%s", huge.c_str()),
                    "Error occurs: x{2047}\nError termination");
}

TEST(RunStatus, SignalHandlerNamesTheSignal) {
  EXPECT_ERROR_EXIT(BlockTermSignal(SIGTERM),
                    "Error occurs: Recieve signal: SIGTERM: Software termination from kill "
                    "\\(Value: 15\\)\\.");
  EXPECT_ERROR_EXIT(BlockTermSignal(99), "Error occurs: Recieve signal: Unknown signal \\(Value: 99\\)\\.");
}

TEST(RunStatus, OmpNumThreadsReport) {
  ::unsetenv("OMP_NUM_THREADS");
  EXPECT_EQ(RunStatus::Get_OMP_NUM_THREADS(), "Unset");
  ::setenv("OMP_NUM_THREADS", "", 1);
  EXPECT_EQ(RunStatus::Get_OMP_NUM_THREADS(), "");
  ::setenv("OMP_NUM_THREADS", "3", 1);
  EXPECT_EQ(RunStatus::Get_OMP_NUM_THREADS(), "3");
  ::unsetenv("OMP_NUM_THREADS");
}

}  // namespace
}  // namespace melliflux

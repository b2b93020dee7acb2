#include "ProgramOptions.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace melliflux {
namespace {

const unsigned kAll = ProgramOptions::kFunnel | ProgramOptions::kContinue | ProgramOptions::kSeed |
                      ProgramOptions::kCheckpointInterval | ProgramOptions::kCalcTimeout;

ProgramOptions Read(std::vector<std::string> args, unsigned accepted = kAll) {
  args.insert(args.begin(), "prog");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  return ProgramOptions::Read(static_cast<int>(argv.size()), argv.data(), "prog", accepted);
}

TEST(ProgramOptions, ReadsTheOptionsBeforeTheInputFileName) {
  const ProgramOptions o = Read({"--funnel", "--seed", "42", "--checkpoint-interval=0",
                                 "--calc-timeout", "1.5e2", "--continue", "in.txt", "--seed", "x"});
  EXPECT_EQ(o.problem, "");
  EXPECT_TRUE(o.funnel);
  EXPECT_TRUE(o.resume);
  EXPECT_TRUE(o.seeded);
  EXPECT_EQ(o.seed, 42u);
  EXPECT_EQ(o.checkpointInterval, 0.0);
  EXPECT_EQ(o.calcTimeout, 150.0);
  EXPECT_EQ(o.inputFile, "in.txt");  // what follows it is not looked at

  const ProgramOptions plain = Read({"in.txt"});
  EXPECT_FALSE(plain.funnel || plain.resume || plain.seeded || plain.help);
  EXPECT_EQ(plain.checkpointInterval, 60.0);
  EXPECT_EQ(plain.calcTimeout, 0.0);
  EXPECT_TRUE(Read({"--seed", "4294967295", "--help"}).help);
  EXPECT_EQ(Read({"--seed", "4294967295"}).seed, 4294967295u);
}

TEST(ProgramOptions, EveryBadOptionHasItsMessage) {
  struct Case {
    std::vector<std::string> args;
    unsigned accepted;
    std::string problem;
  };
  const std::string seed = "The option --seed takes an integer from 0 to 4294967295, not \" ";
  const std::string interval =
      "The option --checkpoint-interval takes a number of seconds from 0 to 31536000, not \" ";
  const std::string timeout =
      "The option --calc-timeout takes a number of seconds above 0 and up to 31536000, not \" ";
  const std::vector<Case> cases = {
      {{"--fast", "in"}, kAll, "Unknown option: --fast. Run \" prog --help \" for the options."},
      {{"--funnel", "in"}, ProgramOptions::kSeed,
       "Unknown option: --funnel. Run \" prog --help \" for the options."},
      {{"--funnel=1", "in"}, kAll,
       "Unknown option: --funnel=1. Run \" prog --help \" for the options."},
      {{"--seed"}, kAll, "The option --seed needs a value."},
      {{"--seed", "-1", "in"}, kAll, seed + "-1 \"."},
      {{"--seed", "4294967296", "in"}, kAll, seed + "4294967296 \"."},
      {{"--seed", "12a", "in"}, kAll, seed + "12a \"."},
      {{"--seed", "1e3", "in"}, kAll, seed + "1e3 \"."},
      {{"--seed=", "in"}, kAll, seed + " \"."},
      {{"--checkpoint-interval", "-5", "in"}, kAll, interval + "-5 \"."},
      {{"--checkpoint-interval", "nan", "in"}, kAll, interval + "nan \"."},
      {{"--checkpoint-interval", "1e400", "in"}, kAll, interval + "1e400 \"."},
      {{"--checkpoint-interval", "31536001", "in"}, kAll, interval + "31536001 \"."},
      {{"--calc-timeout", "0", "in"}, kAll, timeout + "0 \"."},
      {{"--calc-timeout", "-3", "in"}, kAll, timeout + "-3 \"."},
      {{"--calc-timeout", "ten", "in"}, kAll, timeout + "ten \"."},
      {{"--calc-timeout", "inf", "in"}, kAll, timeout + "inf \"."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    EXPECT_EQ(Read(c.args, c.accepted).problem, c.problem);
  }
}

}  // namespace
}  // namespace melliflux

/*
 * The tests feed argument lists to the option parser and check the fields or the message it
 * returns. Read builds an argv from strings and passes it on with a mask of the options the
 * program accepts. A bad command line is reported through the problem field, which is empty when
 * nothing is wrong, so one table can compare complete messages.
 */
#include "ProgramOptions.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace melliflux {
namespace {

// Every option the tests treat as selectable; --help has no bit here and is recognised regardless.
// Cases that need an option to be refused pass a smaller mask.
const unsigned kAll = ProgramOptions::kFunnel | ProgramOptions::kContinue | ProgramOptions::kSeed |
                      ProgramOptions::kCheckpointInterval | ProgramOptions::kCalcTimeout;

// Takes args by value because the program name is inserted in front and argv needs writable
// characters. The pointers are collected only after that insertion, since it may move the strings.
// argv has no closing null pointer, so argc alone marks its end. The strings die on return, so the
// result must not point into them.
ProgramOptions Read(std::vector<std::string> args, unsigned accepted = kAll) {
  args.insert(args.begin(), "prog");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  return ProgramOptions::Read(static_cast<int>(argv.size()), argv.data(), "prog", accepted);
}

TEST(ProgramOptions, ReadsTheOptionsBeforeTheInputFileName) {
  // Values may follow as a separate word or after an equals sign, and both spellings are mixed
  // here. Real values allow exponents, so 1.5e2 becomes 150. The single-dash word -x after the
  // file name is not refused, unlike words starting with two dashes.
  const ProgramOptions o = Read({"--funnel", "--seed", "42", "--checkpoint-interval=0",
                                 "--calc-timeout", "1.5e2", "in.txt", "plain", "-x", "words"});
  EXPECT_EQ(o.problem, "");
  EXPECT_TRUE(o.funnel);
  EXPECT_FALSE(o.resume);
  EXPECT_TRUE(o.seeded);
  EXPECT_EQ(o.seed, 42u);
  EXPECT_EQ(o.checkpointInterval, 0.0);
  EXPECT_EQ(o.calcTimeout, 150.0);
  EXPECT_EQ(o.inputFile, "in.txt");  // the plain words after it are left to the caller
  EXPECT_TRUE(Read({"--continue", "in.txt"}).resume);
  // Asking twice for the help is still asking for it.
  EXPECT_EQ(Read({"--help", "--help"}).problem, "");

  // Without options the flags stay false, the checkpoint interval is 60 and the calculation
  // timeout is 0. That 0 can only be a default, since --calc-timeout 0 is refused.
  const ProgramOptions plain = Read({"in.txt"});
  EXPECT_FALSE(plain.funnel || plain.resume || plain.seeded || plain.help);
  EXPECT_EQ(plain.checkpointInterval, 60.0);
  EXPECT_EQ(plain.calcTimeout, 0.0);
  // 4294967295 is the largest 32-bit unsigned value and the last seed accepted; the table below
  // tries the next one.
  EXPECT_TRUE(Read({"--seed", "4294967295", "--help"}).help);
  EXPECT_EQ(Read({"--seed", "4294967295"}).seed, 4294967295u);
}

TEST(ProgramOptions, EveryBadOptionHasItsMessage) {
  struct Case {
    std::vector<std::string> args;
    unsigned accepted;
    std::string problem;
  };
  // The prefixes stop after the opening quote and a space; each case adds the offending value, a
  // space and the closing quote. For the empty value of --seed= this leaves two spaces between the
  // quotes.
  const std::string seed = "The option --seed takes an integer from 0 to 4294967295, not \" ";
  const std::string interval =
      "The option --checkpoint-interval takes a number of seconds from 0 to 31536000, not \" ";
  const std::string timeout =
      "The option --calc-timeout takes a number of seconds above 0 and up to 31536000, not \" ";
  // The argument is quoted as typed, including any =value part.
  const auto after = [](const std::string& arg) {
    return "The option " + arg +
           " must stand before the input file name. Run \" prog --help \" for the options.";
  };
  const std::string pair =
      "The options --continue and --seed do not go together: a continued run goes on with the "
      "random numbers of its checkpoint.";
  // An option outside the mask gets the same message as one that does not exist, even after the
  // file name, so the mask is applied before the position is judged. A flag written with a value,
  // such as --funnel=1, is also unknown.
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
      // An option after the input file name would go unread; one that looks
      // like an option is refused as well, plain words are not.
      {{"in", "--seed", "5"}, kAll, after("--seed")},
      {{"in", "--seed=5"}, kAll, after("--seed=5")},
      {{"in", "--continue"}, kAll, after("--continue")},
      {{"--seed", "5", "in", "more", "--funnel"}, kAll, after("--funnel")},
      {{"in", "--help"}, kAll, after("--help")},
      {{"in", "--calc-timeout", "5"}, ProgramOptions::kSeed,
       "Unknown option: --calc-timeout. Run \" prog --help \" for the options."},
      {{"in", "--funnel=1"}, kAll,
       "Unknown option: --funnel=1. Run \" prog --help \" for the options."},
      {{"in", "--fast"}, kAll, "Unknown option: --fast. Run \" prog --help \" for the options."},
      {{"in", "--"}, kAll, "Unknown option: --. Run \" prog --help \" for the options."},
      // Of an option given twice only one value would count.
      {{"--seed", "1", "--seed", "2", "in"}, kAll, "The option --seed is given more than once."},
      {{"--seed=1", "--seed", "1", "in"}, kAll, "The option --seed is given more than once."},
      {{"--funnel", "--funnel", "in"}, kAll, "The option --funnel is given more than once."},
      {{"--continue", "--checkpoint-interval", "0", "--continue", "in"}, kAll,
       "The option --continue is given more than once."},
      // A continued run takes its random numbers from its checkpoint.
      {{"--continue", "--seed", "99", "in"}, kAll, pair},
      {{"--seed", "99", "--funnel", "--continue", "in"}, kAll, pair},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    // All cases share one expectation, so the joined arguments identify the one that failed.
    SCOPED_TRACE(line);
    EXPECT_EQ(Read(c.args, c.accepted).problem, c.problem);
  }
}

}  // namespace
}  // namespace melliflux

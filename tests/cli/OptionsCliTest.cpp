// The options every optimizer reads before its input file name: the help
// text, an unknown option, a seed that fixes the random numbers, and the
// options that are refused where they stand (after the input file name,
// twice, or --continue with --seed).
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliHarness.h"
#include "TestSupport.h"

namespace melliflux {
namespace {

using test::RunOptions;
using test::RunProgram;
using test::TempDir;

const std::vector<std::pair<std::string, std::string>> kPrograms = {
    {"atomopt", MELLIFLUX_ATOMOPT_BIN},
    {"rigidopt", MELLIFLUX_RIGIDOPT_BIN},
    {"isomerscan", MELLIFLUX_ISOMERSCAN_BIN},
};

RunOptions In(const TempDir& dir, const char* threads = nullptr) {
  RunOptions o;
  o.workdir = dir.Path();
  if (threads != nullptr) o.env["OMP_NUM_THREADS"] = threads;
  return o;
}

// The lines from the seed line (if any) through the two random test lines.
std::string RandomLines(const std::string& out) {
  const std::size_t from = out.find("\nRandom n") + 1;
  const std::size_t to = out.find("(fractals)", from);
  return out.substr(from, out.find('\n', to) - from);
}

TEST(OptimizerOptions, HelpStartsNoRunAndUnknownOptionsEndIt) {
  for (const auto& [name, binary] : kPrograms) {
    SCOPED_TRACE(name);
    TempDir dir;
    auto r = RunProgram(binary, {"--help"}, In(dir));
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out.rfind("Usage: " + name + " [options] inputfile\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("  --seed N "), std::string::npos);
    // Both optimizers offer the funnel search.
    EXPECT_EQ(r.out.find("  --funnel ") != std::string::npos, name != "isomerscan");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(dir.Entries().empty());

    r = RunProgram(binary, {"--nope", "in.txt"}, In(dir));
    EXPECT_EQ(r.exitStatus, 1);
    const std::string message =
        "Error occurs: Unknown option: --nope. Run \" " + name + " --help \" for the options.\n";
    EXPECT_NE(r.out.find(message), std::string::npos) << r.out;
    EXPECT_TRUE(dir.Entries().empty());
  }
}

TEST(OptimizerOptions, ASeedIsReportedAndFixesTheRandomNumbers) {
  for (const auto& [name, binary] : kPrograms) {
    SCOPED_TRACE(name);
    TempDir dir;
    const auto a = RunProgram(binary, {"--seed", "2026"}, In(dir, "1"));
    const auto b = RunProgram(binary, {"--seed=2026"}, In(dir, "1"));
    const auto c = RunProgram(binary, {"--seed", "2027"}, In(dir, "1"));
    const auto clock = RunProgram(binary, {}, In(dir, "1"));
    EXPECT_EQ(a.exitStatus, 1);  // no input file
    EXPECT_EQ(RandomLines(a.out).rfind("Random numbers seeded with 2026 (--seed).\n", 0), 0u)
        << a.out;
    EXPECT_EQ(RandomLines(a.out), RandomLines(b.out));
    EXPECT_NE(RandomLines(a.out).substr(44), RandomLines(c.out).substr(44));
    EXPECT_EQ(clock.out.find("seeded"), std::string::npos);
  }
}

TEST(OptimizerOptions, ASeededRunWithThreadsSaysThatItDoesNotRepeatExactly) {
  const std::string seeded = "Random numbers seeded with 7 (--seed).\n";
  for (const auto& [name, binary] : kPrograms) {
    SCOPED_TRACE(name);
    TempDir dir;
    // One thread repeats, and says nothing more; a run without a seed is
    // reported as it always was.
    for (const char* threads : {"1", "2", "3"}) {
      SCOPED_TRACE(threads);
      const auto r = RunProgram(binary, {"--seed", "7"}, In(dir, threads));
      const std::string more = std::string(threads) == "1"
                                   ? ""
                                   : "With " + std::string(threads) +
                                         " threads this run does not repeat exactly "
                                         "(OMP_NUM_THREADS=1 makes it repeatable).\n";
      EXPECT_EQ(RandomLines(r.out).rfind(seeded + more + "Random number testing (integers): ", 0),
                0u)
          << r.out;
      const auto clock = RunProgram(binary, {}, In(dir, threads));
      EXPECT_EQ(clock.out.find("threads this run"), std::string::npos) << clock.out;
      EXPECT_EQ(RandomLines(clock.out).rfind("Random number testing (integers): ", 0), 0u);
    }
  }
}

// A runnable input of each program in dir (a short search, one stand-in
// calculation), so that an option that went unread would show as a run.
std::string RunnableInput(const std::string& name, const TempDir& dir) {
  if (name == "atomopt") return test::CopyExample(dir, "lj13", "lj13.inp", {{6, "2"}});
  if (name == "rigidopt") return test::CopyExample(dir, "tip4p-water", "water2.inp", {{3, "2"}});
  dir.Write("scan.inp", "water\nH 2 O 1\nline\n1\n>>>>\ncp $inp$ $out$\n>>>>\n");
  return "scan.inp";
}

TEST(OptimizerOptions, OptionsAfterTheInputRepeatedOrAtOddsAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    std::vector<std::string> args;  // "IN": the input file
    std::string message;            // "NAME": the program
    bool funnel;                    // a case of the programs with --funnel only
  };
  const std::string after = " must stand before the input file name. Run \" NAME --help \" for "
                            "the options.";
  const std::vector<Case> cases = {
      {{"IN", "--seed", "5"}, "The option --seed" + after, false},
      {{"IN", "--continue"}, "The option --continue" + after, false},
      {{"--seed", "3", "IN", "keep", "--checkpoint-interval=0"},
       "The option --checkpoint-interval=0" + after, false},
      {{"IN", "--fast"}, "Unknown option: --fast. Run \" NAME --help \" for the options.", false},
      {{"--seed", "1", "--seed", "2", "IN"}, "The option --seed is given more than once.", false},
      {{"--funnel", "--funnel", "IN"}, "The option --funnel is given more than once.", true},
      {{"--continue", "--seed", "99", "IN"},
       "The options --continue and --seed do not go together: a continued run goes on with the "
       "random numbers of its checkpoint.",
       false},
  };
  for (const auto& [name, binary] : kPrograms) {
    for (const Case& c : cases) {
      if (c.funnel && name == "isomerscan") continue;
      TempDir dir;
      const std::string input = RunnableInput(name, dir);
      std::vector<std::string> args;
      std::string line;
      for (const std::string& a : c.args) {
        args.push_back(a == "IN" ? input : a);
        line += args.back() + " ";
      }
      SCOPED_TRACE(name + " " + line);
      std::string message = c.message;
      const std::size_t at = message.find("NAME");
      if (at != std::string::npos) message.replace(at, 4, name);
      const std::set<std::string> before = dir.Entries();
      const auto r = RunProgram(binary, args, In(dir, "1"));
      EXPECT_EQ(r.exitStatus, 1);
      EXPECT_NE(r.out.find("\nError occurs: " + message + "\n"), std::string::npos) << r.out;
      EXPECT_EQ(dir.Entries(), before);  // no "-LM" directory, no checkpoint, no result
    }
  }
}

}  // namespace
}  // namespace melliflux

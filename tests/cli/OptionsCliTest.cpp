// The options every optimizer reads before its input file name: the help
// text, an unknown option, and a seed that fixes the random numbers.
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

RunOptions In(const TempDir& dir) {
  RunOptions o;
  o.workdir = dir.Path();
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
    const auto a = RunProgram(binary, {"--seed", "2026"}, In(dir));
    const auto b = RunProgram(binary, {"--seed=2026"}, In(dir));
    const auto c = RunProgram(binary, {"--seed", "2027"}, In(dir));
    const auto clock = RunProgram(binary, {}, In(dir));
    EXPECT_EQ(a.exitStatus, 1);  // no input file
    EXPECT_EQ(RandomLines(a.out).rfind("Random numbers seeded with 2026 (--seed).\n", 0), 0u)
        << a.out;
    EXPECT_EQ(RandomLines(a.out), RandomLines(b.out));
    EXPECT_NE(RandomLines(a.out).substr(44), RandomLines(c.out).substr(44));
    EXPECT_EQ(clock.out.find("seeded"), std::string::npos);
  }
}

}  // namespace
}  // namespace melliflux

#include "tinyfun.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <boost/random/lagged_fibonacci.hpp>
#include <boost/random/uniform_01.hpp>
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace melliflux {
namespace {

// The suite's engines keep their state in the open; their sequences must be
// those of the libraries they stand for, or a run would change with them.
TEST(RandomSource, EngineGivesBoostsLaggedFibonacciSequence) {
  for (const std::uint32_t seed : {331u, 1u, 20240611u, 4294967295u}) {
    SCOPED_TRACE(seed);
    boost::random::lagged_fibonacci19937 reference(seed);
    boost::uniform_01<boost::random::lagged_fibonacci19937&> u01(reference);
    LaggedFibonacci19937 engine(seed);
    // Three blocks: the seeded one and two refills.
    for (int k = 0; k < 3 * 19937; ++k) ASSERT_EQ(engine(), u01()) << k;
  }
}

TEST(RandomSource, PlatformGeneratorGivesTheCLibrarySequence) {
  for (const std::uint32_t seed : {0u, 1u, 42u, 1765849200u, 2147483648u, 4294967295u}) {
    SCOPED_TRACE(seed);
    std::srand(seed);
    PlatformGenerator generator(seed);
    for (int k = 0; k < 1000; ++k) ASSERT_EQ(generator(), std::rand()) << k;
  }
}

TEST(RandomSource, SavedStatesContinueWithTheSameNumbers) {
  seedgenerators(7u);
  for (int k = 0; k < 25000; ++k) rand01();  // past a refill
  platformrand();
  GeneratorStates saved;
  SaveGenerators(saved);
  std::vector<double> reals;
  std::vector<int> ints;
  for (int k = 0; k < 30000; ++k) reals.push_back(rand01());
  for (int k = 0; k < 50; ++k) ints.push_back(platformrand());
  seedgenerators(8u);
  RestoreGenerators(saved);
  for (int k = 0; k < 30000; ++k) ASSERT_EQ(rand01(), reals[k]) << k;
  for (int k = 0; k < 50; ++k) ASSERT_EQ(platformrand(), ints[k]) << k;
}

TEST(RandomSource, Rand01StaysInUnitInterval) {
  for (int i = 0; i < 100000; ++i) {
    const double u = rand01();
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
  }
}

TEST(RandomSource, RandnotnAvoidsNAndIsUniformOverTheRest) {
  const unsigned seed = static_cast<unsigned>(std::time(nullptr));
  rng.seed(seed);
  SCOPED_TRACE("engine seed " + std::to_string(seed));
  std::array<int, 5> counts{};
  const int draws = 200000;
  for (int i = 0; i < draws; ++i) {
    const int r = randnotn(0, 5, 2);
    ASSERT_NE(r, 2);
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 5);
    ++counts[r];
  }
  // Each of the four values has probability 1/4; 5 standard deviations is ~0.5%.
  for (int v : {0, 1, 3, 4}) EXPECT_NEAR(counts[v] / double(draws), 0.25, 0.005) << v;
}

TEST(RandomSource, RandnotnWithOneChoiceReturnsNAfterHundredDraws) {
  rng.seed(12345u);
  std::vector<double> expected;
  for (int i = 0; i < 101; ++i) expected.push_back(rand01());
  rng.seed(12345u);
  EXPECT_EQ(randnotn(0, 1, 0), 0);
  // Exactly 100 draws were taken: the next value is the 101st of the sequence.
  EXPECT_EQ(rand01(), expected[100]);
}

TEST(RandomSource, ConcurrentDrawsLoseNoValues) {
  rng.seed(777u);
  std::vector<double> serial(40000);
  for (double& v : serial) v = rand01();
  std::sort(serial.begin(), serial.end());

  rng.seed(777u);
  std::vector<std::vector<double>> perThread(4);
  std::vector<std::thread> threads;
  for (auto& out : perThread) {
    threads.emplace_back([&out] {
      for (int i = 0; i < 10000; ++i) out.push_back(rand01());
    });
  }
  for (auto& t : threads) t.join();
  std::vector<double> all;
  for (const auto& out : perThread) all.insert(all.end(), out.begin(), out.end());
  std::sort(all.begin(), all.end());
  // Under the lock every thread gets distinct values of the one sequence.
  EXPECT_EQ(all, serial);
}

TEST(TextUtilities, Triminput) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {" \t 20  \t # population", "20"},
      {"# only a comment", ""},
      {"   # comment after blanks", ""},
      {"  lj.ff \r", "lj.ff"},
      {"value", "value"},
      {"", ""},
      {"a b # c", "a b"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(triminput(in), out) << '"' << in << '"';
}

TEST(TextUtilities, Replaceall) {
  EXPECT_EQ(replaceall("prog $inp$ > $out$", "$inp$", "job7.xyz"), "prog job7.xyz > $out$");
  EXPECT_EQ(replaceall("$x$ and $x$", "$x$", "y"), "y and y");
  EXPECT_EQ(replaceall("nothing here", "$inp$", "a"), "nothing here");
  EXPECT_EQ(replaceall("", "$inp$", "a"), "");
  // An occurrence formed by a replacement and the text around it is replaced too.
  EXPECT_EQ(replaceall("aab", "ab", "b"), "b");
  // A replacement holding the pattern must not loop for ever.
  EXPECT_EQ(replaceall("x", "x", "xx"), "xx");
}

TEST(TextUtilities, MakedirCreatesOnceAndLeavesExistingAlone) {
  test::TempDir dir;
  const std::string path = dir.File("result-LM");
  ASSERT_TRUE(makedir(path));
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  test::WriteFile(path + "/keep", "x");
  EXPECT_FALSE(makedir(path));
  EXPECT_TRUE(test::FileExists(path + "/keep"));
  test::WriteFile(dir.File("plain"), "");
  EXPECT_FALSE(makedir(dir.File("plain")));
}

TEST(TextUtilities, DirwritableTriesAFileAndLeavesNothingBehind) {
  test::TempDir dir;
  EXPECT_TRUE(dirwritable(dir.Path()));
  EXPECT_TRUE(dir.Entries().empty());
  // Not a directory, no directory, and a file system that takes no new
  // files even from root.
  test::WriteFile(dir.File("plain"), "");
  EXPECT_FALSE(dirwritable(dir.File("plain")));
  EXPECT_FALSE(dirwritable(dir.File("missing")));
  EXPECT_FALSE(dirwritable("/proc"));
  EXPECT_EQ(dir.Entries(), (std::set<std::string>{"plain"}));
}

TEST(TextUtilitiesDeathTest, DirwritableFailsOnAFullDisk) {
  // The file size limit stands in for a full disk: an empty file fits, the
  // probe's block does not.
  test::TempDir dir;
  const auto probeOnFullDisk = [&dir] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{512, 512};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::_Exit(dirwritable(dir.Path()) ? 3 : 4);
  };
  EXPECT_EXIT(probeOnFullDisk(), ::testing::ExitedWithCode(4), "");
  EXPECT_TRUE(dir.Entries().empty());
}

TEST(TextUtilities, VisibleControlsShowsEveryControlCharacterAsEscapes) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain text, tab\tand UTF-8: caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x90\x9d",
       "plain text, tab\tand UTF-8: caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x90\x9d"},
      {std::string("nul\0bel\x07" "cr\rlf\nesc\x1b" "del\x7f", 22),
       "nul\\x00bel\\x07cr\\x0Dlf\\x0Aesc\\x1Bdel\\x7F"},
      {"\x1b]52;c;Y2F0\x07", "\\x1B]52;c;Y2F0\\x07"},
      // C1 encoded in UTF-8 (U+0080 to U+009F) and as lone bytes.
      {"\xc2\x80\xc2\x9b\xc2\x9f\xc2\xa0", "\\xC2\\x80\\xC2\\x9B\\xC2\\x9F\xc2\xa0"},
      {"\x9b" "31m \x80 \xa0\xff", "\\x9B31m \\x80 \xa0\xff"},
      // Broken sequences: their lone bytes are judged one by one (an
      // overlong C1, a cut-off three-byte sequence, a surrogate).
      {"\xe0\x82\x9b", "\xe0\\x82\\x9B"},
      {"\xe2\x82", "\xe2\\x82"},
      {"\xed\xa0\x80", "\xed\xa0\\x80"},
      {"", ""},
  };
  for (const auto& [text, visible] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(VisibleControls(text), visible);
  }
}

}  // namespace
}  // namespace melliflux

/*
 * Each test writes a small parameter file into a temporary directory, builds a MellifluxInput from
 * its path and compares the public fields. The values go by position: atom count, seed file, force
 * field type and file, population size, generation limit, scout limit, amplitude, result name and
 * number of saved minima.
 */
#include "MellifluxInput.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace melliflux {
namespace {

TEST(MellifluxInput, ReadsTheTenValuesWithCommentsAndBlanks) {
  test::TempDir dir;
  const std::string path = dir.Write("in.txt",
                                     "38 # atoms\n"
                                     "*\n"
                                     "LennardJones\n"
                                     "\tlj.ff\n"
                                     "  20  # population\n"
                                     "1000\n"
                                     "4\n"
                                     ".5\n"
                                     "result\n"
                                     "10\n"
                                     "lines after the tenth are ignored\n");
  const MellifluxInput in(path);
  EXPECT_EQ(in.inputFileName, path);
  EXPECT_EQ(in.atomCount, 38);
  // The second value of the file, *, must compare equal to this flag.
  EXPECT_EQ(in.seedFileName, RANDOMGUESSFLAG);
  EXPECT_EQ(in.forceFieldType, "LennardJones");
  EXPECT_EQ(in.forceFieldFileName, "lj.ff");
  EXPECT_EQ(in.abc.populationSize, 20);
  EXPECT_EQ(in.abc.maximalGeneration, 1000);
  EXPECT_EQ(in.abc.scoutLimit, 4);
  EXPECT_DOUBLE_EQ(in.abc.amplitude, 0.5);
  EXPECT_EQ(in.resultFileName, "result");
  EXPECT_EQ(in.abc.savedMinima, 10);
}

TEST(MellifluxInput, AmplitudeWithExponent) {
  test::TempDir dir;
  const std::string path =
      dir.Write("in.txt", "3\nseed.xyz\nMorse\nm.ff\n1\n1\n1\n1e-1\nr\n1\n");
  const MellifluxInput in(path);
  EXPECT_EQ(in.seedFileName, "seed.xyz");
  // The number must be read as a whole: stopping at the e would give 1.
  EXPECT_DOUBLE_EQ(in.abc.amplitude, 0.1);
}

}  // namespace
}  // namespace melliflux

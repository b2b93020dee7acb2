// rigidopt's checkpoint written and read back for the input of every shipped
// rigidopt example, in both searches: every field comes back bit for bit
// (broken energies included), and writing what was read gives the same file.
#include "RigidCheckpoint.h"

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CheckpointText.h"
#include "InputFileLines.h"
#include "RMCluster.h"
#include "TestSupport.h"

namespace melliflux {
namespace {

// One shipped input: folder lies under MELLIFLUX_EXAMPLES_DIR, and input is opened by its bare
// name once that folder is the working directory.
struct Example {
  std::string folder, input;
};

const std::vector<Example> kExamples = {
    {"tip4p-water", "water2.inp"},  {"tip4p-water", "water6.inp"},
    {"tip4p-water", "water8.inp"},  {"tip4p-water", "water10.inp"},
    {"tip4p-water", "water12.inp"}, {"tip4p-water", "water16.inp"},
    {"tip4p-water", "water20.inp"}, {"nacl-water", "nacl-water6.inp"}};

// Compares representations, not values: a NaN equals itself when its bits agree, and -0.0 differs
// from 0.0. With == the first would fail and the second would pass unnoticed.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void ExpectSame(const RigidPoses& a, const RigidPoses& b) {
  EXPECT_TRUE(SameBits(a.energy, b.energy)) << a.energy << " " << b.energy;
  // A fatal failure leaves only this helper, before the loop could index past the shorter list;
  // the calling test goes on.
  ASSERT_EQ(a.x.size(), b.x.size());
  for (std::size_t k = 0; k < a.x.size(); ++k) EXPECT_TRUE(SameBits(a.x[k], b.x[k])) << k;
}

// The example's folder as the working directory: its cluster file names its
// molecule files from there.
class InFolder {
 public:
  explicit InFolder(const std::string& folder) {
    // With a null buffer getcwd allocates the string itself, so it has to be freed once it is
    // copied.
    char* here = ::getcwd(nullptr, 0);
    previous_ = here != nullptr ? here : ".";
    std::free(here);
    // ASSERT_EQ cannot be used in a constructor, so a failed change of folder is recorded and the
    // test runs on.
    EXPECT_EQ(::chdir(folder.c_str()), 0) << folder;
  }
  ~InFolder() { EXPECT_EQ(::chdir(previous_.c_str()), 0); }

 private:
  std::string previous_;
};

TEST(RigidCheckpoint, EveryExampleComesBackAsWritten) {
  test::TempDir dir;
  std::mt19937 random(2024);
  std::uniform_real_distribution<double> value(-10.0, 10.0);
  seedgenerators(2024u);
  for (const Example& e : kExamples) {
    // The input as rigidopt reads it: cluster file, population, the search
    // settings.
    RMCluster like;
    ABCparam abc;
    {
      // Lives until the end of this block, so the input and the cluster file are both opened from
      // the example's folder, and the old working directory is back before the checkpoint is
      // written.
      InFolder here(std::string(MELLIFLUX_EXAMPLES_DIR) + "/" + e.folder);
      InputFileLines in(e.input);
      const std::string clusterFile = in.Word("cluster file");
      abc.populationSize = in.Integer("population");
      std::string result;
      in.SearchSettings(abc, result);
      like.LoadRMCluster(clusterFile);
    }
    const int molecules = like.GetNRigidMolecules();
    // Draws from the one engine by reference, so successive calls give different poses. Each
    // molecule takes six numbers, three angles and a centre: 6 molecules make 36.
    const auto poses = [&](double energy) {
      RigidPoses p;
      p.energy = energy;
      p.x.resize(6 * static_cast<std::size_t>(molecules));
      for (double& v : p.x) v = value(random);
      return p;
    };
    // The colony fills success, the funnel lastGain, walkBest and temperature; what belongs to the
    // other search stays as constructed and must come back that way.
    for (const char* search : {"colony", "funnel"}) {
      SCOPED_TRACE(e.input + " " + search);
      RigidCheckpoint written;
      written.header.search = search;
      written.header.population = abc.populationSize;
      written.header.generation = 23;
      written.header.stagnation = 5;
      written.fit = RigidHeader::Of(like);
      const bool funnel = std::string(search) == "funnel";
      // Broken clusters keep what their relaxation stopped at.
      const double energies[] = {-80.25, std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity(), 3e12, -0.0};
      // Energies repeat every five members, so member 5 gets -80.25 again, and 3 * i - 7 runs -7,
      // -4, -1, 2, which puts negative and positive integers into the file.
      for (int i = 0; i < abc.populationSize; ++i) {
        written.population.push_back(poses(energies[i % 5]));
        (funnel ? written.walk.lastGain : written.success).push_back(3 * i - 7);
        if (funnel) written.walk.walkBest.push_back(-90.0 - i);
      }
      // Stays within savedMinima, the limit handed to ReadBody below.
      for (int i = 0; i < std::min(4, abc.savedMinima); ++i) {
        written.archive.push_back(poses(-100.0 + i));
      }
      written.best = poses(-101.5);
      written.bestEnergy = written.best.energy;
      written.walk.distance = 2.75;
      written.walk.weight = 0.0;
      if (funnel) written.walk.temperature = 0.21;
      // Seeding takes long; numbers drawn move the generators on.
      for (int k = 0; k < 1000; ++k) rand01();
      SaveGenerators(written.generators);

      const std::string text = test::CheckpointText(written, "rigidopt");
      const std::string path = dir.Write("run.checkpoint", text);
      CheckpointReader reader(path, "rigidopt");
      RigidCheckpoint read;
      // Head and body come from the same reader, so ReadHead has to run before ReadBody.
      read.ReadHead(reader);
      EXPECT_EQ(read.header.search, written.header.search);
      EXPECT_EQ(read.header.population, written.header.population);
      EXPECT_EQ(read.header.generation, written.header.generation);
      EXPECT_EQ(read.header.stagnation, written.header.stagnation);
      EXPECT_EQ(read.fit.components, written.fit.components);
      EXPECT_EQ(read.fit.models, written.fit.models);
      read.ReadBody(reader, RigidPoses::Of(molecules), abc.savedMinima);
      EXPECT_TRUE(SameBits(read.bestEnergy, written.bestEnergy));
      EXPECT_EQ(read.success, written.success);
      EXPECT_EQ(read.walk, written.walk);
      // A difference here ends the whole test, remaining examples included, because the loop would
      // otherwise index past one of the lists.
      ASSERT_EQ(read.population.size(), written.population.size());
      for (std::size_t i = 0; i < read.population.size(); ++i) {
        ExpectSame(read.population[i], written.population[i]);
      }
      ASSERT_EQ(read.archive.size(), written.archive.size());
      for (std::size_t i = 0; i < read.archive.size(); ++i) {
        ExpectSame(read.archive[i], written.archive[i]);
      }
      ExpectSame(read.best, written.best);
      // The generators have no comparison of their own above, so whatever the text carries of them
      // is checked only here.
      EXPECT_EQ(test::CheckpointText(read, "rigidopt"), text);
    }
  }
}

}  // namespace
}  // namespace melliflux

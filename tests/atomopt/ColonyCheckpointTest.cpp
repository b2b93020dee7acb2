// atomopt's checkpoint written and read back for the input of every shipped
// atomopt example, in both searches and as the record of an unfinished
// first population: every field comes back bit for bit, and writing what
// was read gives the same file.
#include "ColonyCheckpoint.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AtomCluster.h"
#include "CheckpointText.h"
#include "ForceFieldLennardJones.h"
#include "MellifluxInput.h"
#include "TestSupport.h"
#include "TextFile.h"

namespace melliflux {
namespace {

// The format holds no force field: clusters of any type write the same.
using Cluster = AtomCluster<ForceFieldLennardJones>;
using Record = ColonyCheckpoint<Cluster>;

// The folder is kept apart from the input name because the seed structure and the force field
// parameter file are looked up in that same folder.
struct Example {
  std::string folder, input;
};

// Eleven inputs; with two searches and complete or unfinished state, the round trip below runs on
// 44 records.
const std::vector<Example> kExamples = {
    {"lj13", "lj13.inp"},           {"lj38", "lj38.inp"},
    {"lj75", "lj75.inp"},           {"lj98", "lj98.inp"},
    {"argon-krypton", "arkr13.inp"}, {"gold-gupta", "au13.inp"},
    {"morse", "m13.inp"},           {"external-lj", "lj7-external.inp"},
    {"external-xtb", "c4-xtb.inp"}, {"slurm", "lj7-slurm.inp"},
    {"slurm", "c4-xtb-slurm.inp"}};

// Comparing bytes tells -0.0 from 0.0, which == calls equal, and lets a NaN match an identical
// NaN, which == never does.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The size check is an ASSERT so that the loop never indexes past the shorter vector. It leaves
// only this function: the calling test goes on with its next comparison.
void ExpectSame(const Cluster& a, const Cluster& b) {
  EXPECT_TRUE(SameBits(a.energy, b.energy)) << a.energy << " " << b.energy;
  ASSERT_EQ(a.coordinates.size(), b.coordinates.size());
  for (std::size_t k = 0; k < a.coordinates.size(); ++k) {
    EXPECT_TRUE(SameBits(a.coordinates[k], b.coordinates[k])) << k;
  }
  EXPECT_EQ(a.elements, b.elements);
}

// The state of a search over the example's cluster: the run's own words
// (force field, parameters, symbols) and sizes, values of every kind.
Record MakeRecord(const std::string& folder, const MellifluxInput& in, const std::string& search,
                  bool unfinished, std::mt19937& random) {
  Cluster like(in.atomCount);
  // An input without a seed file gives no element symbols, so every atom becomes "C"; otherwise
  // the symbols come from the seed file beside the input.
  if (in.seedFileName != RANDOMGUESSFLAG) {
    like.Load(folder + "/" + in.seedFileName);
  } else {
    like.elements.assign(static_cast<std::size_t>(in.atomCount), "C");
  }
  std::uniform_real_distribution<double> coordinate(-in.abc.amplitude, in.abc.amplitude);
  // Copies the pattern cluster to keep its elements, then draws each coordinate between -amplitude
  // and amplitude. The energy is whatever the caller passes and is not computed from the
  // coordinates, which a format test does not need.
  const auto cluster = [&](double energy) {
    Cluster c = like;
    c.coordinates.resize(3 * static_cast<std::size_t>(in.atomCount));
    for (double& v : c.coordinates) v = coordinate(random);
    c.energy = energy;
    return c;
  };
  Record s;
  s.header.search = search;
  s.header.population = in.abc.populationSize;
  // An unfinished first population must stand at generation 0, or reading the record ends in the
  // damaged-file error tested below. Complete records get nonzero counters, so that a dropped
  // value shows.
  s.header.generation = unfinished ? 0 : 17;
  s.header.stagnation = unfinished ? 0 : 4;
  s.fit.atoms = in.atomCount;
  s.fit.forceField = in.forceFieldType;
  // An external program has no parameter text to fingerprint, so its record carries a dash; the
  // other types get the fingerprint of their parameter file's contents.
  s.fit.parameters = "-";
  if (in.forceFieldType != "ExternalProgram") {
    std::string text;
    EXPECT_TRUE(ReadWholeFile(folder + "/" + in.forceFieldFileName, text));
    s.fit.parameters = ColonyHeader::ParameterFingerprint(text);
  }
  const bool funnel = search == "funnel";
  for (int i = 0; i < in.abc.populationSize; ++i) {
    // Members 3, 8, 13 and so on carry the failure energy. The rest get values such as -1/3 for i
    // = 0, which has no exact binary form and so comes back bit for bit only if enough digits are
    // written. The integers pushed next start at -11, so negative values are covered too.
    s.population.push_back(cluster(i % 5 == 3 ? kFailureEnergy : -1.0 / (i + 3)));
    (funnel ? s.walk.lastGain : s.success).push_back(unfinished ? 0 : i * 7 - 11);
    // Three relaxed members followed by made ones is a legal state, because none is left unmade
    // once relaxation has begun. A complete record leaves this vector empty.
    if (unfinished) s.firstPopulation.push_back(i < 3 ? Record::kRelaxed : Record::kMade);
    if (funnel && !unfinished) s.walk.walkBest.push_back(s.population.back().energy);
  }
  if (!unfinished) {
    // The archive stays within the input's savedMinima, the same number later handed to ReadBody.
    // Its energies are -2, -3 and -4 when three fit.
    for (int i = 0; i < std::min(3, in.abc.savedMinima); ++i) {
      s.archive.push_back(cluster(-2.0 - i));
    }
  }
  // Negative zero is a deliberate edge case: a lost sign would pass an ordinary comparison and is
  // caught only by SameBits.
  s.best = cluster(-0.0);
  s.bestEnergy = s.best.energy;
  s.walk.distance = funnel ? 1.1224620483093730 : 0.0;
  s.walk.weight = funnel ? 0.17 : 0.0;
  // Seeding takes long; numbers drawn move the generators on.
  for (int k = 0; k < 1000; ++k) rand01();
  SaveGenerators(s.generators);
  return s;
}

TEST(ColonyCheckpoint, EveryExampleComesBackAsWritten) {
  test::TempDir dir;
  std::mt19937 random(2024);
  // Two random sources are in play: the local engine draws the coordinates, while this seeds the
  // generators behind rand01, whose state goes into each record. Both seeds are fixed, so a
  // failure can be repeated.
  seedgenerators(2024u);
  for (const Example& e : kExamples) {
    const std::string folder = std::string(MELLIFLUX_EXAMPLES_DIR) + "/" + e.folder;
    const MellifluxInput in(folder + "/" + e.input);
    for (const char* search : {"colony", "funnel"}) {
      for (const bool unfinished : {false, true}) {
        SCOPED_TRACE(e.input + " " + search + (unfinished ? " (first population)" : ""));
        const Record written = MakeRecord(folder, in, search, unfinished, random);
        const std::string text = test::CheckpointText(written, "atomopt");
        const std::string path = dir.Write("run.checkpoint", text);

        CheckpointReader reader(path, "atomopt");
        Record read;
        // Head and body are taken from the same reader, so the head has to be read first.
        read.ReadHead(reader);
        EXPECT_EQ(read.header.search, written.header.search);
        EXPECT_EQ(read.header.population, written.header.population);
        EXPECT_EQ(read.header.generation, written.header.generation);
        EXPECT_EQ(read.header.stagnation, written.header.stagnation);
        EXPECT_EQ(read.fit.atoms, written.fit.atoms);
        EXPECT_EQ(read.fit.forceField, written.fit.forceField);
        EXPECT_EQ(read.fit.parameters, written.fit.parameters);
        read.ReadBody(reader, written.best, in.abc.savedMinima);
        EXPECT_TRUE(SameBits(read.bestEnergy, written.bestEnergy));
        EXPECT_EQ(read.success, written.success);
        EXPECT_EQ(read.firstPopulation, written.firstPopulation);
        EXPECT_EQ(read.walk, written.walk);
        ASSERT_EQ(read.population.size(), written.population.size());
        for (std::size_t i = 0; i < read.population.size(); ++i) {
          ExpectSame(read.population[i], written.population[i]);
        }
        ASSERT_EQ(read.archive.size(), written.archive.size());
        for (std::size_t i = 0; i < read.archive.size(); ++i) {
          ExpectSame(read.archive[i], written.archive[i]);
        }
        ExpectSame(read.best, written.best);
        // The generator state has no comparison of its own above; writing the record again and
        // comparing the whole text is what would reveal a difference there.
        EXPECT_EQ(test::CheckpointText(read, "atomopt"), text);
        // A complete record carries no first-population line: such files
        // are what the earlier writer wrote.
        EXPECT_EQ(text.find("first-population") != std::string::npos, unfinished);
      }
    }
  }
}

// What a record of an unfinished first population may hold: generation 0,
// no archive, the nectars made in order and relaxed once all are made.
TEST(ColonyCheckpoint, AFirstPopulationRecordOutOfOrderIsDamaged) {
  test::TempDir dir;
  std::mt19937 random(7);
  const std::string folder = std::string(MELLIFLUX_EXAMPLES_DIR) + "/lj13";
  const MellifluxInput in(folder + "/lj13.inp");
  const Record good = MakeRecord(folder, in, "colony", true, random);
  // Each case departs from the good record in one respect only: the progress marks, the generation
  // or an added archive entry. A rejection can then be put down to that one rule.
  struct Case {
    std::string name;
    std::vector<int> progress;
    int generation;
    bool archive;
  };
  const int n = in.abc.populationSize;
  std::vector<int> unmadeSeed(static_cast<std::size_t>(n), Record::kUnmade);
  // All made except index 4, so made members follow an unmade one. The population of the lj13
  // input must have at least five members for this index to exist.
  std::vector<int> gap(static_cast<std::size_t>(n), Record::kMade);
  gap[4] = Record::kUnmade;
  // Index 0 is already relaxed while the others are still unmade, which breaks the rule that
  // relaxing waits until the whole population is made.
  std::vector<int> relaxedBeforeMade(static_cast<std::size_t>(n), Record::kUnmade);
  relaxedBeforeMade[0] = Record::kRelaxed;
  const std::vector<Case> cases = {
      {"later generation", good.firstPopulation, 3, false},
      {"archive", good.firstPopulation, 0, true},
      {"seed not made", unmadeSeed, 0, false},
      {"made after an unmade one", gap, 0, false},
      {"relaxed before all are made", relaxedBeforeMade, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case keeps the damage of one from carrying over into the next.
    Record s = good;
    s.firstPopulation = c.progress;
    s.header.generation = c.generation;
    if (c.archive) s.archive.push_back(s.best);
    const std::string path = dir.Write("run.checkpoint", test::CheckpointText(s, "atomopt"));
    // Reading is expected to end the process with this message. The brackets and the last dot are
    // escaped because the text is matched as a regular expression.
    EXPECT_ERROR_EXIT(
        {
          CheckpointReader reader(path, "atomopt");
          Record read;
          read.ReadHead(reader);
          read.ReadBody(reader, good.best, in.abc.savedMinima);
        },
        "Error occurs: The checkpoint file \\[ " + path + " \\] is cut off or damaged\\.");
  }
}

}  // namespace
}  // namespace melliflux

// isomerscan's checkpoint written and read back for every structure type and
// the input of every shipped isomerscan example: every field comes back bit
// for bit, the structure type with its blanks, and writing what was read
// gives the same file.
#include "ScanCheckpoint.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CheckpointText.h"
#include "IsomerInput.h"
#include "StructureGenerator.h"
#include "TestSupport.h"

namespace melliflux {
namespace {

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(ScanCheckpoint, EveryStructureTypeAndExampleComesBackAsWritten) {
  struct Scan {
    Formula formula;
    std::string type;
  };
  const Formula c2h6o = {{"C", 2}, {"H", 6}, {"O", 1}};
  std::vector<Scan> scans = {{c2h6o, "line"},       {c2h6o, "ring"},
                             {c2h6o, "sphere"},     {c2h6o, "plane 3 4"},
                             {c2h6o, "cube 2 2 3"}, {{{"Na", 1}, {"Cl", 1}}, "plane 1 2"}};
  for (const char* input : {"isomerscan-xtb/c2h6o.inp", "slurm/c2h6o-xtb-slurm.inp"}) {
    const IsomerInput in(std::string(MELLIFLUX_EXAMPLES_DIR) + "/" + input);
    scans.push_back({in.formula, in.structureType});
  }
  test::TempDir dir;
  seedgenerators(11u);
  for (const Scan& scan : scans) {
    SCOPED_TRACE(scan.type);
    int atoms = 0;
    for (const auto& entry : scan.formula) atoms += entry.second;
    StructureGenerator generator;
    generator.Initialization(scan.type, atoms);
    // Every random choice shuffles the sites further.
    for (int k = 0; k < 3; ++k) {
      Cluster c;
      generator.OneCluster(scan.formula, c);
    }
    ScanCheckpoint written;
    written.formula = scan.formula;
    written.structureType = scan.type;
    written.saved = 3;
    written.made = 5;
    written.sites = generator.Sites();
    SaveGenerators(written.generators);

    const std::string text = test::CheckpointText(written, "isomerscan");
    const std::string path = dir.Write("c2h6o.checkpoint", text);
    CheckpointReader reader(path, "isomerscan");
    ScanCheckpoint read;
    read.Read(reader);
    EXPECT_EQ(read.formula, written.formula);
    EXPECT_EQ(read.structureType, written.structureType);
    EXPECT_EQ(read.saved, written.saved);
    EXPECT_EQ(read.made, written.made);
    ASSERT_EQ(read.sites.size(), written.sites.size());
    for (std::size_t k = 0; k < read.sites.size(); ++k) {
      EXPECT_TRUE(SameBits(read.sites[k].x, written.sites[k].x));
      EXPECT_TRUE(SameBits(read.sites[k].y, written.sites[k].y));
      EXPECT_TRUE(SameBits(read.sites[k].z, written.sites[k].z));
    }
    EXPECT_EQ(test::CheckpointText(read, "isomerscan"), text);
    // The scan it was written for fits it.
    read.Check(reader, scan.formula, scan.type, 20, "in.txt");
  }
}

}  // namespace
}  // namespace melliflux

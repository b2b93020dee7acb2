#include "StructureFile.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace melliflux {
namespace {

TEST(StructureFile, WritesTheSuiteLayouts) {
  test::TempDir dir;
  const std::vector<std::string> symbols = {"C", "O", "Uuo4"};
  const std::vector<double> xyz = {0, 0, 0, 0, 0, 1.128, -1.5, 2.25, 1e-9};
  ASSERT_TRUE(WriteXYZFile(dir.File("a.xyz"), XYZEnergyLine(-3.0), symbols, xyz));
  EXPECT_EQ(test::ReadFile(dir.File("a.xyz")),
            "3\n"
            "Energy =     -3.00000000 au\n"
            "  C      0.00000000      0.00000000      0.00000000\n"
            "  O      0.00000000      0.00000000      1.12800000\n"
            "Uuo4     -1.50000000      2.25000000      0.00000000\n");
  ASSERT_TRUE(WriteGJFFile(dir.File("a.gjf"), GJFEnergyTitle(3, -3.0), symbols, xyz));
  EXPECT_EQ(test::ReadFile(dir.File("a.gjf")),
            "#B3LYP/6-31+G(d) OPT FREQ\n"
            "\n"
            "3, Energy =     -3.00000000 au\n"
            "\n"
            "0 1\n"
            "  C      0.00000000      0.00000000      0.00000000\n"
            "  O      0.00000000      0.00000000      1.12800000\n"
            "Uuo4     -1.50000000      2.25000000      0.00000000\n"
            "\n");
  // Rewriting replaces the whole file and leaves nothing else behind.
  ASSERT_TRUE(WriteXYZFile(dir.File("a.xyz"), "second", {"H"}, {1, 2, 3}));
  EXPECT_EQ(test::ReadFile(dir.File("a.xyz")),
            "1\nsecond\n  H      1.00000000      2.00000000      3.00000000\n");
  EXPECT_FALSE(test::FileExists(dir.File("a.xyz.part")));
  EXPECT_FALSE(WriteXYZFile(dir.File("no/such/dir.xyz"), "", symbols, xyz));
  EXPECT_FALSE(WriteGJFFile(dir.File("no/such/dir.gjf"), "", symbols, xyz));
}

TEST(StructureFile, StyleChangesSymbolWidthRouteChargeSitesAndEnd) {
  test::TempDir dir;
  StructureFileStyle style;
  style.symbolWidth = 5;
  style.route = "#B3LYP/TZVP OPT FREQ";
  style.jobOmitPrefix = 'q';
  style.jobTrailingLineFeeds = 2;
  const std::vector<std::string> symbols = {"O", "q", "Q", ""};
  const std::vector<double> xyz = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0};
  ASSERT_TRUE(WriteXYZFile(dir.File("s.xyz"), "Energy: x", symbols, xyz, style));
  EXPECT_EQ(test::ReadFile(dir.File("s.xyz")),
            "4\nEnergy: x\n"
            "    O      0.00000000      0.00000000      0.00000000\n"
            "    q      1.00000000      0.00000000      0.00000000\n"
            "    Q      2.00000000      0.00000000      0.00000000\n"
            "           3.00000000      0.00000000      0.00000000\n");
  ASSERT_TRUE(WriteGJFFile(dir.File("s.gjf"), "Energy: x", symbols, xyz, style));
  EXPECT_EQ(test::ReadFile(dir.File("s.gjf")),
            "#B3LYP/TZVP OPT FREQ\n\nEnergy: x\n\n0 1\n"
            "    O      0.00000000      0.00000000      0.00000000\n"
            "    Q      2.00000000      0.00000000      0.00000000\n"
            "           3.00000000      0.00000000      0.00000000\n"
            "\n\n");
  ASSERT_TRUE(WriteTextFile(dir.File("t.txt"), "any\ntext"));
  EXPECT_EQ(test::ReadFile(dir.File("t.txt")), "any\ntext");
  EXPECT_FALSE(WriteTextFile(dir.File("no/such/t.txt"), "x"));
}

}  // namespace
}  // namespace melliflux

/*
 * Exercises a cluster of atoms held as a count, element symbols, a flat x, y, z array and an
 * energy. Make builds many of the clusters, and its order of calls matters because SetN fixes the
 * sizes that symbols and coordinates must match. File tests work in a temporary directory and
 * compare the written text character by character, or read it back through Load. Calls that end
 * the run are made in a death-test child, and their error line is matched.
 */
#include "Cluster.h"

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include <gtest/gtest.h>

#include "IsomerscanTestSupport.h"
#include "TestSupport.h"

namespace melliflux {
namespace {

using test::ErrorLine;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

Cluster Make(const std::vector<std::string>& symbols, const std::vector<double>& x,
             double energy = 0.0) {
  Cluster c;
  // SetN goes first: it empties the symbols and coordinates, and the other two setters end the run
  // unless they get N symbols and 3N numbers.
  c.SetN(static_cast<int>(symbols.size()));
  c.SetSymbols(symbols);
  c.SetX(x);
  c.SetEnergy(energy);
  return c;
}

Cluster WithEnergy(double e) { return Make({"H"}, {0, 0, 0}, e); }

TEST(Cluster, NewClusterIsEmpty) {
  const Cluster c;
  EXPECT_EQ(c.GetN(), 0);
  EXPECT_EQ(c.GetEnergy(), 0.0);
  EXPECT_TRUE(c.GetX().empty());
  EXPECT_TRUE(c.GetSymbols().empty());
}

TEST(Cluster, EnergiesCompareWithinTheTolerance) {
  struct Case {
    double a, b;
    bool aLess, bLess, equal;
  };
  // Energies 8e-6 apart are equal and neither is less, while 2e-5 apart they are ordered, so the
  // tolerance lies between the two. A NaN is neither less than nor equal to anything, itself
  // included.
  const Case cases[] = {
      {-10.000004, -10.000012, false, false, true},
      {-10.0, -10.00002, false, true, false},
      {1.0, 1.0, false, false, true},
      {kNaN, 1.0, false, false, false},
      {1.0, kNaN, false, false, false},
      {kNaN, kNaN, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " vs " + std::to_string(c.b));
    const Cluster a = WithEnergy(c.a), b = WithEnergy(c.b);
    EXPECT_EQ(a < b, c.aLess);
    EXPECT_EQ(b < a, c.bLess);
    EXPECT_EQ(a == b, c.equal);
    EXPECT_EQ(b == a, c.equal);
  }
}

TEST(Cluster, SortingPutsFailedStructuresLast) {
  // Many NaN energies among finite ones: the order must stay a strict weak
  // order (no undefined behaviour), ascending, NaN at the end.
  std::vector<Cluster> clusters;
  // Every third i from 0 to 198 gives a NaN, 67 in all. The finite energies repeat after 101
  // steps, so ties occur too: i = 2 and i = 103 both give 74.
  for (int i = 0; i < 200; ++i) clusters.push_back(WithEnergy(i % 3 == 0 ? kNaN : (i * 37) % 101));
  // Sorting with the cluster's own < would not do: a NaN is unordered against both 1 and 2
  // although 1 < 2, which breaks the strict weak order std::sort requires.
  SortByEnergy(clusters);
  std::size_t firstNaN = clusters.size();
  for (std::size_t i = 0; i < clusters.size(); ++i) {
    if (std::isnan(clusters[i].GetEnergy())) {
      if (firstNaN == clusters.size()) firstNaN = i;
    } else {
      EXPECT_EQ(firstNaN, clusters.size()) << "finite energy after a NaN at " << i;
      if (i > 0) {
        EXPECT_LE(clusters[i - 1].GetEnergy(), clusters[i].GetEnergy());
      }
    }
  }
  EXPECT_EQ(clusters.size() - firstNaN, 67u);
}

TEST(Cluster, MoveSCCentresTheAtoms) {
  Cluster one = Make({"O"}, {1, 2, 3});
  one.MoveSC();
  EXPECT_EQ(one.GetX(), (std::vector<double>{0, 0, 0}));
  Cluster two = Make({"H", "H"}, {0, 0, 0, 2, 0, 0});
  two.MoveSC();
  EXPECT_EQ(two.GetX(), (std::vector<double>{-1, 0, 0, 1, 0, 0}));
  Cluster empty;
  empty.MoveSC();
  EXPECT_TRUE(empty.GetX().empty());
}

TEST(Cluster, SetNEmptiesCoordinatesAndSymbols) {
  Cluster c = Make({"C", "C", "C", "C", "C"}, std::vector<double>(15, 1.0), -2.0);
  // Shrinking from five atoms to two drops all 15 coordinates rather than keeping the first six,
  // so a caller must set both arrays again.
  c.SetN(2);
  EXPECT_EQ(c.GetN(), 2);
  EXPECT_TRUE(c.GetX().empty());
  EXPECT_TRUE(c.GetSymbols().empty());
  EXPECT_EQ(c.GetEnergy(), -2.0);
}

TEST(ClusterDeathTest, WrongSizesEndTheRun) {
  Cluster c;
  EXPECT_ERROR_EXIT(c.SetN(0), ErrorLine("Incorrect dimension of X (0): A positive number is required."));
  EXPECT_ERROR_EXIT(c.SetN(-3), ErrorLine("Incorrect dimension of X (-3): A positive number is required."));
  // Two atoms need six coordinates and two symbols. The failing SetN calls above ran in the child,
  // so c was still empty here.
  c.SetN(2);
  EXPECT_ERROR_EXIT(c.SetX({1, 2, 3}), ErrorLine("The dimension of X (3) is inconsistent with the cluster (6)."));
  EXPECT_ERROR_EXIT(c.SetSymbols({"H"}), ErrorLine("The dimension of symbols (1) is inconsistent with the cluster (2)."));
}

TEST(Cluster, SaveWritesTheSuiteFiles) {
  test::TempDir dir;
  ASSERT_EQ(::mkdir(dir.File("out").c_str(), 0775), 0);
  const Cluster c = Make({"C", "O"}, {0, 0, 0, 0, 0, 1.128}, -113.3);
  c.Save(dir.File("out/3"));
  EXPECT_EQ(test::ReadFile(dir.File("out/3.xyz")),
            "2\n"
            "Energy =   -113.30000000 au\n"
            "  C      0.00000000      0.00000000      0.00000000\n"
            "  O      0.00000000      0.00000000      1.12800000\n");
  EXPECT_EQ(test::ReadFile(dir.File("out/3.gjf")),
            "#B3LYP/6-31+G(d) OPT FREQ\n\n2, Energy =   -113.30000000 au\n\n0 1\n"
            "  C      0.00000000      0.00000000      0.00000000\n"
            "  O      0.00000000      0.00000000      1.12800000\n\n");
  // A failed calculation shows its NaN energy right-aligned in the field.
  Cluster failed = c;
  failed.SetEnergy(kNaN);
  failed.SaveXYZ(dir.File("nan.xyz"));
  // 29 characters: 2 for the count line, 9 for the text up to the number, 15 for the energy field
  // and 3 for the unit.
  EXPECT_EQ(test::ReadFile(dir.File("nan.xyz")).substr(0, 29), "2\nEnergy =             nan au");
}

TEST(ClusterDeathTest, SaveWritesTheGJFFileFirstAndReportsAFileItCannotWrite) {
  test::TempDir dir;
  const Cluster c = Make({"H"}, {0, 0, 0});
  // The death-test child repeats this in the same directory: it may exist already.
  std::filesystem::create_directories(dir.File("a.xyz"));
  EXPECT_ERROR_EXIT(c.Save(dir.File("a")), ErrorLine("Fail to write XYZ file [ " + dir.File("a.xyz") + " ]"));
  // The child wrote this file before it failed on the XYZ one, whose name is taken by a directory,
  // and it stays on disk for the parent to see.
  EXPECT_TRUE(test::FileExists(dir.File("a.gjf")));
  EXPECT_ERROR_EXIT(c.Save(dir.File("none/a")),
                    ErrorLine("Fail to write GJF file [ " + dir.File("none/a.gjf") + " ]"));
}

TEST(Cluster, LoadReadsCountSymbolsAndCoordinatesAndKeepsTheEnergy) {
  test::TempDir dir;
  Cluster c = WithEnergy(-5.0);
  // Blanks around the count, a leading blank and a tab between fields are accepted, the second
  // line is skipped, and reading stops after two atoms, so the H line is ignored.
  c.Load(dir.Write("a.xyz", " 2 \nanything\n C 0 0 0\nO\t0.0 0.0 1.128 \nH 9 9 9\n"));
  EXPECT_EQ(c.GetN(), 2);
  EXPECT_EQ(c.GetSymbols(), (std::vector<std::string>{"C", "O"}));
  // The line grammar's conversion may differ from the compiler's in the last bit.
  const std::vector<double> expected = {0, 0, 0, 0, 0, 1.128};
  ASSERT_EQ(c.GetX().size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_DOUBLE_EQ(c.GetX()[k], expected[k]);
  EXPECT_EQ(c.GetEnergy(), -5.0);
  // Written and read back: the same structure.
  c.SaveXYZ(dir.File("b.xyz"));
  Cluster d;
  d.Load(dir.File("b.xyz"));
  EXPECT_EQ(d.GetX(), c.GetX());
  EXPECT_EQ(d.GetSymbols(), c.GetSymbols());
}

TEST(ClusterDeathTest, LoadRejectsMalformedFiles) {
  test::TempDir dir;
  struct Case {
    std::string text, message;
  };
  const std::string path = dir.File("x.xyz");
  // The message quotes the offending line between blanks, so an empty line shows as two blanks.
  // The count 2000000000 passes as positive, and the error comes from the atom lines, of which the
  // file has one. A carriage return at a line's end is rejected, not trimmed.
  const Case cases[] = {
      {"0\n\n", "Incorrect XYZ file [ " + path + " ] format near \" 0 \": A positive number is required."},
      {"two\n", "Incorrect XYZ file [ " + path + " ] format near \" two \": A positive number is required."},
      {"", "Incorrect XYZ file [ " + path + " ] format near \"  \": A positive number is required."},
      {"2000000000\n\nH 0 0 0\n", "Incorrect XYZ file [ " + path + " ] format near: \"  \"."},
      {"1\n\nH 0 0\n", "Incorrect XYZ file [ " + path + " ] format near: \" H 0 0 \"."},
      {"1\n\nH 0 0 0\r\n", "Incorrect XYZ file [ " + path + " ] format near: \" H 0 0 0\r \"."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    test::WriteFile(path, c.text);
    Cluster cluster;
    EXPECT_ERROR_EXIT(cluster.Load(path), ErrorLine(c.message));
  }
  Cluster cluster;
  EXPECT_ERROR_EXIT(cluster.Load(dir.File("none.xyz")),
                    ErrorLine("Fail to open file [ " + dir.File("none.xyz") + " ] to load cluster."));
}

TEST(Cluster, ShowPrintsTheAtomLines) {
  const Cluster c = Make({"C", "O"}, {0, 0, 0, 0, 0, 1.128});
  testing::internal::CaptureStdout();
  c.Show();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "  C      0.00000000      0.00000000      0.00000000\n"
            "  O      0.00000000      0.00000000      1.12800000\n");
}

}  // namespace
}  // namespace melliflux

/*
 * Checks how a molecule is read from its text file and how a pose of three angles and a centre
 * places its sites in the laboratory. The tests write a small file into a temporary directory and
 * load it; the pose tests then set external coordinates and call GetLabQuantity, which works from
 * the pose set last. It fills two flat lists, three coordinates and eighteen derivatives per site,
 * which are held against hand-worked values, central differences and preserved distances. The
 * death tests at the end expect loading to stop the program with a particular message.
 */
#include "RigidMolecule.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RigidModels.h"
#include "TestSupport.h"

namespace melliflux {
namespace {

using test::TempDir;

RigidMolecule Load(const TempDir& dir, const std::string& text) {
  RigidMolecule m;
  m.LoadMolecule(dir.Write("m.xyz", text));
  return m;
}

// The molecule's sites carry these parameters, in site order.
void ExpectSites(const RigidMolecule& m, const std::vector<SiteParameters>& expected) {
  const std::vector<SiteParameters>& sites = m.GetSiteParameters();
  ASSERT_EQ(sites.size(), expected.size());
  for (std::size_t i = 0; i < sites.size(); ++i) {
    EXPECT_DOUBLE_EQ(sites[i].charge, expected[i].charge) << "site " << i;
    EXPECT_DOUBLE_EQ(sites[i].epsilon, expected[i].epsilon) << "site " << i;
    EXPECT_DOUBLE_EQ(sites[i].sigma, expected[i].sigma) << "site " << i;
  }
}

// Angles come first, in radians, then the centre. The derivative columns follow the same order: 0
// to 2 for the angles, 3 to 5 for the centre.
ExtCoord Pose(double a, double b, double g, double x, double y, double z) {
  ExtCoord e;
  e[0] = a;
  e[1] = b;
  e[2] = g;
  e[3] = x;
  e[4] = y;
  e[5] = z;
  return e;
}

TEST(RigidMolecule, LoadsAndCentresTheMolecule) {
  TempDir dir;
  const RigidMolecule m = Load(dir, test::kTip4p);
  ASSERT_EQ(m.GetNAtoms(), 4);
  EXPECT_EQ(m.GetComments(), "TIP4P water");
  EXPECT_EQ(m.GetSymbols(), (std::vector<std::string>{"O", "H", "H", "q"}));
  EXPECT_EQ(m.GetForceName(), "TIP4P");
  ExpectSites(m, {{0.0, 0.64852, 3.15365}, {0.52, 0, 0}, {0.52, 0, 0}, {-1.04, 0, 0}});
  const std::vector<double>& x = m.GetInternalCoordinates();
  ASSERT_EQ(x.size(), 12u);
  // The centre is the plain mean of the sites, without masses: the massless q site counts as much
  // as O, and the four values along each axis sum to zero.
  for (int d = 0; d < 3; ++d) {
    EXPECT_NEAR(x[d] + x[3 + d] + x[6 + d] + x[9 + d], 0.0, 1e-12);
  }
  // Centring shifts, it does not deform: O-H stays 0.9572.
  EXPECT_NEAR(std::hypot(x[3] - x[0], x[4] - x[1], x[5] - x[2]), 0.9572, 1e-8);
  ExtCoord e;
  m.GetExternalCoordinates(e);
  // Loading leaves the pose at exactly zero, so no tolerance is needed.
  for (int k = 0; k < 6; ++k) EXPECT_EQ(e[k], 0.0);
}

TEST(RigidMolecule, ParameterLinesAreTrimmedAndAtomLinesMayLackSymbols) {
  TempDir dir;
  // A parameter line may end in a comment and a carriage return; an atom
  // line without a symbol gives an empty one.
  const RigidMolecule m =
      Load(dir, "2\nsulfate part\n 1 2 3\nS 3 2 1\nff\n +2.4 1.0455 3.55 # S in SO4(2-) \r\n1 1 1");
  EXPECT_EQ(m.GetSymbols(), (std::vector<std::string>{"", "S"}));
  ExpectSites(m, {{2.4, 1.0455, 3.55}, {1, 1, 1}});
  // The mean of (1, 2, 3) and (3, 2, 1) is (2, 2, 2), which leaves (-1, 0, 1) and (1, 0, -1).
  EXPECT_EQ(m.GetInternalCoordinates(), (std::vector<double>{-1, 0, 1, 1, 0, -1}));
}

// The limits themselves are allowed: 10000 for a coordinate, 100 for the size of charge and sigma,
// 100000 for epsilon. Sigma may be negative, epsilon may be zero. The death test below takes
// values just beyond, such as 10000.5 and 100001.
TEST(RigidMolecule, ValuesUpToTheBoundsOfPhysicalSenseAreAccepted) {
  TempDir dir;
  const RigidMolecule m =
      Load(dir, "2\nedge\nX 10000 -10000 0\nY -10000 10000 0\nff\n100 100000 100\n-100 0 -100\n");
  ExpectSites(m, {{100, 100000, 100}, {-100, 0, -100}});
  // The two sites are opposite each other, so their mean is zero and centring leaves the numbers
  // as written.
  EXPECT_EQ(m.GetInternalCoordinates(), (std::vector<double>{10000, -10000, 0, -10000, 10000, 0}));
}

TEST(RigidMolecule, CopiesShareWhatTheFileGaveAndKeepTheirOwnPose) {
  // A molecule used thousands of times holds its file's text once.
  TempDir dir;
  RigidMolecule m = Load(dir, "1\n" + std::string(100000, 'c') + "\nAr 0 0 0\nargon\n0 1 3.4\n");
  const RigidMolecule copy = m;
  // Equal addresses, not just equal text, show that the copy refers to the same storage.
  EXPECT_EQ(&copy.GetComments(), &m.GetComments());
  EXPECT_EQ(&copy.GetSiteParameters(), &m.GetSiteParameters());
  EXPECT_GE(m.SharedBytes(), 100000.0);
  // sizeof leaves out what the object points to, so this bounds the cost of each further copy.
  EXPECT_LT(sizeof(RigidMolecule), 100u);
  m.SetExternalCoordinates(Pose(0, 0, 0, 1, 2, 3));
  EXPECT_EQ(copy.ExternalCoordinates()[3], 0.0);
  EXPECT_EQ(m.ExternalCoordinates()[3], 1.0);
}

TEST(RigidMolecule, OneSiteSitsAtItsCentreWhateverItsLineSaid) {
  TempDir dir;
  RigidMolecule m = Load(dir, "1\nion\nNa 5.0 -3.0 2.0\nion\n1 0.1 2.5\n");
  // A single site is its own mean, so (5, -3, 2) minus itself gives zero.
  EXPECT_EQ(m.GetInternalCoordinates(), (std::vector<double>{0, 0, 0}));
  m.SetExternalCoordinates(Pose(1.0, 2.0, 3.0, 4.0, 5.0, 6.0));
  std::vector<double> lab, deriv;
  m.GetLabQuantity(lab, deriv);
  // The angles 1, 2, 3 turn a zero vector, so the site lands exactly on the centre and the
  // comparison can be exact.
  EXPECT_EQ(lab, (std::vector<double>{4, 5, 6}));
  ASSERT_EQ(deriv.size(), 18u);
  for (int row = 0; row < 3; ++row) {
    for (int k = 0; k < 6; ++k) {
      // Moving the centre along one axis moves the site by the same amount along that axis only:
      // row 1 has its single 1 in column 4. The angle columns are zero.
      EXPECT_EQ(deriv[6 * row + k], k == row + 3 ? 1.0 : 0.0) << row << "," << k;
    }
  }
}

TEST(RigidMolecule, ZeroAnglesShiftTheInternalCoordinatesByTheCentre) {
  TempDir dir;
  RigidMolecule m = Load(dir, test::kPyramid);
  m.SetExternalCoordinates(Pose(0, 0, 0, 1.5, -2.0, 0.25));
  std::vector<double> lab, deriv;
  m.GetLabQuantity(lab, deriv);
  // A second call refills the lists instead of appending.
  m.GetLabQuantity(lab, deriv);
  // Four sites give 4 * 3 coordinates and 4 * 18 derivatives; appending in the second call would
  // have made 24 and 144.
  ASSERT_EQ(lab.size(), 12u);
  EXPECT_EQ(deriv.size(), 72u);
  const std::vector<double>& x = m.GetInternalCoordinates();
  const double c[3] = {1.5, -2.0, 0.25};
  for (int j = 0; j < 12; ++j) EXPECT_NEAR(lab[j], x[j] + c[j % 3], 1e-15);
}

// The derivative blocks against central differences of the laboratory
// coordinates, for poses whose angles lie far outside [0, 2 pi).
TEST(RigidMolecule, DerivativeBlocksMatchCentralDifferences) {
  TempDir dir;
  RigidMolecule m = Load(dir, test::kPyramid);
  const std::vector<ExtCoord> poses = {
      Pose(0.3, 1.1, -0.7, 0, 0, 0), Pose(100.3, -57.9, 31.4, 2, -3, 7),
      Pose(-1e3 + 0.2, 2e3 + 1.3, 1e4, -1, 0.5, 12), Pose(0.0, 0.0, 0.0, 0, 0, 0)};
  for (const ExtCoord& p : poses) {
    m.SetExternalCoordinates(p);
    std::vector<double> lab, deriv;
    m.GetLabQuantity(lab, deriv);
    for (int k = 0; k < 6; ++k) {
      // Near the angle 1e4 doubles lie about 1.8e-12 apart, so a step of 1e-6 is rounded by up to
      // about one part in a million. A much smaller step would lose more than the tolerance below
      // allows.
      const double h = 1e-6;
      // Both start afresh from p, so only coordinate k differs. The analytic derivatives were
      // taken before the molecule's pose is overwritten here.
      ExtCoord plus = p, minus = p;
      plus[k] += h;
      minus[k] -= h;
      std::vector<double> lp, lm, unused;
      m.SetExternalCoordinates(plus);
      m.GetLabQuantity(lp, unused);
      m.SetExternalCoordinates(minus);
      m.GetLabQuantity(lm, unused);
      for (int i = 0; i < 4; ++i) {
        for (int row = 0; row < 3; ++row) {
          const double numeric = (lp[3 * i + row] - lm[3 * i + row]) / (2 * h);
          // Blocks of 18 per site hold three rows of six: site 2, row 1, column 4 is element 36 +
          // 6 + 4 = 46.
          EXPECT_NEAR(deriv[18 * i + 6 * row + k], numeric, 1e-6)
              << "pose " << p[0] << " site " << i << " row " << row << " column " << k;
        }
      }
    }
  }
}

// The angle convention, worked out by hand for sites at +-(1, 2, 3) about
// the centre (10, 20, 30): a turn about z by alpha, P = c(a) x + s(a) y,
// F = -s(a) x + c(a) y; one by beta, Q = c(b) P + s(b) z, U = -s(b) P +
// c(b) z; one about z by gamma, x' = c(g) Q + s(g) F, y' = -s(g) Q + c(g) F,
// z' = U. With alpha = beta = pi/2: P = 2, F = -1, Q = 3, U = -2.
TEST(RigidMolecule, AnglesFollowTheirConventionAtRightAngles) {
  TempDir dir;
  // Opposite sites have their mean at the origin, so centring keeps (1, 2, 3) as the internal
  // position the hand calculation starts from.
  RigidMolecule m = Load(dir, "2\ntwo\nA 1 2 3\nB -1 -2 -3\nff\n0 0 0\n0 0 0\n");
  const double h = std::acos(0.0);  // pi / 2
  struct Row {
    double gamma;
    std::vector<double> lab;
  };
  for (const Row& r : std::vector<Row>{{0.0, {13, 19, 28, 7, 21, 32}},
                                       {h, {9, 17, 28, 11, 23, 32}},
                                       {2 * h, {7, 21, 28, 13, 19, 32}}}) {
    SCOPED_TRACE(r.gamma);
    m.SetExternalCoordinates(Pose(h, h, r.gamma, 10, 20, 30));
    std::vector<double> lab, deriv;
    m.GetLabQuantity(lab, deriv);
    ASSERT_EQ(lab.size(), 6u);
    // For gamma = 0 the first site is (10 + 3, 20 - 1, 30 - 2) = (13, 19, 28); for pi / 2, x' = F
    // = -1 and y' = -Q = -3 give (9, 17, 28). The second site mirrors it through the centre. The
    // tolerance covers the cosine of the rounded pi / 2, which is not exactly zero.
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(lab[k], r.lab[k], 1e-12) << k;
  }
}

TEST(RigidMolecule, PosesMoveTheMoleculeRigidly) {
  TempDir dir;
  RigidMolecule m = Load(dir, test::kPlanar);
  std::vector<double> ref, lab, deriv;
  // Taken before any pose is set, so the reference is the molecule at zero angles and zero centre.
  m.GetLabQuantity(ref, deriv);
  m.SetExternalCoordinates(Pose(4.0, -2.5, 9.0, 3, 3, 3));
  m.GetLabQuantity(lab, deriv);
  for (int i = 0; i < 4; ++i) {
    for (int j = i + 1; j < 4; ++j) {
      const double r0 = std::hypot(ref[3 * i] - ref[3 * j], ref[3 * i + 1] - ref[3 * j + 1],
                                   ref[3 * i + 2] - ref[3 * j + 2]);
      const double r1 = std::hypot(lab[3 * i] - lab[3 * j], lab[3 * i + 1] - lab[3 * j + 1],
                                   lab[3 * i + 2] - lab[3 * j + 2]);
      EXPECT_NEAR(r0, r1, 1e-12);
    }
  }
}

struct BadMolecule {
  std::string text;
  std::string message;  // regular expression of the "Error occurs" text
};

TEST(RigidMoleculeDeathTest, EveryMalformedFileHasItsMessage) {
  const std::string count = "Correct example: \" 12 \"\\.";
  const std::string atom = "Correct example: \" C 3\\.4 5\\.2 7\\.9 \"\\.";
  // Begins with the full stop because this message has no space between it and "Correct"; the
  // other two have one, which their cases supply.
  const std::string par =
      "\\.Correct example: \" \\+2\\.4 1\\.0455 3\\.55 # S in SO4\\(2-\\) \"\\.";
  // The quoted text is the line at which reading stopped, empty once the file has run out. So
  // 2147483647 passes as a count and fails at the missing second atom, while 99999999999 does not
  // fit an int and fails as a count. A carriage return is refused on the count line, though
  // parameter lines may end in one.
  const std::vector<BadMolecule> cases = {
      {"", "near: \"  \"\\. " + count},
      {"1\r\nion\r\nNa 0 0 0\r\nion\r\n1 0 0\r\n", "near: \" 1\r \"\\. " + count},
      {"1\rion\rNa 0 0 0\rion\r1 0 0\r", "near: \" 1\rion.*" + count},
      {"0\nempty\n", "Invalid number of atoms \\(0\\): A positive integer is required\\."},
      {"-3\n", "Invalid number of atoms \\(-3\\)"},
      {"2147483647\nhuge\nO 0 0 0\n", "near: \"  \"\\. " + atom},
      {"99999999999\n", count},
      {"2\n\nC1 3.4 5.2 7.9\nC 0 0 0\n", "near: \" C1 3\\.4 5\\.2 7\\.9 \"\\. " + atom},
      {"1\n\nC 3.4 5.2\n", atom},
      {"1\n\nC 1e400 0 0\nff\n0 0 0\n", atom},
      {"1\n\nC 0 0 0\nff\n", "near: \"  \"" + par},
      {"1\n\nC 0 0 0\nff\nminus one 0 0\n", "near: \" minus one 0 0 \"" + par},
      {"1\n\nC 0 0 0\nff\n1 2\n", par},
      {"1\n\nC 0 0 0\nff\nnan 0 0\n", par},
      {"1\n\nC 0 0 0\nff\n1 -0.5 3\n", par},
      {"1\n\nC 0 0 0\nff\n1 1e999 3\n", par},
      // Finite but beyond physical sense: a search would spend minutes on
      // energies beyond any number before giving up.
      {"1\n\nC -9.2e18 0 0\nff\n0 0 0\n", "near: \" C -9\\.2e18 0 0 \"\\. " + atom},
      {"1\n\nC 0 10000.5 0\nff\n0 0 0\n", atom},
      {"1\n\nC 0 0 -1e5\nff\n0 0 0\n", atom},
      {"1\n\nC 0 0 0\nff\n0 9.2e18 3\n", "near: \" 0 9\\.2e18 3 \"" + par},
      {"1\n\nC 0 0 0\nff\n0 100001 3\n", par},
      {"1\n\nC 0 0 0\nff\n1e20 0.1 3\n", par},
      {"1\n\nC 0 0 0\nff\n-100.5 0.1 3\n", par},
      {"1\n\nC 0 0 0\nff\n0 0.1 100.5\n", par},
      {"1\n\nC 0 0 0\nff\n0 0.1 -1e3\n", par},
  };
  for (const BadMolecule& c : cases) {
    SCOPED_TRACE(c.text);
    TempDir dir;
    const std::string path = dir.Write("m.xyz", c.text);
    RigidMolecule m;
    // rfind from position 0 tests whether the message starts with "Invalid"; those messages carry
    // no file path, so the longer prefix would not match them. [^\n]* keeps the rest of the match
    // on the same line.
    const std::string prefix =
        c.message.rfind("Invalid", 0) == 0
            ? "Error occurs: "
            : "Error occurs: Incorrect XYZ file \\[ " + path + " \\] format [^\n]*";
    EXPECT_ERROR_EXIT(m.LoadMolecule(path), prefix + c.message);
  }
}

TEST(RigidMoleculeDeathTest, AMissingFileOrADirectoryCannotBeLoaded) {
  TempDir dir;
  RigidMolecule m;
  EXPECT_ERROR_EXIT(m.LoadMolecule(dir.File("none.xyz")),
                    "Fail to open file \\[ .*none\\.xyz \\] to load internal coordinates\\.");
  // Some standard libraries open a directory as a stream and fail only on the first read, so
  // either message is accepted.
  EXPECT_ERROR_EXIT(m.LoadMolecule(dir.Path()),
                    "Error occurs: (Fail to open file|Incorrect XYZ file)");
}

}  // namespace
}  // namespace melliflux

#include "ChargeStateAssigner.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>

#include "CurvixError.h"

namespace curvix {
namespace {

constexpr double kSpacing = 1.00335;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Case {
  const char* name;
  XYPointList centroids;
  std::vector<int32_t> charges;
};

void runCases(const ChargeStateAssigner& assigner, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(assigner.assign(c.centroids), c.charges);
  }
}

TEST(ChargeStateAssigner, LabelsIsotopePairsByIntensityRatio) {
  runCases(ChargeStateAssigner(0.05),
           {
               {"charge 2, similarity 0.24", {{1000, 100}, {1000 + kSpacing / 2, 30}}, {2, 2}},
               {"charge 2, similarity 0.16 too low", {{1000, 100}, {1000 + kSpacing / 2, 20}}, {0, 0}},
               {"charge 1, similarity 0.96", {{500, 100}, {500 + kSpacing, 30}}, {1, 1}},
               {"strong second peak backed by a third",
                {{1000, 100}, {1000 + kSpacing / 2, 80}, {1000 + kSpacing, 40}},
                {2, 2, 0}},
               {"strong second peak without a third",
                {{1000, 100}, {1000 + kSpacing / 2, 80}},
                {0, 0}},
               {"partner within the tolerance", {{1000, 100}, {1000 + kSpacing / 2 + 0.049, 30}}, {2, 2}},
               {"partner outside the tolerance", {{1000, 100}, {1000 + kSpacing / 2 + 0.06, 30}}, {0, 0}},
               {"peak of the same x is no partner", {{1000, 100}, {1000, 30}}, {0, 0}},
           });
}

TEST(ChargeStateAssigner, ZeroPositionsAndIntensitiesAreNeverPaired) {
  runCases(ChargeStateAssigner(0.05),
           {
               {"zero intensity first", {{1000, 0}, {1000 + kSpacing / 2, 30}}, {0, 0}},
               {"zero intensity partner", {{1000, 100}, {1000 + kSpacing / 2, 0}}, {0, 0}},
               {"zero intensity between",
                {{1000, 100}, {1000 + kSpacing / 2, 0}, {1000 + kSpacing / 2, 30}},
                {2, 0, 2}},
               {"zero position", {{0, 100}, {kSpacing / 2, 30}}, {0, 0}},
               // Would pair as charge 1 (negative ratio against a negative
               // expected ratio) if the zero position were looked at.
               {"zero position as partner", {{-kSpacing, -100}, {0, 30}}, {0, 0}},
           });
}

TEST(ChargeStateAssigner, PrefersAHigherChargeWhoseTermsAreMultiples) {
  runCases(ChargeStateAssigner(0.05),
           {
               // z 4 (similarity 0.24, backed by the z 2 peak) then z 2 (0.28):
               // 0.25 x 0.28 < 0.24 and 4 is a multiple of 2, so 4 wins.
               {"runner-up of charge 4 takes over",
                {{1000, 100}, {1000 + kSpacing / 4, 60}, {1000 + kSpacing / 2, 35}},
                {4, 4, 0}},
               // z 3 (0.208) then z 2 (0.28): 3 is no multiple of 2.
               {"runner-up of charge 3 does not",
                {{1000, 100}, {1000 + kSpacing / 3, 39}, {1000 + kSpacing / 2, 35}},
                {2, 0, 2}},
               // z 4 (0.22) then z 2 (0.96): the runner-up is below a quarter.
               {"runner-up too weak",
                {{1000, 100}, {1000 + kSpacing / 4, 55}, {1000 + kSpacing / 2, 120}, {1000 + kSpacing, 60}},
                {2, 0, 2, 0}},
           });
}

TEST(ChargeStateAssigner, ChargeOneIsRefusedOnceTwoHigherChargesWereAccepted) {
  // At x 500: z 3 (similarity 0.21), z 2 (0.23), z 1 (0.96).
  const double a3 = 0.21 * (3 * 500 / 1600.0) * 100;
  const double a2 = 0.23 * (2 * 500 / 1600.0) * 100;
  runCases(ChargeStateAssigner(0.05),
           {
               {"z 1 refused, z 2 stays",
                {{500, 100}, {500 + kSpacing / 3, a3}, {500 + kSpacing / 2, a2}, {500 + kSpacing, 30}},
                {2, 0, 2, 0}},
               {"z 1 accepted after a single higher charge",
                {{500, 100}, {500 + kSpacing / 2, a2}, {500 + kSpacing, 30}},
                {1, 0, 1}},
           });
}

TEST(ChargeStateAssigner, LabelledIsotopeOnlyAcceptsItsCharge) {
  // The second peak is labelled 2 by the first; its charge-1 partner is refused.
  const double x1 = 1000 + kSpacing / 2;
  runCases(ChargeStateAssigner(0.05),
           {
               {"existing charge kept", {{1000, 100}, {x1, 30}, {x1 + kSpacing, 10}}, {2, 2, 0}},
               {"same partner alone pairs", {{x1, 30}, {x1 + kSpacing, 10}}, {1, 1}},
           });
}

TEST(ChargeStateAssigner, ToleranceInPPMAndMaxCharge) {
  const XYPointList pair{{1000, 100}, {1000 + kSpacing / 2 + 0.04, 30}};
  EXPECT_EQ(ChargeStateAssigner(50, true).assign(pair), (std::vector<int32_t>{2, 2}));
  EXPECT_EQ(ChargeStateAssigner(30, true).assign(pair), (std::vector<int32_t>{0, 0}));
  const XYPointList exact{{1000, 100}, {1000 + kSpacing / 2, 30}};
  EXPECT_EQ(ChargeStateAssigner(0.05, false, 1).assign(exact), (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(ChargeStateAssigner(0.05, false, 2).assign(exact), (std::vector<int32_t>{2, 2}));
}

TEST(ChargeStateAssigner, RejectsToleranceThatIsNotPositive) {
  for (double tolerance : {0.0, -0.05, kNaN, -kInf}) {
    SCOPED_TRACE(std::to_string(tolerance));
    try {
      ChargeStateAssigner assigner(tolerance);
      ADD_FAILURE() << "no error";
    } catch (const MessageError& e) {
      EXPECT_STREQ(e.what(), "The mass tolerance must be positive.");
    }
  }
}

TEST(ChargeStateAssigner, DegenerateListsGiveDefinedResults) {
  const ChargeStateAssigner assigner(0.05);
  EXPECT_TRUE(assigner.assign({}).empty());
  EXPECT_EQ(assigner.assign({{1000, 100}}), std::vector<int32_t>{0});
  runCases(assigner,
           {
               // The search stops at the first centroid beyond reach.
               {"unsorted: a far centroid ends the search",
                {{1000, 100}, {2000, 5}, {1000 + kSpacing / 2, 30}},
                {0, 0, 0}},
               {"NaN position is never paired",
                {{1000, 100}, {kNaN, 30}, {1000 + kSpacing / 2, 30}},
                {2, 0, 2}},
               {"NaN position first", {{kNaN, 100}, {1000 + kSpacing / 2, 30}}, {0, 0}},
               {"infinite position", {{1000, 100}, {kInf, 30}}, {0, 0}},
               {"NaN intensity", {{1000, kNaN}, {1000 + kSpacing / 2, 30}}, {0, 0}},
               {"NaN partner intensity", {{1000, 100}, {1000 + kSpacing / 2, kNaN}}, {0, 0}},
               {"infinite intensities", {{1000, kInf}, {1000 + kSpacing / 2, kInf}}, {0, 0}},
               // Spacing 1.00335 / 65538: the quotient does not fit 16 bits and
               // must not wrap into charge 2 (which the wide tolerance below
               // would otherwise accept).
           });
  EXPECT_EQ(ChargeStateAssigner(0.6).assign({{1000, 100}, {1000 + kSpacing / 65538, 30}}),
            (std::vector<int32_t>{0, 0}));
}

TEST(ChargeStateAssigner, NegativeChargeIsWidenedWithItsSign) {
  // A descending pair with negative intensity: spacing -0.4 gives charge -2
  // (1.00335 / -0.4 + 0.5 truncated), within 0.11 of x - 1.00335 / 2.
  const auto charges = ChargeStateAssigner(0.11).assign({{1000, -100}, {999.6, 30}});
  EXPECT_EQ(charges, (std::vector<int32_t>{-2, -2}));
}

TEST(ChargeStateAssigner, RandomListsWithNonFiniteValuesStayInBounds) {
  std::mt19937_64 rng(777);
  std::uniform_real_distribution<double> uni(0.0, 1.0);
  const double specials[] = {kNaN, kInf, -kInf, 0.0};
  for (int round = 0; round < 300; ++round) {
    const std::size_t n = rng() % 40;
    XYPointList centroids(n);
    double x = 400;
    for (auto& p : centroids) {
      x += (uni(rng) < 0.1) ? -uni(rng) : uni(rng) * 0.6;
      p = {x, uni(rng) * 100};
      if (uni(rng) < 0.1) p.y = specials[rng() % 4];
      if (uni(rng) < 0.05) p.x = specials[rng() % 4];
    }
    const auto charges = ChargeStateAssigner(0.01 + uni(rng) * 0.2, (round & 1) != 0,
                                             (round & 1) ? 5000.0 : 5.0)
                             .assign(centroids);
    ASSERT_EQ(charges.size(), n);
  }
}

}  // namespace
}  // namespace curvix

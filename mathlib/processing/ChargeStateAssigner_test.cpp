#include "ChargeStateAssigner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "CurvixError.h"
#include "platform/system/testing/ThrownMessage.h"

namespace curvix {
namespace {

using quorvex::testing::thrownMessage;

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
    const std::string thrown = thrownMessage<MessageError>([&] { ChargeStateAssigner assigner(tolerance); });
    EXPECT_EQ(thrown, "The mass tolerance must be positive.");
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

// The assignment as first written: one literal walk per step, divisions
// where the formulas have them. The assigner must give exactly its results.
std::vector<int32_t> referenceAssign(const XYPointList& c, double massTolerance, bool ppm, double maxCharge) {
  const double spacing1 = 1.00335;
  auto toleranceAt = [&](double m) { return ppm ? massTolerance * m / 1000000.0 : massTolerance; };
  auto chargeOf = [&](double spacing) -> int16_t {
    const double z = std::trunc(spacing1 / spacing + 0.5);
    if (!(z >= -32768.0 && z <= 32767.0)) return 0;
    return static_cast<int16_t>(z);
  };
  auto hasPeakNear = [&](std::size_t start, double target) {
    const double t = toleranceAt(target);
    std::size_t p = start;
    while (p < c.size() && c[p].x < target - t) ++p;
    return p < c.size() && c[p].x <= target + t;
  };
  std::vector<int32_t> charges(c.size(), 0);
  for (std::size_t i = 0; i < c.size(); ++i) {
    const double x = c[i].x, y = c[i].y;
    if (x == 0.0 || y == 0.0) continue;
    const int32_t existing = charges[i];
    double bestSimilarity = -1, runnerUpSimilarity = -1;
    int16_t bestCharge = 0, runnerUpCharge = 0;
    std::size_t bestPartner = c.size(), runnerUpPartner = c.size();
    const double t = toleranceAt(x);
    const double limit = x + spacing1 + t;
    for (std::size_t j = i + 1; j < c.size(); ++j) {
      const double qx = c[j].x, qy = c[j].y;
      if (qx == 0.0 || qy == 0.0) continue;
      if (qx > limit) break;
      if (qx == x) continue;
      const int16_t z = chargeOf(qx - x);
      if (z == 0 || z > maxCharge) continue;
      if (!(std::fabs(qx - (x + spacing1 / z)) <= t)) continue;
      if (existing >= 1 && existing != z) continue;
      const double r = qy / y;
      if (r >= 0.4 && !hasPeakNear(j + 1, x + 2.0 * spacing1 / z)) continue;
      const double e = z * x / 1600.0;
      const double similarity = (r > e) ? e / r : r / e;
      if (!(similarity > 0.2) || !(similarity > bestSimilarity)) continue;
      if (z == 1 && runnerUpCharge != 0) continue;
      runnerUpSimilarity = bestSimilarity;
      runnerUpCharge = bestCharge;
      runnerUpPartner = bestPartner;
      bestSimilarity = similarity;
      bestCharge = z;
      bestPartner = j;
    }
    if (bestSimilarity > 0.0) {
      if (0.25 * bestSimilarity < runnerUpSimilarity && runnerUpCharge % bestCharge == 0) {
        bestCharge = runnerUpCharge;
        bestPartner = runnerUpPartner;
      }
      charges[i] = bestCharge;
      charges[bestPartner] = bestCharge;
    }
  }
  return charges;
}

// Random centroid lists that reach every branch: isotope clusters of
// charges 1 to 9 with spacings at, near and exactly on the rounding bounds
// of the charge quotient, duplicates, zero, negative and non-finite values,
// sorted or with backward steps and swaps.
XYPointList randomCentroids(std::mt19937_64& rng, double tolerance) {
  std::uniform_real_distribution<double> uni(0.0, 1.0);
  auto pick = [&](auto... v) {
    const double values[] = {static_cast<double>(v)...};
    return values[rng() % sizeof...(v)];
  };
  const std::size_t n = rng() % 8 == 0 ? 100 + rng() % 300 : rng() % 40;
  XYPointList list;
  double x = pick(300.0, 1000.0, 1999.0, -500.0, 0.5);
  while (list.size() < n) {
    switch (rng() % 6) {
      case 0:
      case 1: {  // an isotope step of some charge, off by a part of the tolerance
        const double z = 1 + static_cast<double>(rng() % 9);
        x += kSpacing / z + (uni(rng) * 2.0 - 1.0) * tolerance * pick(0.0, 0.5, 1.0, 1.5);
        break;
      }
      case 2: {  // a spacing on or a few ulps from where the charge changes
        const double k = 1 + static_cast<double>(rng() % 10);
        double spacing = kSpacing / (k - 0.5);
        for (int u = static_cast<int>(rng() % 7) - 3; u != 0; u += u < 0 ? 1 : -1) {
          spacing = std::nextafter(spacing, u < 0 ? 0.0 : kInf);
        }
        x += spacing;
        break;
      }
      case 3: x += uni(rng) * pick(0.05, 0.6, 2.0); break;
      case 4: x += rng() % 4 == 0 ? -uni(rng) * pick(0.3, 2.0) : 0.0; break;  // backwards, or a duplicate
      default: x += kSpacing / 2; break;
    }
    double y = uni(rng) < 0.5 ? 100.0 * pick(1.0, 0.3, 0.6, 0.25, 0.05) : uni(rng) * 200.0;
    double px = x;
    if (uni(rng) < 0.06) y = pick(0.0, kNaN, kInf, -kInf, -30.0, 1e-300);
    if (uni(rng) < 0.04) px = pick(0.0, kNaN, kInf, -kInf, -0.0);
    list.push_back({px, y});
  }
  if (n > 2 && rng() % 5 == 0) std::swap(list[rng() % n], list[rng() % n]);
  return list;
}

TEST(ChargeStateAssigner, MatchesTheLiteralAlgorithmOnRandomLists) {
  struct Setting {
    double tolerance;
    bool ppm;
    double maxCharge;
  };
  const Setting settings[] = {
      {0.05, false, 5},   {0.01, false, 5},   {0.2, false, 5},    {0.6, false, 5},  {0.001, false, 5},
      {5.0, false, 5},    {0.05, false, 1},   {0.05, false, 2},   {0.05, false, 3.5}, {0.05, false, 8},
      {0.05, false, 8.9}, {0.05, false, 9},   {0.05, false, 0},   {0.05, false, -1}, {0.05, false, kNaN},
      {0.05, false, 100}, {0.05, false, 40000}, {0.05, false, kInf}, {50, true, 5},   {10, true, 5},
      {1e6, true, 5},     {50, true, 8},      {kInf, false, 5},   {1e-12, false, 5},
  };
  std::mt19937_64 rng(20240611);
  std::size_t charged = 0, compared = 0;
  for (int round = 0; round < 3000; ++round) {
    const Setting& s = settings[static_cast<std::size_t>(round) % std::size(settings)];
    const XYPointList centroids = randomCentroids(rng, s.ppm ? s.tolerance * 1e-3 : std::min(s.tolerance, 1.0));
    const auto want = referenceAssign(centroids, s.tolerance, s.ppm, s.maxCharge);
    const auto got = ChargeStateAssigner(s.tolerance, s.ppm, s.maxCharge).assign(centroids);
    ASSERT_EQ(got, want) << "round " << round << ", tolerance " << s.tolerance << (s.ppm ? " ppm" : "")
                         << ", max charge " << s.maxCharge << ", " << centroids.size() << " centroids";
    for (int32_t z : got) charged += z != 0;
    compared += got.size();
  }
  // The lists must exercise assignments, not only refusals.
  EXPECT_GT(charged, compared / 10);
}

TEST(ChargeStateAssigner, MatchesTheLiteralAlgorithmOnTheChargeBounds) {
  // Pairs whose spacing sits on, or a few ulps either side of, the largest
  // spacing of each charge, with a tolerance wide enough for the tolerance
  // test to pass: the charge alone decides. At x = 2^-8 the sum x + spacing
  // and the difference back are exact, so the assigner sees these very
  // spacings.
  const double x = 0.00390625;
  for (int k = 1; k <= 10; ++k) {
    double spacing = kSpacing / (k - 0.5);
    for (int u = 0; u < 4; ++u) spacing = std::nextafter(spacing, 0.0);
    for (int u = 0; u < 9; ++u, spacing = std::nextafter(spacing, kInf)) {
      ASSERT_EQ((x + spacing) - x, spacing);
      // Alone, and followed by centroids out of reach that fill a group of
      // four, as the vectorised search takes them.
      const XYPointList alone{{x, 100}, {x + spacing, 100 * k * x / 1600.0}};
      XYPointList padded = alone;
      padded.insert(padded.end(), {{10, 5}, {11, 5}, {12, 5}, {13, 5}});
      for (const XYPointList* list : {&alone, static_cast<const XYPointList*>(&padded)}) {
        for (double maxCharge : {5.0, 8.0, 10.0}) {
          SCOPED_TRACE("k " + std::to_string(k) + ", ulp " + std::to_string(u - 4) + ", max charge " +
                       std::to_string(maxCharge) + ", " + std::to_string(list->size()) + " centroids");
          EXPECT_EQ(ChargeStateAssigner(1.5, false, maxCharge).assign(*list), referenceAssign(*list, 1.5, false, maxCharge));
        }
      }
    }
  }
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

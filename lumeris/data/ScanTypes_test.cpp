/*
 * Checks the scan type texts, the data-dependent rules, and the title and number formatting of
 * ScanTypes, along with the count-and-noun texts of counted(). The tests share no state. The
 * sample-level test builds small in-memory files with DataFileBuilder, while the others call the
 * functions with plain values and compare exact results, so a change of a single character in a
 * title fails here.
 */
#include "ScanTypes.h"

#include <gtest/gtest.h>

#include "Counted.h"
#include "MemoryDataFile.h"

namespace lumeris {
namespace {

TEST(ScanTypes, TextsFollowTheCodeTable) {
  struct Case {
    int code;
    const char* text;
    bool msms;
  };
  // The last two rows step just past both ends of the table, 17 above and -1 below, so a lookup
  // that forgets its range check shows up here.
  const Case cases[] = {{0, "Q1 scan", false},        {1, "Q1 MI", false},
                        {2, "Q3 scan", false},        {3, "Q3 MI", false},
                        {4, "MRM", false},            {5, "Precursor", false},
                        {6, "Product", true},         {7, "Neutral Loss", false},
                        {8, "TOF MS", false},         {9, "TOF Product", true},
                        {10, "TOF Precursor", false}, {11, "Enhanced Product", true},
                        {12, "High-Resolution MS", false}, {13, "MS/MS/MS", true},
                        {14, "Time Delay Frag.", true},    {15, "Enhanced MS", false},
                        {16, "Multiply Charged", false},   {17, "UNKNOWN SCAN TYPE", false},
                        {-1, "UNKNOWN SCAN TYPE", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(scanTypeText(c.code), c.text);
    EXPECT_EQ(isMsMsScanType(c.code), c.msms);
  }
}

TEST(ScanTypes, DataDependentProductNeedsFixedMassBelow31) {
  EXPECT_TRUE(isDataDependentProduct(9, 0.0));
  // 30.999 and 31.0 straddle the limit, and the limit itself already counts as a fixed precursor.
  EXPECT_TRUE(isDataDependentProduct(6, 30.999));
  EXPECT_FALSE(isDataDependentProduct(6, 31.0));
  EXPECT_FALSE(isDataDependentProduct(8, 0.0));
}

TEST(ScanTypes, TitlesFollowTheWorkstationForm) {
  EXPECT_EQ(scanTitle(Polarity::Positive, 9, 445.23, 12.345 * 60), "+TOF Product (445.23): 12.345 min");
  EXPECT_EQ(scanTitle(Polarity::Positive, 8, 0.0, 12.345 * 60), "+TOF MS: 12.345 min");
  EXPECT_EQ(scanTitle(Polarity::Negative, 6, 400.0, 0.0), "-Product (400): 0.000 min");
  // 445.33999999999997 becomes 445.34 at 15 significant digits, and 61 s / 60 = 1.01666... rounds
  // to 1.017.
  EXPECT_EQ(scanTitle(Polarity::Positive, 9, 445.33999999999997, 61.0), "+TOF Product (445.34): 1.017 min");
  EXPECT_EQ(summedScanTitle(Polarity::Positive, 8, 0.0, 60.0, 120.0), "+TOF MS: 1.000 to 2.000 min");
  // 60.01 s is 1.00017 min, which prints as 1.000 like the start, so the range collapses to a
  // single time.
  EXPECT_EQ(summedScanTitle(Polarity::Positive, 8, 0.0, 60.0, 60.01), "+TOF MS: 1.000 min");
}

TEST(ScanTypes, TitlePrecursorFallsBackToFixedPrecursorOnly) {
  EXPECT_EQ(titlePrecursor(Experiment{9, 0.0}, 445.2), 445.2);
  EXPECT_EQ(titlePrecursor(Experiment{6, 500.5}, 0.0), 500.5);
  EXPECT_EQ(titlePrecursor(Experiment{6, 20.0}, 0.0), 0.0);  // data-dependent: no precursor set
  EXPECT_EQ(titlePrecursor(Experiment{8, 500.0}, 0.0), 0.0);
}

TEST(Counted, NamesTheCountWithItsNoun) {
  EXPECT_EQ(counted(1, "sample"), "1 sample");
  EXPECT_EQ(counted(0, "sample"), "0 samples");
  EXPECT_EQ(counted(3, "cycle"), "3 cycles");
  EXPECT_EQ(counted(1, "spectrum", "spectra"), "1 spectrum");
  EXPECT_EQ(counted(-2, "block"), "-2 blocks");
  EXPECT_EQ(counted(2, "spectrum", "spectra"), "2 spectra");
}

TEST(ScanTypes, NumbersIgnoreTheLocaleAndTrimZeros) {
  EXPECT_EQ(numberText(12.5), "12.5");
  EXPECT_EQ(numberText(400.0), "400");
  EXPECT_EQ(numberText(-0.0), "0");
  EXPECT_EQ(numberText(0.1 + 0.2), "0.3");
  EXPECT_EQ(fixedNumber(12.3456, 3), "12.346");
  // The value rounds to zero at 3 decimals, and the minus sign must vanish with it.
  EXPECT_EQ(fixedNumber(-0.0001, 3), "0.000");
}

TEST(ScanTypes, DataDependentSampleNeedsOnePeriodAndADependentProduct) {
  auto dde = DataFileBuilder().sample("a").period().experiment(8).experiment(6, 0.0).build();
  EXPECT_TRUE(isDataDependentSample(*dde, 1));
  auto fixed = DataFileBuilder().sample("a").period().experiment(8).experiment(6, 31.0).build();
  EXPECT_FALSE(isDataDependentSample(*fixed, 1));
  auto twoPeriods = DataFileBuilder().sample("a").period().experiment(8).experiment(9).period().experiment(9).build();
  EXPECT_FALSE(isDataDependentSample(*twoPeriods, 1));
}

}  // namespace
}  // namespace lumeris

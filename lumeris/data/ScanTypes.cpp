/*
 * Builds the text of spectrum titles and decides which experiments count as data-dependent.
 * scanTitle and summedScanTitle share one head, made of sign, scan type and precursor, and differ
 * in the time part; titlePrecursor picks the m/z to pass in. Numbers go through toChars, so titles
 * do not vary with the locale.
 */
#include "ScanTypes.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace lumeris {

namespace {

// The scan type number is the index, so the order matters: 6 reads Product and 8 reads TOF MS.
constexpr std::array<std::string_view, 17> kScanTypeTexts = {
    "Q1 scan",   "Q1 MI",       "Q3 scan",       "Q3 MI",           "MRM",
    "Precursor", "Product",     "Neutral Loss",  "TOF MS",          "TOF Product",
    "TOF Precursor", "Enhanced Product", "High-Resolution MS", "MS/MS/MS", "Time Delay Frag.",
    "Enhanced MS", "Multiply Charged"};

std::string toChars(double value, std::chars_format format, int precision) {
  if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
  // Fixed notation of a very large value, such as 1e100, does not fit the 64 characters and gives
  // a question mark.
  if (result.ec != std::errc()) return "?";
  return std::string(buffer, result.ptr);
}

std::string timeRangeTail(double startSeconds, double endSeconds) {
  std::string start = fixedNumber(startSeconds / 60.0, 3);
  std::string end = fixedNumber(endSeconds / 60.0, 3);
  // Compares the texts, not the numbers: 60 s and 60.01 s both read 1.000, so one time is shown.
  if (start == end) return start + " min";
  return start + " to " + end + " min";
}

std::string titleHead(Polarity polarity, int scanType, double precursorMz) {
  std::string title = polarity == Polarity::Negative ? "-" : "+";
  title += scanTypeText(scanType);
  // A precursor of 0 means there is none to show and leaves the brackets out.
  if (precursorMz > 0.0) title += " (" + numberText(precursorMz) + ")";
  title += ": ";
  return title;
}

}  // namespace

std::string_view scanTypeText(int scanType) {
  if (scanType < 0 || scanType >= static_cast<int>(kScanTypeTexts.size())) return "UNKNOWN SCAN TYPE";
  return kScanTypeTexts[static_cast<std::size_t>(scanType)];
}

bool isMsMsScanType(int scanType) {
  using namespace scan_type;
  return scanType == kProduct || scanType == kTofProduct || scanType == kEnhancedProduct ||
         scanType == kMsMsMs || scanType == kTimeDelayFrag;
}

bool isDataDependentProduct(int scanType, double fixedMass) {
  return isMsMsScanType(scanType) && fixedMass < kDataDependentFixedMassLimit;
}

bool isDataDependentSample(const DataFile& file, int sample) {
  // A sample with several periods, or none, does not count as data-dependent, whatever its
  // experiments are.
  if (file.periodCount(sample) != 1) return false;
  const int experiments = file.experimentCount(sample, 0);
  for (int e = 0; e < experiments; ++e) {
    const Experiment x = file.experiment(sample, 0, e);
    if (isDataDependentProduct(x.scanType, x.fixedMass)) return true;
  }
  return false;
}

std::string numberText(double value) {
  if (value == 0.0) return "0";  // also turns -0 into "0"
  // 15 significant digits hide the binary rounding, and this format drops trailing zeros: 445.34
  // stays 445.34 and 500.0 becomes 500.
  return toChars(value, std::chars_format::general, 15);
}

std::string fixedNumber(double value, int decimals) {
  std::string text = toChars(value, std::chars_format::fixed, decimals);
  // A value that rounds to zero from below would read "-0.000".
  if (text.size() > 1 && text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  return text;
}

std::string scanTitle(Polarity polarity, int scanType, double precursorMz, double timeSeconds) {
  return titleHead(polarity, scanType, precursorMz) + fixedNumber(timeSeconds / 60.0, 3) + " min";
}

std::string summedScanTitle(Polarity polarity, int scanType, double precursorMz, double startSeconds,
                            double endSeconds) {
  return titleHead(polarity, scanType, precursorMz) + timeRangeTail(startSeconds, endSeconds);
}

double titlePrecursor(const Experiment& experiment, double scanPrecursorMz) {
  if (scanPrecursorMz > 0.0) return scanPrecursorMz;
  // The same limit as in isDataDependentProduct, from the other side: an experiment that counts as
  // data-dependent never lends its fixed mass to a title.
  if (isMsMsScanType(experiment.scanType) && experiment.fixedMass >= kDataDependentFixedMassLimit) {
    return experiment.fixedMass;
  }
  return 0.0;
}

}  // namespace lumeris

#pragma once
// Scan type codes of the workstation's experiments, their texts, and the titles the workstation
// gives its scans.

#include <string>
#include <string_view>

#include "DataFile.h"

namespace lumeris {

namespace scan_type {
inline constexpr int kQ1Scan = 0;
inline constexpr int kQ1MI = 1;
inline constexpr int kQ3Scan = 2;
inline constexpr int kQ3MI = 3;
inline constexpr int kMRM = 4;
inline constexpr int kPrecursor = 5;
inline constexpr int kProduct = 6;
inline constexpr int kNeutralLoss = 7;
inline constexpr int kTofMs = 8;
inline constexpr int kTofProduct = 9;
inline constexpr int kTofPrecursor = 10;
inline constexpr int kEnhancedProduct = 11;
inline constexpr int kHighResolutionMs = 12;
inline constexpr int kMsMsMs = 13;
inline constexpr int kTimeDelayFrag = 14;
inline constexpr int kEnhancedMs = 15;
inline constexpr int kMultiplyCharged = 16;
}  // namespace scan_type

// A product scan whose fixed mass lies below this has its precursor chosen during acquisition.
inline constexpr double kDataDependentFixedMassLimit = 31.0;

// "TOF MS" for 8 and so on; "UNKNOWN SCAN TYPE" for codes outside 0..16.
std::string_view scanTypeText(int scanType);

// Codes 6, 9, 11, 13 and 14.
bool isMsMsScanType(int scanType);

// An MS/MS scan type with a fixed mass below 31.
bool isDataDependentProduct(int scanType, double fixedMass);

// A sample with exactly one period in which some experiment is a data-dependent product.
bool isDataDependentSample(const DataFile& file, int sample);

// The workstation's scan title: polarity sign, scan type text, " (" precursor ")" when there is a
// precursor (precursorMz > 0, written with up to 15 significant digits), ": ", the time in minutes
// with 3 decimals and " min". "+TOF Product (445.23): 12.345 min", "+TOF MS: 12.345 min".
std::string scanTitle(Polarity polarity, int scanType, double precursorMz, double timeSeconds);

// The same for a sum of scans from startSeconds to endSeconds: "... : 12.345 to 13.456 min"
// (the single-time form when both times round to the same text).
std::string summedScanTitle(Polarity polarity, int scanType, double precursorMz, double startSeconds,
                            double endSeconds);

// The precursor a title should show for a scan: its own precursor m/z when it has one, else the
// fixed mass of an MS/MS experiment whose fixed mass is 31 or more (a fixed-precursor product
// scan), else 0.
double titlePrecursor(const Experiment& experiment, double scanPrecursorMz);

// Number text with "." as decimal point whatever the locale: up to 15 significant digits, no
// trailing zeros ("12.5", "400", "1e-05"). Not the macro's generalNumber, which writes "1E-05"
// as the query text and the dialogs must.
std::string numberText(double value);
// Fixed number of decimals, "." as decimal point.
std::string fixedNumber(double value, int decimals);

}  // namespace lumeris

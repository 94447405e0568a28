#pragma once
// The controlled-vocabulary terms the mzML reader looks for, by accession.
#include <string_view>

namespace lumeris::mzml {

inline constexpr std::string_view kMsLevel = "MS:1000511";
inline constexpr std::string_view kMs1Spectrum = "MS:1000579";
inline constexpr std::string_view kMsnSpectrum = "MS:1000580";
inline constexpr std::string_view kCentroid = "MS:1000127";
inline constexpr std::string_view kProfile = "MS:1000128";
inline constexpr std::string_view kPositive = "MS:1000130";
inline constexpr std::string_view kNegative = "MS:1000129";
inline constexpr std::string_view kTic = "MS:1000285";
inline constexpr std::string_view kScanStartTime = "MS:1000016";
inline constexpr std::string_view kIsolationTarget = "MS:1000827";
inline constexpr std::string_view kSelectedIonMz = "MS:1000744";
inline constexpr std::string_view kChargeState = "MS:1000041";
inline constexpr std::string_view kHour = "UO:0000032";
inline constexpr std::string_view kSecond = "UO:0000010";
inline constexpr std::string_view kMillisecond = "UO:0000028";

inline constexpr std::string_view kMzArray = "MS:1000514";
inline constexpr std::string_view kIntensityArray = "MS:1000515";
inline constexpr std::string_view kFloat32 = "MS:1000521";
inline constexpr std::string_view kFloat64 = "MS:1000523";
inline constexpr std::string_view kInt32 = "MS:1000519";
inline constexpr std::string_view kInt64 = "MS:1000522";
inline constexpr std::string_view kZlib = "MS:1000574";
inline constexpr std::string_view kNoCompression = "MS:1000576";
// MS-Numpress: the plain forms, and the forms followed by zlib (inflated first when decoding).
inline constexpr std::string_view kNumpressLinear = "MS:1002312";
inline constexpr std::string_view kNumpressPic = "MS:1002313";
inline constexpr std::string_view kNumpressSlof = "MS:1002314";
inline constexpr std::string_view kNumpressLinearZlib = "MS:1002746";
inline constexpr std::string_view kNumpressPicZlib = "MS:1002747";
inline constexpr std::string_view kNumpressSlofZlib = "MS:1002748";

// Children of "binary data compression type" (MS:1000572) other than zlib and none: numpress in
// all its forms, truncation and their combinations.
bool isOtherCompression(std::string_view accession, std::string_view name);

}  // namespace lumeris::mzml

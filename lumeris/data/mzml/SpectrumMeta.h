#pragma once
// What the index keeps of each spectrum: where it lies and the metadata the model is built from.
#include <cstdint>
#include <limits>

namespace lumeris::mzml {

enum : std::uint8_t { kModeUnknown = 0, kModeCentroid = 1, kModeProfile = 2 };

struct SpectrumMeta {
  std::uint64_t offset = 0;  // the '<' of <spectrum
  std::uint64_t end = 0;     // hint: where the spectrum ends (0 when unknown)
  double time = std::numeric_limits<double>::quiet_NaN();  // seconds
  double tic = std::numeric_limits<double>::quiet_NaN();
  double selectedMz = 0.0;
  double isolationTarget = 0.0;
  std::int64_t defaultArrayLength = -1;
  std::uint32_t idStart = 0;
  std::uint32_t idLength = 0;
  std::int32_t charge = 0;
  std::int8_t msLevel = 0;
  std::uint8_t mode = kModeUnknown;
  bool negative = false;
  bool spectrumTypeMs1 = false;
  bool spectrumTypeMsn = false;
  std::uint8_t implausible = 0;  // kImplausible* bits: values read as missing
};

enum : std::uint8_t { kImplausiblePrecursor = 1, kImplausibleTime = 2, kImplausibleCharge = 4 };

}  // namespace lumeris::mzml

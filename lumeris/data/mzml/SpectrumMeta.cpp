/*
 * Replaces implausible precursor, time and charge values of a SpectrumMeta with their missing
 * values, 0 or NaN, and sets a flag bit for the kind replaced.
 */
#include "mzml/SpectrumMeta.h"

#include <cmath>

#include "PlausibleValues.h"

namespace lumeris::mzml {

void screenImplausibleMetadata(SpectrumMeta& m) {
  const auto screen = [&m](auto& value, auto missing, bool plausible, std::uint8_t flag) {
    if (plausible || value == missing) return;
    value = missing;
    m.implausible |= flag;
  };
  screen(m.selectedMz, 0.0, isPlausiblePrecursorMz(m.selectedMz), kImplausiblePrecursor);
  screen(m.isolationTarget, 0.0, isPlausiblePrecursorMz(m.isolationTarget), kImplausiblePrecursor);
  // NaN never equals itself, so a missing time must count as plausible here or it would be
  // flagged.
  screen(m.time, std::numeric_limits<double>::quiet_NaN(), std::isnan(m.time) || isPlausibleSeconds(m.time),
         kImplausibleTime);
  screen(m.charge, 0, isPlausibleCharge(m.charge), kImplausibleCharge);
}

}  // namespace lumeris::mzml

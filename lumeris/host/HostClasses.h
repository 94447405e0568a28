#pragma once
// Offers the host's creatable classes in this process, under the class
// identifiers and ProgIDs of macro/host/HostInterfaces.h: HostApplication,
// HostFileOpener, HostXYData, HostSpectrum, HostFileSpectrum and
// HostFileChromatogram. Call once at start-up, before any script creates
// them; calling again changes nothing.
namespace lumeris::host {

void registerHostClasses();

}  // namespace lumeris::host

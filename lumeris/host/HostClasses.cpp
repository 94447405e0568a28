/*
 * Makes the factories for the application, file opener, file spectrum and file chromatogram, and
 * registers them and the in-memory classes so that scripts can create them by class identifier or
 * ProgID.
 */
#include "lumeris/host/HostClasses.h"

#include "lumeris/host/FileXYObjects.h"
#include "lumeris/host/MemoryXYData.h"
#include "lumeris/host/Workstation.h"

namespace lumeris::host {

void registerHostClasses() {
  // The factories live for the whole process, like the classes they offer.
  static auto application = com::ClassFactory<ApplicationObject>::create();
  static auto opener = com::ClassFactory<FileOpenerObject>::create();
  static auto fileSpectrum = com::ClassFactory<FileSpectrumObject>::create();
  static auto fileChromatogram = com::ClassFactory<FileChromatogramObject>::create();
  ::host::registerInMemoryClasses();
  // Registration gets bare pointers, which stay valid because the static variables above own the
  // factories. A second call passes the same factories again.
  com::registerProcessClass(::host::kHostApplicationClsid, ::host::kHostApplicationProgId, application.get());
  com::registerProcessClass(::host::kHostFileOpenerClsid, ::host::kHostFileOpenerProgId, opener.get());
  com::registerProcessClass(::host::kHostFileSpectrumClsid, ::host::kHostFileSpectrumProgId, fileSpectrum.get());
  com::registerProcessClass(::host::kHostFileChromatogramClsid, ::host::kHostFileChromatogramProgId,
                            fileChromatogram.get());
}

}  // namespace lumeris::host

/*
 * Registers one class factory under two class identities, so either one creates a MemoryXYData.
 */
#include "lumeris/host/MemoryXYData.h"

#include "platform/automation/Activation.h"

namespace host {

void registerInMemoryClasses() {
  // Static, so the factory is created once and a repeated call registers the same one.
  static auto factory = com::ClassFactory<MemoryXYData>::create();
  com::registerProcessClass(kHostXYDataClsid, kHostXYDataProgId, factory.get());
  com::registerProcessClass(kHostSpectrumClsid, kHostSpectrumProgId, factory.get());
}

}  // namespace host

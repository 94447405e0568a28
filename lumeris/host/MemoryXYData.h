#pragma once
// A plain in-memory spectrum: the host's creatable XY data and spectrum
// classes, and the objects that tests and tools fill by hand.
#include "lumeris/host/XYDataImpl.h"

namespace host {

class MemoryXYData : public XYDataImpl<MemoryXYData, HostSpectrum> {
 public:
  using XYDataImpl::XYDataImpl;
};

// Offers the creatable XY data and spectrum classes in this process.
void registerInMemoryClasses();

}  // namespace host

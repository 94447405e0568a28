#pragma once
// The only code that talks to the host's XY data objects. It copies an
// object into a point list, writes a list back (replacing the whole content
// and recording the operation in the object's title), stores one integer
// per point and switches the object's change notifications.
//
// Position p of a list is host index p + 1. A list read is a private copy,
// so the object read may be written afterwards (in-place operations).
// Points travel one host call each; a write costs n + 4 calls, plus 2 for a
// label.
//
// Every operation obtains HostXYData afresh and releases it before it
// returns, also when it throws. Failures throw com::ComError:
//   - a null argument or an object without HostXYData: E_POINTER, no
//     error object (the caller sees the system text "Invalid pointer");
//   - QueryInterface failing otherwise: that HRESULT;
//   - a failed host call: its HRESULT, with the object's own error object
//     when it answers ISupportErrorInfo for HostXYData. The sequence stops
//     there; a write may leave the object partly written with its
//     notifications off.
#include <cstdint>
#include <string_view>
#include <vector>

#include "macro/host/HostInterfaces.h"
#include "mathlib/processing/XYPoint.h"

namespace curvix {

com::ComPtr<host::HostXYData> attachXYData(com::IUnknown* xyData);

XYPointList readXYData(com::IUnknown* xyData);

// Afterwards the object holds exactly points. Host calls in order:
// EnableDataEvents(0), SetNumberOfPoints(n + 1), SetPoint(1..n),
// SetNumberOfPoints(n), EnableDataEvents(1), and for a non-empty label
// AppendToTitle(", ") and AppendToTitle(label). label is UTF-8.
void writeXYData(com::IUnknown* xyData, const XYPointList& points, std::string_view label = {});

// Value k is stored for host index k + 1. A count other than the object's
// point count throws MessageError "Assertion Failure: incorrect number of
// user values." before anything is written.
void writeUserValues(com::IUnknown* xyData, const std::vector<std::int32_t>& values);

void setXYDataEvents(com::IUnknown* xyData, bool enabled);

}  // namespace curvix

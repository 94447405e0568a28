#pragma once
// autocall: creates an object by ProgID through the registry, as any client
// does (CLSIDFromProgID, CoCreateInstance), and calls one member by name
// through IDispatch.
//
// The member's declared parameter types and directions come from the
// object's ITypeDescription. An object without one is called late-bound:
// numbers go as R8, strings as BSTR, xy: objects as IDispatch, `out` as a
// by-reference VARIANT, the member is always invoked as a method, and the
// result is printed when it is not empty.
#include <ostream>
#include <string>
#include <vector>

#include "platform/automation/Variant.h"

namespace quorvex::autocall {

enum ExitCode : int {
  kSucceeded = 0,
  kCallFailed = 1,      // activation or the call failed (HRESULT lines on stdout), or a result could not be written back
  kBadCommandLine = 2,  // the command line or an input file is wrong; nothing was created or called
};

// One printed result: numbers in shortest round-trip form, Booleans as
// True / False, strings as text (or lower-case hex bytes when `hex`), null
// strings as an empty line, objects as "(object NAME)" or "null", arrays as
// their elements separated by blanks.
std::string formatValue(const com::VARIANT& value, bool hex);

// Registers the host's in-memory classes in this process and runs one
// command line. Results and HRESULT failures go to `out`; usage errors and
// hints about a failure (which argument, the runtime's reason) to `err`.
int runAutocall(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace quorvex::autocall

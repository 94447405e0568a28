#pragma once
// The one guard every method of the library runs its body in. A body fails
// in one of three ways, and each becomes the method's result:
//   - a bare result code (failWith, e.g. E_POINTER for a null out pointer):
//     returned as it is; the thread's error object is not touched;
//   - a curvix::MessageError (one of the library's fixed messages): an error
//     object with the text, the class's ProgID as source and GUID_NULL, and
//     DISP_E_EXCEPTION;
//   - a com::ComError (a host call failed, or an argument is not a usable
//     data object): an error object with its description (its own, else the
//     system text for its HRESULT) and its GUID, the same source, and its
//     HRESULT.
// Anything else never crosses the interface either: std::bad_alloc gives
// E_OUTOFMEMORY, any other exception E_FAIL with its text.
#include <exception>
#include <string>
#include <utility>

#include "platform/automation/Types.h"

namespace curvix {

// A failure that is only a result code.
class ResultCodeError : public std::exception {
 public:
  explicit ResultCodeError(com::HRESULT hr) : m_hr(hr) {}
  com::HRESULT hr() const { return m_hr; }
  const char* what() const noexcept override { return "result code"; }

 private:
  com::HRESULT m_hr;
};

[[noreturn]] void failWith(com::HRESULT hr);

// Out pointers that the caller must supply.
inline void requirePointer(const void* pointer) {
  if (!pointer) failWith(com::E_POINTER);
}

// The versioned ProgID registered for the class (HKEY_CLASSES_ROOT\CLSID\{..}\ProgID);
// "" when it cannot be read.
std::string registeredProgId(const com::CLSID& clsid) noexcept;

// Inside a catch block: turns the exception being handled into the result
// and error object described above.
com::HRESULT translateMethodFailure(const com::CLSID& clsid) noexcept;

// Runs body() for a method of the class clsid; S_OK when it returns.
template <class Body>
com::HRESULT runMethod(const com::CLSID& clsid, Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
    return com::S_OK;
  } catch (...) {
    return translateMethodFailure(clsid);
  }
}

}  // namespace curvix

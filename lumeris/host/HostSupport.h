#pragma once
// What every host object shares: the source of its error objects, the
// failure it throws inside its own code, and the guard that turns any
// exception into an HRESULT plus error object at the interface boundary
// (no exception may leave an interface method).
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "lumeris/data/DataFile.h"
#include "platform/automation/ErrorInfo.h"

namespace lumeris::host {

// Source of the host's error objects (the in-memory XY data uses it too).
inline constexpr const char* kErrorSource = "Lumeris";

// The data files the host objects share; a file stays open while any
// object or the file cache holds it.
using DataFilePtr = std::shared_ptr<const DataFile>;

// A failure with the HRESULT the caller should see and the description of
// the error object that goes with it.
class HostFailure : public std::runtime_error {
 public:
  HostFailure(com::HRESULT hr, const std::string& description) : std::runtime_error(description), m_hr(hr) {}
  com::HRESULT hr() const { return m_hr; }

 private:
  com::HRESULT m_hr;
};

// Index errors: DISP_E_BADINDEX, as the point store reports its own.
[[noreturn]] inline void failBadIndex(const std::string& description) {
  throw HostFailure(com::DISP_E_BADINDEX, description);
}
[[noreturn]] inline void failInvalidArgument(const std::string& description) {
  throw HostFailure(com::E_INVALIDARG, description);
}

// Runs body (returning nothing) and maps what it throws: HostFailure keeps
// its HRESULT, a data file error (unreadable, undecodable) gives E_FAIL,
// memory exhaustion E_OUTOFMEMORY; each installs an error object with the
// exception's text.
template <class Body>
com::HRESULT guarded(Body&& body) noexcept {
  try {
    body();
    return com::S_OK;
  } catch (const HostFailure& e) {
    com::setThreadError(e.what(), kErrorSource);
    return e.hr();
  } catch (const std::bad_alloc&) {
    com::setThreadError("Out of memory.", kErrorSource);
    return com::E_OUTOFMEMORY;
  } catch (const std::exception& e) {
    com::setThreadError(e.what(), kErrorSource);
    return com::E_FAIL;
  } catch (...) {
    com::setThreadError("Unexpected failure in the host.", kErrorSource);
    return com::E_UNEXPECTED;
  }
}

// Index checks of the host's calls, with the file's name and the valid
// range in the message. Samples count from 1; periods, experiments and
// cycles from 0.
void checkSample(const DataFile& file, int sample);
void checkPeriod(const DataFile& file, int sample, int period);
void checkExperiment(const DataFile& file, int sample, int period, int experiment);
void checkCycle(const DataFile& file, int sample, int period, int cycle);

// Hands out a new reference to an object through one of its interfaces.
template <class I, class T>
com::HRESULT handOut(const com::ComPtr<T>& object, I** out) {
  if (!out) return com::E_POINTER;
  *out = object.get();
  if (*out) (*out)->AddRef();
  return com::S_OK;
}

}  // namespace lumeris::host

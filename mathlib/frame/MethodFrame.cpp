#include "mathlib/frame/MethodFrame.h"

#include <new>

#include "mathlib/processing/CurvixError.h"
#include "platform/automation/ErrorInfo.h"
#include "platform/registry/Registry.h"

namespace curvix {

void failWith(com::HRESULT hr) { throw ResultCodeError(hr); }

std::string registeredProgId(const com::CLSID& clsid) noexcept {
  try {
    auto progId = quorvex::registry::queryString(quorvex::registry::Hive::ClassesRoot,
                                                 "CLSID\\" + clsid.toString() + "\\ProgID", "");
    return progId ? *progId : std::string();
  } catch (...) {
    return {};
  }
}

namespace {

void installError(const com::CLSID& clsid, const std::string& description, const com::GUID& guid) {
  com::setThreadError(description, registeredProgId(clsid), guid);
}

// A result that claims success must not come out of a failure.
com::HRESULT failureOf(com::HRESULT hr) { return com::FAILED(hr) ? hr : com::E_FAIL; }

}  // namespace

com::HRESULT translateMethodFailure(const com::CLSID& clsid) noexcept {
  com::HRESULT hr = com::E_FAIL;
  // Failing to make the error object (out of memory) leaves the thread
  // without one; the result code still tells what happened.
  try {
    try {
      throw;
    } catch (const ResultCodeError& e) {
      return failureOf(e.hr());
    } catch (const MessageError& e) {
      hr = com::DISP_E_EXCEPTION;
      installError(clsid, e.what(), com::GUID_NULL);
    } catch (const com::ComError& e) {
      hr = failureOf(e.hr());
      installError(clsid, e.description(), e.guid());
    } catch (const std::bad_alloc&) {
      hr = com::E_OUTOFMEMORY;
      installError(clsid, com::messageForHResult(hr), com::GUID_NULL);
    } catch (const std::exception& e) {
      hr = com::E_FAIL;
      installError(clsid, e.what(), com::GUID_NULL);
    } catch (...) {
      hr = com::E_FAIL;
      installError(clsid, com::messageForHResult(hr), com::GUID_NULL);
    }
  } catch (...) {
  }
  return hr;
}

}  // namespace curvix

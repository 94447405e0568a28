#include "macro/settings/AutomationFrame.h"

#include <new>

namespace macro {

com::HRESULT translateMacroException(std::string_view progId, const com::IID& interfaceId) {
  try {
    throw;
  } catch (const MacroError& e) {
    com::setThreadError(e.description(), progId, interfaceId);
    return hresultOfError(e.number());
  } catch (const com::ComError& e) {
    // Host and library errors travel on as they came: their code and their own error object.
    com::SetErrorInfo(0, e.errorInfo());
    return e.hr();
  } catch (const std::bad_alloc&) {
    com::setThreadError("Out of memory", progId, interfaceId);
    return com::E_OUTOFMEMORY;
  } catch (const std::exception& e) {
    com::setThreadError(e.what(), progId, interfaceId);
    return com::E_FAIL;
  } catch (...) {
    com::setThreadError("Unexpected failure", progId, interfaceId);
    return com::E_UNEXPECTED;
  }
}

}  // namespace macro

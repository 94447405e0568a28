#pragma once
// The frame every interface method of the macro's automation classes runs in. No exception may
// leave an interface method, so the frame turns each into an HRESULT and an error object:
// - MacroError n: HRESULT 0x800A0000 + n, error object with its description and the class's
//   ProgID as source;
// - com::ComError (a host or library failure): its own HRESULT and error object, unchanged;
// - anything else: E_OUTOFMEMORY or E_FAIL with the exception's text, the ProgID as source.
#include <string_view>

#include "macro/settings/MacroError.h"
#include "platform/automation/ErrorInfo.h"

namespace macro {

// HRESULT 0x800A0000 + number.
constexpr com::HRESULT hresultOfError(std::int32_t number) {
  return com::hresultOf(0x800A0000u + static_cast<std::uint32_t>(number & 0xFFFF));
}

// Inside a catch block: records the exception being handled as the thread's error object and
// returns its HRESULT.
com::HRESULT translateMacroException(std::string_view progId, const com::IID& interfaceId);

template <class Body>
com::HRESULT macroFrame(std::string_view progId, const com::IID& interfaceId, Body&& body) {
  try {
    body();
    return com::S_OK;
  } catch (...) {
    return translateMacroException(progId, interfaceId);
  }
}

// Every result pointer of an interface method must be given.
template <class... P>
void requirePointers(P*... pointers) {
  if ((... || !pointers)) throw com::ComError(com::E_POINTER);
}

}  // namespace macro

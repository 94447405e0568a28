/*
 * Exposes the string helper to automation clients. Each method runs its body inside frame(), which
 * checks the pointers, converts between automation strings and UTF-8, and forwards to the one
 * m_helper.
 */
#include "macro/core/QuorvexStringHelperObject.h"

#include "macro/settings/AutomationFrame.h"
#include "macro/settings/MacroModule.h"

namespace macro {

const com::InterfaceInfo& IQuorvexStringHelper::describe() {
  using namespace com;
  // Built on the first call and then shared by all objects. The order of the entries follows the
  // declaration order of the interface, which a test checks.
  static const InterfaceInfo info =
      InterfaceBuilder<IQuorvexStringHelper>("IQuorvexStringHelper", kIID, "IQuorvexStringHelper Interface")
          .method<&IQuorvexStringHelper::SetFilename>("SetFilename", {InOut})
          .method<&IQuorvexStringHelper::GetFilename>("GetFilename", {RetVal})
          .method<&IQuorvexStringHelper::Append>("Append", {InOut})
          .method<&IQuorvexStringHelper::AppendLine>("AppendLine", {InOut})
          .method<&IQuorvexStringHelper::CloseFile>("CloseFile", {})
          .method<&IQuorvexStringHelper::GetString>("GetString", {RetVal})
          .build();
  return info;
}

// Uses the same module object whose count DllCanUnloadNow reads.
QuorvexStringHelperObject::QuorvexStringHelperObject() : DispatchObject(&macroModule()) {}

// Gives macroFrame the ProgID and interface of this class, so that a failure inside the body
// reaches the client as an error with the ProgID as its source.
template <class Body>
com::HRESULT QuorvexStringHelperObject::frame(Body&& body) {
  return macroFrame(kQuorvexStringHelperProgId, IQuorvexStringHelper::kIID, std::forward<Body>(body));
}

com::HRESULT QuorvexStringHelperObject::SetFilename(com::BSTR* filename) {
  return frame([&] {
    requirePointers(filename);
    m_helper.SetFilename(com::utf8FromBstr(*filename));
  });
}

com::HRESULT QuorvexStringHelperObject::GetFilename(com::BSTR* result) {
  return frame([&] {
    // Checked before the helper is called, because GetFilename closes the file and may create a
    // new one.
    requirePointers(result);
    *result = com::bstrFromUtf8(m_helper.GetFilename());
  });
}

com::HRESULT QuorvexStringHelperObject::Append(com::BSTR* s) {
  return frame([&] {
    requirePointers(s);
    m_helper.Append(com::utf8FromBstr(*s));
  });
}

com::HRESULT QuorvexStringHelperObject::AppendLine(com::BSTR* s) {
  return frame([&] {
    requirePointers(s);
    m_helper.AppendLine(com::utf8FromBstr(*s));
  });
}

com::HRESULT QuorvexStringHelperObject::CloseFile() {
  return frame([&] { m_helper.CloseFile(); });
}

com::HRESULT QuorvexStringHelperObject::GetString(com::BSTR* result) {
  return frame([&] {
    requirePointers(result);
    *result = com::bstrFromUtf8(m_helper.GetString());
  });
}

}  // namespace macro

/*
 * Carries error details alongside an HRESULT, using one slot per thread that holds the latest
 * error object. A failing callee fills an object through ICreateErrorInfo and installs it; the
 * caller then takes it out through IErrorInfo, on the same thread, and wraps it in a ComError.
 * Taking it empties the slot, so the details can be read from there once. When no description is
 * available, the text is derived from the HRESULT alone.
 */
#include "platform/automation/ErrorInfo.h"

#include <cstdio>

#include "platform/automation/Object.h"

namespace com {

namespace {

// One object implements both the writing and the reading interface, so values set through one are
// what the other returns.
class ErrorObject : public ComObject<ErrorObject, IErrorInfo, ICreateErrorInfo> {
 public:
  HRESULT GetGUID(GUID* guid) override {
    if (!guid) return E_POINTER;
    *guid = m_guid;
    return S_OK;
  }
  HRESULT GetSource(BSTR* s) override { return copyOut(m_source, s); }
  HRESULT GetDescription(BSTR* s) override { return copyOut(m_description, s); }
  HRESULT GetHelpFile(BSTR* s) override { return copyOut(m_helpFile, s); }
  HRESULT GetHelpContext(ULONG* c) override {
    if (!c) return E_POINTER;
    *c = m_helpContext;
    return S_OK;
  }
  HRESULT SetGUID(REFIID guid) override {
    m_guid = guid;
    return S_OK;
  }
  HRESULT SetSource(const OLECHAR* s) override { return copyIn(s, m_source); }
  HRESULT SetDescription(const OLECHAR* s) override { return copyIn(s, m_description); }
  HRESULT SetHelpFile(const OLECHAR* s) override { return copyIn(s, m_helpFile); }
  HRESULT SetHelpContext(ULONG c) override {
    m_helpContext = c;
    return S_OK;
  }

 private:
  // Gives the caller a newly allocated BSTR to free. An empty field comes out as null with S_OK,
  // since a null BSTR means an empty string.
  static HRESULT copyOut(const std::u16string& from, BSTR* to) {
    if (!to) return E_POINTER;
    *to = from.empty() ? nullptr : SysAllocStringLen(from.data(), static_cast<std::uint32_t>(from.size()));
    return S_OK;
  }
  // Null clears the field. Copying stops at the first zero character, as no length is passed.
  static HRESULT copyIn(const OLECHAR* from, std::u16string& to) {
    to = from ? std::u16string(from) : std::u16string();
    return S_OK;
  }
  GUID m_guid{};
  std::u16string m_source, m_description, m_helpFile;
  ULONG m_helpContext = 0;
};

// Holds a reference, which is released when the error is replaced or the thread ends.
thread_local ComPtr<IErrorInfo> t_errorInfo;

// Taking the getter as a parameter lets description and source share this code. No object, a
// failed getter and an empty field all give an empty string.
std::string textOf(IErrorInfo* info, HRESULT (IErrorInfo::*getter)(BSTR*)) {
  if (!info) return {};
  Bstr text;
  if (FAILED((info->*getter)(text.put()))) return {};
  return text.utf8();
}

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** out) {
  if (!out) return E_POINTER;
  auto* e = new ErrorObject();
  *out = static_cast<ICreateErrorInfo*>(e);
  return S_OK;
}

// Installing an error drops the previous one, and null empties the slot.
HRESULT SetErrorInfo(ULONG, IErrorInfo* info) {
  t_errorInfo = info;
  return S_OK;
}

HRESULT GetErrorInfo(ULONG, IErrorInfo** out) {
  // Rejected before the slot is touched, so the pending error survives a bad call.
  if (!out) return E_POINTER;
  *out = t_errorInfo.detach();
  return *out ? S_OK : S_FALSE;
}

std::optional<std::string> systemMessage(HRESULT hr) {
  // HRESULT is signed and failures are negative, so the cast is what lets the values match the
  // unsigned labels.
  switch (static_cast<std::uint32_t>(hr)) {
    case 0x00000000u: return "The operation completed successfully.";
    case 0x80004001u: return "Not implemented";
    case 0x80004002u: return "No such interface supported";
    case 0x80004003u: return "Invalid pointer";
    case 0x80004004u: return "Operation aborted";
    case 0x80004005u: return "Unspecified error";
    case 0x8000FFFFu: return "Catastrophic failure";
    case 0x80070005u: return "Access is denied.";
    case 0x80070002u: return "The system cannot find the file specified.";
    case 0x80070003u: return "The system cannot find the path specified.";
    case 0x8007000Eu: return "Not enough memory resources are available to complete this operation.";
    case 0x80070057u: return "The parameter is incorrect.";
    case 0x8007007Eu: return "The specified module could not be found.";
    case 0x80020001u: return "Unknown interface.";
    case 0x80020003u: return "Member not found.";
    case 0x80020004u: return "Parameter not found.";
    case 0x80020005u: return "Type mismatch.";
    case 0x80020006u: return "Unknown name.";
    case 0x80020008u: return "Bad variable type.";
    case 0x80020009u: return "Exception occurred.";
    case 0x8002000Au: return "Out of present range.";
    case 0x8002000Bu: return "Invalid index.";
    case 0x8002000Eu: return "Invalid number of parameters.";
    case 0x8002000Fu: return "Parameter not optional.";
    case 0x80040110u: return "Class does not support aggregation (or class object is remote)";
    case 0x80040111u: return "ClassFactory cannot supply requested class";
    case 0x80040154u: return "Class not registered";
    case 0x80040150u: return "Could not read key from registry";
    case 0x800401F3u: return "Invalid class string";
    case 0x800401F8u: return "DLL for class not found";
    case 0x800401F9u: return "Error in the DLL";
    case 0x8002801Cu: return "Error accessing the OLE registry.";
    case 0x8003001Du: return "A disk error occurred during a write operation.";
    default: return std::nullopt;
  }
}

std::string messageForHResult(HRESULT hr) {
  if (auto text = systemMessage(hr)) return *text;
  std::uint32_t bits = static_cast<std::uint32_t>(hr);
  char buf[64];
  // Codes here are shown as an offset: 0x80040205 gives #5 and 0x8004FFFF gives #65023. Table
  // entries such as 0x80040154 lie below the range and were answered above. The hexadecimal form
  // is not padded, unlike hresultHex.
  if (bits >= 0x80040200u && bits <= 0x8004FFFFu)
    std::snprintf(buf, sizeof buf, "IDispatch error #%d", static_cast<int>(bits - 0x80040200u));
  else
    std::snprintf(buf, sizeof buf, "Unknown error 0x%0X", bits);
  return buf;
}

// Pads to eight digits, so zero gives 0x00000000; with the terminator that takes 11 of the 16
// characters.
std::string hresultHex(HRESULT hr) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<std::uint32_t>(hr));
  return buf;
}

void setThreadError(std::string_view description, std::string_view source, const GUID& interfaceId) {
  ComPtr<ICreateErrorInfo> create;
  // If no object can be created, an error already on the thread stays in place.
  if (FAILED(CreateErrorInfo(create.put()))) return;
  // The converted string lives only until the end of this statement, which is enough because the
  // setter copies it.
  create->SetDescription(utf16FromUtf8(description).c_str());
  if (!source.empty()) create->SetSource(utf16FromUtf8(source).c_str());
  create->SetGUID(interfaceId);
  // The slot takes its own reference, so the object survives when these local pointers go.
  SetErrorInfo(0, create.as<IErrorInfo>().get());
}

ComError::ComError(HRESULT hr, ComPtr<IErrorInfo> info) : m_hr(hr), m_info(std::move(info)) {
  // Runs after m_hr and m_info are set, because description() reads both. Storing the text lets
  // what() return a stable pointer without allocating.
  m_what = description();
}

// The error object made here belongs to the exception alone; the thread's slot is neither read nor
// changed.
ComError::ComError(HRESULT hr, std::string_view description) : m_hr(hr) {
  ComPtr<ICreateErrorInfo> create;
  if (SUCCEEDED(CreateErrorInfo(create.put()))) {
    create->SetDescription(utf16FromUtf8(description).c_str());
    m_info = create.as<IErrorInfo>();
  }
  // The qualifier is needed because the parameter hides the method. An empty parameter therefore
  // ends up as the system text.
  m_what = this->description();
}

std::string ComError::description() const {
  std::string text = textOf(m_info.get(), &IErrorInfo::GetDescription);
  return text.empty() ? messageForHResult(m_hr) : text;
}

std::string ComError::source() const { return textOf(m_info.get(), &IErrorInfo::GetSource); }

// Without an error object the result is the all-zero GUID.
GUID ComError::guid() const {
  GUID g{};
  if (m_info) m_info->GetGUID(&g);
  return g;
}

// Without an object, whatever is in the thread's slot is taken. With one, the slot is read only if
// the object vouches for the interface; otherwise it stays untouched and the exception falls back
// to the system text.
void throwComError(HRESULT hr, IUnknown* object, const IID& interfaceId) {
  ComPtr<IErrorInfo> info;
  if (object) {
    ComPtr<ISupportErrorInfo> support;
    // The answer is compared with S_OK because S_FALSE, meaning no, would also pass SUCCEEDED.
    if (SUCCEEDED(object->QueryInterface(ISupportErrorInfo::kIID, support.putVoid())) &&
        support->InterfaceSupportsErrorInfo(interfaceId) == S_OK) {
      GetErrorInfo(0, info.put());
    }
  } else {
    GetErrorInfo(0, info.put());
  }
  throw ComError(hr, std::move(info));
}

}  // namespace com

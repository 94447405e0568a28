#pragma once
// Error-information objects and the exception that carries a failed
// HRESULT through product code.
#include <exception>
#include <optional>
#include <string>

#include "platform/automation/Bstr.h"
#include "platform/automation/Unknown.h"

namespace com {

struct IErrorInfo : IUnknown {
  using Base = IUnknown;
  static constexpr IID kIID = guidOf("{1CF2B120-547D-101B-8E65-08002B2BD119}");
  virtual HRESULT GetGUID(GUID* guid) = 0;
  virtual HRESULT GetSource(BSTR* source) = 0;
  virtual HRESULT GetDescription(BSTR* description) = 0;
  virtual HRESULT GetHelpFile(BSTR* helpFile) = 0;
  virtual HRESULT GetHelpContext(ULONG* helpContext) = 0;
};

struct ICreateErrorInfo : IUnknown {
  using Base = IUnknown;
  static constexpr IID kIID = guidOf("{22F03340-547D-101B-8E65-08002B2BD119}");
  virtual HRESULT SetGUID(REFIID guid) = 0;
  virtual HRESULT SetSource(const OLECHAR* source) = 0;
  virtual HRESULT SetDescription(const OLECHAR* description) = 0;
  virtual HRESULT SetHelpFile(const OLECHAR* helpFile) = 0;
  virtual HRESULT SetHelpContext(ULONG helpContext) = 0;
};

struct ISupportErrorInfo : IUnknown {
  using Base = IUnknown;
  static constexpr IID kIID = guidOf("{DF0B3D60-548F-101B-8E65-08002B2BD119}");
  virtual HRESULT InterfaceSupportsErrorInfo(REFIID iid) = 0;
};

HRESULT CreateErrorInfo(ICreateErrorInfo** out);
// The error object is per thread. GetErrorInfo hands it over and clears it
// (S_FALSE and null when there is none).
HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info);
HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** out);

// The system's text for an HRESULT, without a final line break; nullopt
// when the system has none.
std::optional<std::string> systemMessage(HRESULT hr);
// systemMessage, or "IDispatch error #n" for 0x80040200..0x8004FFFF, or
// "Unknown error 0x..." otherwise.
std::string messageForHResult(HRESULT hr);
std::string hresultHex(HRESULT hr);  // "0x80020009"

// Creates an error object with these fields and installs it on the thread.
void setThreadError(std::string_view description, std::string_view source, const GUID& interfaceId = GUID_NULL);

// A failed call: its HRESULT and, when the callee offered one, its error object.
class ComError : public std::exception {
 public:
  explicit ComError(HRESULT hr, ComPtr<IErrorInfo> info = {});
  // Convenience: an error with a description of our own (no source).
  ComError(HRESULT hr, std::string_view description);

  HRESULT hr() const { return m_hr; }
  IErrorInfo* errorInfo() const { return m_info.get(); }
  // The error object's description when it has a non-empty one, else the
  // system's text for the HRESULT.
  std::string description() const;
  std::string source() const;
  GUID guid() const;
  const char* what() const noexcept override { return m_what.c_str(); }

 private:
  HRESULT m_hr;
  ComPtr<IErrorInfo> m_info;
  std::string m_what;
};

// Throws the ComError for a failed HRESULT. When the object answers
// ISupportErrorInfo for the interface, the thread's error object travels
// with the exception.
[[noreturn]] void throwComError(HRESULT hr, IUnknown* object, const IID& interfaceId);

// Throws for a failed HRESULT. Inline, so that a call per point costs one
// test when it succeeds.
inline void check(HRESULT hr, IUnknown* object = nullptr, const IID& interfaceId = GUID_NULL) {
  if (FAILED(hr)) throwComError(hr, object, interfaceId);
}

// The same for a call on an interface of the object: its IID says which
// error information to ask for.
template <class I>
inline void check(HRESULT hr, I* object) {
  if (FAILED(hr)) throwComError(hr, object, iidOf<I>());
}

template <class I>
inline void check(HRESULT hr, const ComPtr<I>& object) {
  if (FAILED(hr)) throwComError(hr, object.get(), iidOf<I>());
}

}  // namespace com

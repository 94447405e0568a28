#pragma once
// Creating objects by class identifier or ProgID. Classes come either from
// modules registered under HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32
// (loaded with dlopen, entered through DllGetClassObject) or from classes
// that the running program offers itself (registered in-process).
#include <string>
#include <string_view>

#include "platform/automation/ErrorInfo.h"
#include "platform/automation/Unknown.h"

namespace com {

struct IClassFactory : IUnknown {
  using Base = IUnknown;
  static constexpr IID kIID = guidOf("{00000001-0000-0000-C000-000000000046}");
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
  virtual HRESULT LockServer(std::int32_t lock) = 0;
};

constexpr std::uint32_t CLSCTX_INPROC_SERVER = 0x1;
constexpr std::uint32_t CLSCTX_ALL = 0x17;

// The four entry points of an in-process server module.
using DllGetClassObjectFn = HRESULT (*)(const CLSID& clsid, const IID& iid, void** object);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();

HRESULT CoGetClassObject(REFCLSID clsid, std::uint32_t context, void* reserved, REFIID iid, void** object);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, std::uint32_t context, REFIID iid, void** object);
// ProgID (or a braced CLSID text) to CLSID; CO_E_CLASSSTRING when unknown. Both lookups fail with
// REGDB_E_READREGDB, and an error object naming the store file and the database's error, when
// the registry store cannot be read; CoGetClassObject gives REGDB_E_CLASSNOTREG only for a class
// that is really not registered.
HRESULT CLSIDFromProgID(std::string_view progId, CLSID* clsid);
HRESULT CLSIDFromString(std::string_view text, CLSID* clsid);
// Unloads every module whose DllCanUnloadNow says S_OK.
void CoFreeUnusedLibraries();

// Classes the running program offers itself (the host's creatable
// objects). They win over registry entries with the same CLSID or ProgID.
void registerProcessClass(const CLSID& clsid, std::string_view progId, IClassFactory* factory);
void revokeProcessClass(const CLSID& clsid);

// Throwing conveniences for product code.
// A failure carries the error object that activation itself set (which
// module, why), never one left on the thread by an earlier call.
template <class I>
ComPtr<I> createInstance(const CLSID& clsid) {
  ComPtr<I> result;
  SetErrorInfo(0, nullptr);
  check(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iidOf<I>(), result.putVoid()));
  if (!result) throw ComError(E_POINTER, "The class factory gave no object.");
  return result;
}
template <class I>
ComPtr<I> createInstance(std::string_view progId) {
  CLSID clsid;
  SetErrorInfo(0, nullptr);
  check(CLSIDFromProgID(progId, &clsid));
  return createInstance<I>(clsid);
}

}  // namespace com

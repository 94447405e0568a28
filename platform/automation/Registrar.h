#pragma once
// Writes and removes the registry keys of an in-process server's classes
// and of its type library, as a module's DllRegisterServer does.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/automation/Types.h"

namespace com {

struct ClassRegistration {
  CLSID clsid;
  std::string progId;                     // versioned, e.g. "Curvix.XYBinary.1"
  std::string versionIndependentProgId;   // e.g. "Curvix.XYBinary"; empty: the class has one ProgID
  std::string description;                // e.g. "XYBinary Class"
  std::string threadingModel = "Apartment";
  std::optional<GUID> typeLib;
};

// Under HKEY_CLASSES_ROOT: both ProgID keys (default = description, CLSID,
// CurVer for the version-independent one) and CLSID\{...} replaced as a
// whole (ProgID, VersionIndependentProgID, Programmable, InprocServer32
// with ThreadingModel, TypeLib). Failures set the thread's error object.
HRESULT registerInprocClass(const ClassRegistration& entry, const std::filesystem::path& modulePath);
// Removes both ProgID keys and CLSID\{...}; the CLSID key itself stays.
HRESULT unregisterInprocClass(const ClassRegistration& entry);

struct TypeLibRegistration {
  GUID libid;
  int majorVersion = 1;
  int minorVersion = 0;
  LCID lcid = 0;
  std::string helpString;
  std::vector<std::pair<std::string, IID>> interfaces;  // dual interfaces it declares
};

// TypeLib\{libid}\major.minor (default = help string, FLAGS, HELPDIR,
// lcid\linux64 = the file holding it) and Interface\{iid} for each
// interface (its name, TypeLib, ProxyStubClsid32).
HRESULT registerTypeLib(const TypeLibRegistration& lib, const std::filesystem::path& file,
                        const std::filesystem::path& helpDir);
HRESULT unregisterTypeLib(const TypeLibRegistration& lib);

}  // namespace com

/*
 * Registers and unregisters in-process classes and type libraries by writing and deleting keys
 * under the classes root. The four public functions run their registry calls inside one wrapper,
 * which turns an exception into an HRESULT plus the thread's error object. Removal rebuilds key
 * paths from the same registration data, so both calls need the same identifiers and version.
 */
#include "platform/automation/Registrar.h"

#include <cstdio>

#include "platform/automation/ErrorInfo.h"
#include "platform/registry/Registry.h"

namespace com {

namespace reg = quorvex::registry;

namespace {

constexpr auto kRoot = reg::Hive::ClassesRoot;
// The standard proxy/stub class of dual interfaces.
constexpr const char* kDispatchProxy = "{00020424-0000-0000-C000-000000000046}";

// Every std::exception gives the same HRESULT whatever its cause, so the error object's text is
// what tells failures apart. The first throw skips the rest of f.
template <class F>
HRESULT guarded(F&& f) {
  try {
    f();
    return S_OK;
  } catch (const std::exception& e) {
    setThreadError(e.what(), "");
    return E_ACCESSDENIED;
  }
}

// Version 1.0 gives TypeLib\{libid}\1.0, with the numbers in decimal.
std::string versionKey(const TypeLibRegistration& lib) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d.%d", lib.majorVersion, lib.minorVersion);
  return "TypeLib\\" + lib.libid.toString() + "\\" + buf;
}

}  // namespace

HRESULT registerInprocClass(const ClassRegistration& e, const std::filesystem::path& modulePath) {
  return guarded([&] {
    const std::string clsid = e.clsid.toString();
    reg::setString(kRoot, e.progId, "", e.description);
    reg::setString(kRoot, e.progId + "\\CLSID", "", clsid);
    // With one ProgID, given as empty or as the same name twice, the CurVer step is skipped;
    // otherwise the key would name itself as its current version.
    const bool versioned = !e.versionIndependentProgId.empty() && e.versionIndependentProgId != e.progId;
    if (versioned) {
      reg::setString(kRoot, e.versionIndependentProgId, "", e.description);
      reg::setString(kRoot, e.versionIndependentProgId + "\\CLSID", "", clsid);
      reg::setString(kRoot, e.versionIndependentProgId + "\\CurVer", "", e.progId);
    }
    const std::string key = "CLSID\\" + clsid;
    // Clears what an earlier registration left, such as a TypeLib subkey this entry no longer has,
    // so it must precede the writes below. The ProgID keys are overwritten in place.
    reg::deleteKeyTree(kRoot, key);
    reg::setString(kRoot, key, "", e.description);
    reg::setString(kRoot, key + "\\ProgID", "", e.progId);
    if (versioned) reg::setString(kRoot, key + "\\VersionIndependentProgID", "", e.versionIndependentProgId);
    reg::createKey(kRoot, key + "\\Programmable");
    reg::setString(kRoot, key + "\\InprocServer32", "", modulePath.string());
    reg::setString(kRoot, key + "\\InprocServer32", "ThreadingModel", e.threadingModel);
    if (e.typeLib) reg::setString(kRoot, key + "\\TypeLib", "", e.typeLib->toString());
  });
}

HRESULT unregisterInprocClass(const ClassRegistration& e) {
  return guarded([&] {
    reg::deleteKeyTree(kRoot, e.progId);
    if (!e.versionIndependentProgId.empty()) reg::deleteKeyTree(kRoot, e.versionIndependentProgId);
    reg::deleteKeyTree(kRoot, "CLSID\\" + e.clsid.toString());
  });
}

HRESULT registerTypeLib(const TypeLibRegistration& lib, const std::filesystem::path& file,
                        const std::filesystem::path& helpDir) {
  return guarded([&] {
    const std::string key = versionKey(lib);
    reg::setString(kRoot, key, "", lib.helpString);
    reg::setString(kRoot, key + "\\FLAGS", "", "0");
    reg::setString(kRoot, key + "\\HELPDIR", "", helpDir.string());
    char lcid[16];
    // The locale key is hexadecimal without prefix or padding: 1033 becomes "409" and 0 stays "0".
    std::snprintf(lcid, sizeof lcid, "%x", lib.lcid);
    reg::setString(kRoot, key + "\\" + lcid + "\\linux64", "", file.string());
    // Interface keys are not split by version, so registering another version of the library
    // overwrites the Version value here.
    for (const auto& [name, iid] : lib.interfaces) {
      const std::string ikey = "Interface\\" + iid.toString();
      reg::setString(kRoot, ikey, "", name);
      reg::setString(kRoot, ikey + "\\ProxyStubClsid32", "", kDispatchProxy);
      reg::setString(kRoot, ikey + "\\TypeLib", "", lib.libid.toString());
      char version[32];
      std::snprintf(version, sizeof version, "%d.%d", lib.majorVersion, lib.minorVersion);
      reg::setString(kRoot, ikey + "\\TypeLib", "Version", version);
    }
  });
}

HRESULT unregisterTypeLib(const TypeLibRegistration& lib) {
  return guarded([&] {
    for (const auto& entry : lib.interfaces) reg::deleteKeyTree(kRoot, "Interface\\" + entry.second.toString());
    reg::deleteKeyTree(kRoot, versionKey(lib));
    // Checked after the version key is gone: if 1.0 is removed while 1.1 remains, the libid key
    // must stay.
    if (reg::subkeyNames(kRoot, "TypeLib\\" + lib.libid.toString()).empty())
      reg::deleteKeyTree(kRoot, "TypeLib\\" + lib.libid.toString());
  });
}

}  // namespace com

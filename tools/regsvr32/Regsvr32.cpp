#include "tools/regsvr32/Regsvr32.h"

#include <dlfcn.h>

#include <cctype>
#include <exception>
#include <filesystem>
#include <system_error>

#include "platform/automation/Activation.h"
#include "platform/automation/ErrorInfo.h"
#include "platform/system/AsciiCase.h"
#include "platform/system/RegularFile.h"

namespace quorvex::regsvr32 {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage = "Usage: regsvr32 [/s] [/u] MODULE";

bool looksLikeOption(const std::string& a) {
  if (a.size() >= 2 && a[0] == '-') return true;
  // "/x" with one letter; anything longer that starts with '/' is a path.
  return a.size() == 2 && a[0] == '/' && std::isalpha(static_cast<unsigned char>(a[1]));
}

// Owns a dlopen handle for the duration of the call.
class ModuleHandle {
 public:
  explicit ModuleHandle(void* handle) : m_handle(handle) {}
  ModuleHandle(const ModuleHandle&) = delete;
  ModuleHandle& operator=(const ModuleHandle&) = delete;
  ~ModuleHandle() {
    if (m_handle) dlclose(m_handle);
  }
  void* get() const { return m_handle; }

 private:
  void* m_handle;
};

std::string quotedPath(const fs::path& p) { return "\"" + p.string() + "\""; }

}  // namespace

Options parseArguments(const std::vector<std::string>& arguments) {
  Options options;
  bool haveModule = false;
  for (const std::string& a : arguments) {
    if (looksLikeOption(a)) {
      const std::string letter = a.size() == 2 ? std::string(1, quorvex::system::asciiLower(a[1])) : "";
      if (letter == "s") {
        options.silent = true;
      } else if (letter == "u") {
        options.unregister = true;
      } else {
        throw UsageError("Unrecognized flag: " + a + "\n" + kUsage);
      }
      continue;
    }
    if (haveModule) throw UsageError("Only one module may be given (also got \"" + a + "\").\n" + kUsage);
    if (a.empty()) throw UsageError(std::string("The module name is empty.\n") + kUsage);
    options.module = a;
    haveModule = true;
  }
  if (!haveModule) throw UsageError(std::string("No module was given.\n") + kUsage);
  return options;
}

const char* entryPointName(const Options& options) {
  return options.unregister ? "DllUnregisterServer" : "DllRegisterServer";
}

int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  bool silent = false;
  for (const std::string& a : arguments)
    if (looksLikeOption(a) && a.size() == 2 && quorvex::system::asciiLower(a[1]) == 's') silent = true;
  auto fail = [&](int code, const std::string& message) {
    if (!silent) err << message << "\n";
    return code;
  };

  Options options;
  try {
    options = parseArguments(arguments);
  } catch (const UsageError& e) {
    return fail(kBadArguments, e.what());
  }

  // The module registers the path it was loaded from, so it must be
  // absolute; a bare file name would also send dlopen to the library path.
  std::error_code ec;
  fs::path module = fs::absolute(options.module, ec);
  if (ec) return fail(kLoadFailed, "The module " + quotedPath(fs::path(options.module)) + " failed to load: " + ec.message() + ".");
  module = module.lexically_normal();

  const auto status = fs::status(module, ec);
  if (!fs::exists(status)) return fail(kLoadFailed, "The module " + quotedPath(module) + " failed to load: the file does not exist.");
  if (fs::is_directory(status)) return fail(kLoadFailed, "The module " + quotedPath(module) + " failed to load: it is a folder.");
  // dlopen would wait for ever on a FIFO and read a device to its end.
  if (!fs::is_regular_file(status))
    return fail(kLoadFailed, "The module " + quotedPath(module) + " failed to load: " + quorvex::system::whyNotARegularFile(module) + ".");

  ModuleHandle handle(dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL));
  if (!handle.get()) {
    const char* why = dlerror();
    return fail(kLoadFailed, "The module " + quotedPath(module) + " failed to load: " + (why ? why : "unknown reason") + ".");
  }

  const char* entry = entryPointName(options);
  auto function = reinterpret_cast<com::DllRegisterServerFn>(dlsym(handle.get(), entry));
  if (!function)
    return fail(kEntryPointMissing,
                "The module " + quotedPath(module) + " was loaded, but the entry point " + entry + " was not found.");

  // A stale error object must not be taken for the module's own.
  com::SetErrorInfo(0, nullptr);
  com::HRESULT hr = com::S_OK;
  std::string thrown;
  try {
    hr = function();
  } catch (const std::exception& e) {
    hr = com::E_UNEXPECTED;
    thrown = e.what();
  } catch (...) {
    hr = com::E_UNEXPECTED;
    thrown = "an unknown exception";
  }
  if (com::FAILED(hr)) {
    std::string description;
    if (!thrown.empty()) {
      description = "the entry point threw " + thrown;
    } else {
      com::ComPtr<com::IErrorInfo> info;
      com::GetErrorInfo(0, info.put());
      description = com::ComError(hr, info).description();
    }
    return fail(kCallFailed, std::string(entry) + " in " + module.string() + " failed; code " + com::hresultHex(hr) +
                                 ": " + description);
  }
  if (!silent) out << entry << " in " << module.string() << " succeeded.\n";
  return kSucceeded;
}

}  // namespace quorvex::regsvr32

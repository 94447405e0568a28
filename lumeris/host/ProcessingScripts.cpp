/*
 * Finds scripts by walking the CLSID entries of the registry and then the scripts folder, and runs
 * one by its ProgID. The registry walk gathers the scripts and, beside them, the module paths that
 * a named class accounts for; the folder pass uses those paths to pick out the files left over.
 * Running needs no listing beforehand, since the ProgID is looked up afresh. Its failures surface
 * as ScriptFailure, with describeAutomationFailure wording the results that have no message of
 * their own here.
 */
#include "lumeris/host/ProcessingScripts.h"

#include <algorithm>
#include <map>
#include <system_error>

#include "platform/automation/Activation.h"
#include "platform/automation/ErrorInfo.h"
#include "platform/automation/Variant.h"
#include "platform/registry/Registry.h"

namespace lumeris::host {

namespace reg = quorvex::registry;

namespace {

constexpr const char* kInstallKey = "Software\\Telvan\\Lumeris\\Install";
constexpr const char* kProcScriptValue = "API Proc Script";
constexpr std::string_view kScriptSuffix = ".ProcessClass";

bool endsWith(std::string_view text, std::string_view suffix) {
  // The size test comes first because the subtraction is unsigned and would wrap for a text
  // shorter than the suffix.
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::filesystem::path normalised(const std::filesystem::path& path) {
  // With an error code a path that cannot be resolved does not throw; it is only tidied lexically,
  // so it can still be compared.
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
  return (ec ? path : canonical).lexically_normal();
}

bool inFolder(const std::filesystem::path& file, const std::filesystem::path& folder) {
  // Compares the direct parent only: for folder /a the file /a/x.so matches and /a/b/x.so does
  // not.
  return normalised(file).parent_path() == normalised(folder);
}

}  // namespace

std::optional<std::filesystem::path> processingScriptsFolder() {
  std::optional<std::string> value = reg::queryString(reg::Hive::LocalMachine, kInstallKey, kProcScriptValue);
  if (!value || value->empty()) return std::nullopt;
  return std::filesystem::path(*value);
}

std::vector<ProcessingScript> findProcessingScripts() {
  const std::optional<std::filesystem::path> folder = processingScriptsFolder();
  std::map<std::string, ProcessingScript> byProgId;
  std::vector<std::filesystem::path> namedModules;
  for (const std::string& clsid : reg::subkeyNames(reg::Hive::ClassesRoot, "CLSID")) {
    const std::string key = "CLSID\\" + clsid;
    const std::optional<std::string> module = reg::queryString(reg::Hive::ClassesRoot, key + "\\InprocServer32", "");
    if (!module || module->empty()) continue;
    std::optional<std::string> progId =
        reg::queryString(reg::Hive::ClassesRoot, key + "\\VersionIndependentProgID", "");
    if (!progId || progId->empty()) progId = reg::queryString(reg::Hive::ClassesRoot, key + "\\ProgID", "");
    // A class without a ProgID is left before its module is recorded, so the folder pass can still
    // list that module as unnamed.
    if (!progId || progId->empty()) continue;
    const bool inScripts = folder && inFolder(*module, *folder);
    // Recorded before byProgId can overwrite an entry: two classes sharing a ProgID leave one
    // script, the later one, yet both modules count as named.
    if (inScripts) namedModules.push_back(normalised(*module));
    if (!inScripts && !endsWith(*progId, kScriptSuffix)) continue;
    byProgId[*progId] = ProcessingScript{*progId, *module, inScripts};
  }
  std::vector<ProcessingScript> scripts;
  for (auto& [name, script] : byProgId) scripts.push_back(std::move(script));

  if (folder) {
    std::vector<std::filesystem::path> unnamed;
    // A folder that cannot be opened sets ec and gives an empty iteration, so the registered
    // scripts are still returned.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(*folder, ec)) {
      if (entry.path().extension() != ".so" || !entry.is_regular_file(ec)) continue;
      const std::filesystem::path file = normalised(entry.path());
      if (std::find(namedModules.begin(), namedModules.end(), file) == namedModules.end()) unnamed.push_back(file);
    }
    std::sort(unnamed.begin(), unnamed.end(),
              [](const auto& a, const auto& b) { return a.filename() < b.filename(); });
    for (const std::filesystem::path& file : unnamed) scripts.push_back(ProcessingScript{"", file, true});
  }
  return scripts;
}

std::string describeAutomationFailure(com::HRESULT hr, const com::EXCEPINFO* excep) {
  if (excep && hr == com::DISP_E_EXCEPTION) {
    std::string text = com::utf8FromBstr(excep->bstrDescription);
    if (!text.empty()) return text;
    if (com::FAILED(excep->scode)) return com::messageForHResult(excep->scode);
  }
  // Also reached when excep holds neither a text nor a failing scode. GetErrorInfo takes the
  // object off the thread, so asking twice about one failure can give a poorer answer the second
  // time.
  com::ComPtr<com::IErrorInfo> info;
  if (com::GetErrorInfo(0, info.put()) == com::S_OK && info) return com::ComError(hr, info).description();
  return com::messageForHResult(hr);
}

void runProcessingScript(const std::string& progId) {
  auto quoted = [](const std::string& text) { return "\"" + text + "\""; };
  com::CLSID clsid;
  if (progId.empty() || com::FAILED(com::CLSIDFromProgID(progId, &clsid)))
    throw ScriptFailure("no processing script is registered under the ProgID " + quoted(progId));
  com::ComPtr<com::IDispatch> script;
  if (com::HRESULT hr = com::CoCreateInstance(clsid, nullptr, com::CLSCTX_INPROC_SERVER, com::IDispatch::kIID,
                                              script.putVoid());
      com::FAILED(hr))
    throw ScriptFailure("cannot create " + progId + ": " + describeAutomationFailure(hr));
  std::vector<com::VARIANT> none;
  com::Variant result;
  com::EXCEPINFO excep;
  const com::HRESULT hr = com::invokeByName(script.get(), "ProcessActive", com::DISPATCH_METHOD, none, &result, &excep);
  // The message is built while excep still holds its strings; only then are excep cleared and the
  // script released, and the throw comes last.
  std::string failure;
  if (hr == com::DISP_E_UNKNOWNNAME)
    failure = progId + " has no ProcessActive method";
  else if (com::FAILED(hr))
    failure = progId + ".ProcessActive failed: " + describeAutomationFailure(hr, &excep);
  com::clearExcepInfo(&excep);
  script.reset();
  if (!failure.empty()) throw ScriptFailure(failure);
}

}  // namespace lumeris::host

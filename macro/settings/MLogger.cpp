/*
 * Decides once whether logging is on and where the log lies, then appends time-stamped lines to
 * that file. The decision sits in one State shared by all functions here. WriteLog starts the log
 * on demand through InitLog, and startLog fills the State from the user setting, the keys and the
 * module path.
 */
#include "macro/settings/MLogger.h"

#include <ctime>
#include <fstream>
#include <system_error>

#include "macro/settings/CommonWin32API.h"
#include "macro/settings/RegistryFuncs.h"
#include "platform/system/System.h"
#include "platform/ui/Toolkit.h"

namespace macro::MLogger {
namespace {

// Until startLog has run, logging is false and path is empty, which is what isLogging and logPath
// then report.
struct State {
  bool initialised = false;
  bool logging = false;
  std::string debug;  // the value read
  std::filesystem::path path;
  std::optional<std::filesystem::path> moduleOverride;
};

State& state() {
  static State s;
  return s;
}

std::filesystem::path ownModulePath() {
  // Any function of this file lies in the module that holds the logger.
  return quorvex::system::modulePathOf(reinterpret_cast<const void*>(&InitLog));
}

std::string timePrefix() {
  // The fallback text has the same 14-character shape as a real prefix, so a line keeps its layout
  // when the time cannot be converted.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) return "00.00.00.00.00";
  char buffer[32];
  if (std::strftime(buffer, sizeof buffer, "%m.%d.%H.%M.%S", &local) == 0) return "00.00.00.00.00";
  return buffer;
}

void startLog(State& s) {
  // Set before the other steps, so the log is not started a second time even when the module path
  // cannot be found.
  s.initialised = true;
  s.debug = RegistryFuncs::ReadUserSetting(kUserSettingsKey, "Debug", "0");
  // The keys are asked for only when the setting is "0"; any other value, even an empty one,
  // already turns logging on.
  s.logging = s.debug != "0" || (CommonWin32API::IsKeyDown(quorvex::ui::kVirtualKeyShift) &&
                                 CommonWin32API::IsKeyDown(quorvex::ui::kVirtualKeyControl));
  try {
    s.path = logPathForModule(s.moduleOverride ? *s.moduleOverride : ownModulePath());
  } catch (const std::exception&) {
    // Without a module path there is nowhere to log.
    s.path.clear();
    s.logging = false;
    return;
  }
  std::error_code ignored;
  // The old log goes even when logging is off, so no log of an earlier run is left to be taken for
  // this one.
  std::filesystem::remove(s.path, ignored);
}

}  // namespace

std::filesystem::path logPathForModule(const std::filesystem::path& modulePath) {
  return modulePath.parent_path() / (modulePath.stem().string() + ".debug");
}

void InitLog(DebugSetting setting) {
  State& s = state();
  if (!s.initialised) startLog(s);
  // Writes the value startLog read, not a fresh one, and does so on every WriteBack call.
  if (setting == DebugSetting::WriteBack) RegistryFuncs::WriteUserSetting(kUserSettingsKey, "Debug", s.debug);
}

void appendLogLine(const std::filesystem::path& file, std::string_view text) {
  try {
    // The file is opened and closed for each line, and binary mode keeps CR LF exactly as written.
    std::ofstream out(file, std::ios::binary | std::ios::app);
    if (!out) return;
    out << timePrefix() << '\t' << text << "\r\n";
  } catch (...) {
    // A lost log line must never disturb the work that logged it.
  }
}

void WriteLog(std::string_view text) {
  State& s = state();
  if (!s.initialised) InitLog();
  if (!s.logging) return;
  appendLogLine(s.path, text);
}

bool isLogging() { return state().logging; }

std::filesystem::path logPath() { return state().path; }

void resetForTesting(std::optional<std::filesystem::path> modulePath) {
  State& s = state();
  s = State{};
  // Must follow the assignment above, which clears the override along with the rest.
  s.moduleOverride = std::move(modulePath);
}

}  // namespace macro::MLogger

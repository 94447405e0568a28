#pragma once
// The macro's debug log. One line per event: "mm.dd." + "HH.MM.SS" (local time), a tab, the text,
// CR LF. Entry lines name class and operation ("MainForm.Form_Load - start"); detail lines begin
// with a tab and read name " = " value.
//
// The log lives beside the module that holds this code (QuorvexMacro.debug beside
// QuorvexMacro.so) and is written only when the user setting "Debug" is not "0", or when Shift
// and Ctrl are both held at the first log call. Each process starts a new log. Writing never
// fails: a log that cannot be written is lost and nothing else happens.
//
// The state (initialised, on, path) is kept for the life of the loaded module, on the
// user-interface thread.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace macro::MLogger {

// Appends one line when logging is on; runs InitLog first when it has not run.
void WriteLog(std::string_view text);

// Whether InitLog stores the "Debug" value it read.
enum class DebugSetting { Read, WriteBack };

// Runs once, at the first WriteLog (or when the macro's entry calls it first): reads "Debug"
// (default "0"), decides whether logging is on, takes the log path and deletes an existing log of
// that name. With WriteBack (the entry the host calls, ProcessActive) it also writes the value
// read back, so that the value exists afterwards where the user of the dialogs looks for it, also
// when the log has started before. Another program that only drives the export (lumeris export)
// reads the user's settings and writes none of them.
void InitLog(DebugSetting setting = DebugSetting::Read);

// Whether InitLog has decided that logging is on, and the log path it chose (empty before).
bool isLogging();
std::filesystem::path logPath();

// The log path for a module file: its folder, its name without extension, ".debug".
std::filesystem::path logPathForModule(const std::filesystem::path& modulePath);

// Appends one log line (the local-time prefix, a tab, the text, CR LF) to the file, creating it
// when missing. Any failure is ignored. WriteLog writes through this; so does the installer's
// log, which has no switch and keeps its old lines.
void appendLogLine(const std::filesystem::path& file, std::string_view text);

// For tests only: forgets the state, so that the next WriteLog runs InitLog again, and makes
// that InitLog take the log path from `modulePath` instead of this module's own file (nullopt:
// this module's file again).
void resetForTesting(std::optional<std::filesystem::path> modulePath = std::nullopt);

}  // namespace macro::MLogger

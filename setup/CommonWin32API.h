#pragma once
// The installer's file and system helpers, over the platform's file services. Paths use "/".
#include <string>

namespace setup::CommonWin32API {

// The file's read-only attribute (no owner write permission); false when it cannot be read.
bool IsReadOnly(const std::string& path);

// Sets or clears only that attribute; false when it cannot be changed.
bool SetReadOnly(const std::string& path, bool readOnly);

// Copies the source over the destination, overwriting it: the copy is written to a new file in
// the destination folder and renamed into place, so an interrupted copy never leaves a
// half-written file where a program loads it. The source's modification time is kept. Fails
// (false, destination unchanged) on a read-only destination, like the desktop call.
bool CopyFileTo(const std::string& source, const std::string& destination);

// The system folder followed by "/" (this machine's stand-in: System32 beside the machine
// registry store).
std::string GetSystemDir();

}  // namespace setup::CommonWin32API

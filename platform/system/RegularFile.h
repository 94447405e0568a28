#pragma once
// Opening a named file for reading when it must be a regular file: a FIFO would block the reader
// for ever, a device such as /dev/zero would be read until memory runs out, and a folder cannot
// be read at all. Such names are refused before anything is opened.

#include <filesystem>
#include <string>

namespace quorvex::system {

// "" when `path` names a regular file (links followed); otherwise why not, for a message after
// the path: "it is a folder", "it is a FIFO (named pipe), not a regular file", "it is a device,
// not a regular file", "it is a socket, not a regular file", or the system's reason ("No such
// file or directory"...).
std::string whyNotARegularFile(const std::filesystem::path& path);

// Opens `path` read-only (O_CLOEXEC) when it names a regular file. Refuses, without opening it,
// anything else (whyNotARegularFile), and checks the opened descriptor once more, so that a FIFO
// or device put in its place between the two checks is refused as well and never blocks the
// opening. Returns the descriptor (the caller closes it), or -1 with `why` set as above.
int openRegularFileForReading(const std::filesystem::path& path, std::string& why);

}  // namespace quorvex::system

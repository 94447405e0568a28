#pragma once
// Writing a file so that it is either its earlier version or the complete new one, never a part:
// the new content goes to a temporary file beside it, which is renamed over it only when complete.
// Used wherever a file the user relies on is rewritten (query files, files the installer copies).
//
//   ReplacementFile file(target);        // refuses a bad target; creates the temporary file
//   write everything to file.path();     // through any writer that opens the path
//   file.commit();                       // flush, then rename over target in one step
//
// Until commit() the target is never touched. Destruction without commit, discard(), and (once
// removeTemporaryFilesOnSignals() has run) SIGINT, SIGTERM, SIGHUP and SIGQUIT remove the
// temporary file and nothing else. The temporary file has no name until commit (UnnamedFile), so
// even SIGKILL, which no handler sees, leaves only the target as it was. Where the folder's file
// system cannot make a file without a name, the temporary file is hidden and named after the
// target (".q.qgf.Ab12Cd.tmp" beside "q.qgf", mode 0600), and a kill leaves that behind.

#include <filesystem>
#include <optional>
#include <string>
#include <stdexcept>
#include <string_view>

namespace quorvex::system {

// A target refused or a replacement that failed; the message names the file and the reason.
class ReplacementFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A new, empty file created exclusively (mode 0600) in the folder, named prefix + unique part +
// ".tmp", removed again on destruction unless released. While it exists it is on the list that
// the signal handlers of removeTemporaryFilesOnSignals() remove.
class TemporaryFile {
 public:
  // Throws std::system_error when the file cannot be created.
  TemporaryFile(const std::filesystem::path& folder, std::string_view prefix);
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile();

  const std::filesystem::path& path() const { return m_path; }
  // Removes the file now (only the file this object created); later calls do nothing.
  void remove();
  // Renames the file to `to` (replacing what is there) and stops owning it. The rename and the
  // end of ownership happen with the cleanup signals held back, so a signal never removes a file
  // that has just been renamed into place. Throws std::system_error when the rename fails (the
  // file is still owned then).
  void renameTo(const std::filesystem::path& to);

 private:
  std::filesystem::path m_path;
  int m_slot = -1;  // entry on the signal handlers' list, -1 when none was free
  bool m_owned = true;
};

// A new file without a name in a folder (O_TMPFILE, mode 0600), written through path(),
// "/proc/self/fd/N", by any writer that opens a path. Nothing of it is left when the process
// ends, however it ends, unless renameTo() gave it a name. Where the folder's file system cannot
// make one, a named TemporaryFile (prefix + unique part + ".tmp") stands in.
class UnnamedFile {
 public:
  // Throws std::system_error when no file can be created in the folder.
  UnnamedFile(const std::filesystem::path& folder, std::string_view prefix);
  UnnamedFile(const UnnamedFile&) = delete;
  UnnamedFile& operator=(const UnnamedFile&) = delete;
  ~UnnamedFile();

  const std::filesystem::path& path() const;
  // True when the file has no name (false for the named stand-in).
  bool unnamed() const { return m_descriptor >= 0; }
  // Gives up the file now; later calls do nothing.
  void remove();
  // Names the file `to` (replacing what is there; `to` must be in the same folder) and stops
  // owning it. The file is first linked under a hidden unique name, then renamed, with the
  // cleanup signals held back. Throws std::system_error when that fails (the file is still
  // owned then).
  void renameTo(const std::filesystem::path& to);

 private:
  std::filesystem::path m_folder;
  std::string m_prefix;
  int m_descriptor = -1;
  std::filesystem::path m_descriptorPath;
  std::optional<TemporaryFile> m_named;
};

class ReplacementFile {
 public:
  // checkTarget(target), then creates the temporary file in the target's folder. A symbolic link
  // at the target is followed: the file it names is the one replaced, and the link stays.
  explicit ReplacementFile(const std::filesystem::path& target);

  // Throws ReplacementFileError, before anything is created, when the target exists but is a
  // folder, is not a regular file, is a dangling link, or may not be written by this user.
  // A target that does not exist yet is fine (its folder must exist for the constructor).
  static void checkTarget(const std::filesystem::path& target);

  // The temporary file the new content is written to (an UnnamedFile's path).
  const std::filesystem::path& path() const { return m_temporary.path(); }
  // The file replaced (links resolved).
  const std::filesystem::path& target() const { return m_target; }

  // Flushes the temporary file to disk, gives it the earlier target's permission bits (or those
  // a newly created file gets under the umask) and renames it over the target. Throws
  // ReplacementFileError when that fails; the target is then as it was and the temporary file
  // gone. Call it after every writer of path() has closed the file.
  void commit();
  // Removes the temporary file; the target stays as it was.
  void discard() { m_temporary.remove(); }

 private:
  std::filesystem::path m_target;
  UnnamedFile m_temporary;
};

// Installs handlers for SIGINT, SIGTERM, SIGHUP and SIGQUIT that remove every TemporaryFile of
// the process still owned, then end the process by the same signal with the default action (so
// the parent sees it killed by that signal). Signals the process ignores stay ignored, and a
// handler someone else installed is left alone. For programs (a command line, an installer),
// not for modules loaded into someone else's process. Safe to call more than once.
void removeTemporaryFilesOnSignals();

// Copies the file's contents, permission bits and modification time over the target, replacing
// it atomically (a new file renamed into place, so a reader or a process that mapped the old file
// never sees a half-copied one). Like the desktop call it stands in for, it fails on a read-only
// target: clear that first with setReadOnly. Returns false, leaving the target as it was, when
// the source cannot be read or is no regular file (a FIFO or a device is refused before it is
// opened), the target is read-only or a folder, or the copy cannot be written. The copy has the
// source's time and mode without group and other write permission.
// The new file is an UnnamedFile until it is renamed, so a failed, interrupted
// or killed copy leaves nothing behind (where the folder's file system cannot make a file without
// a name, a hidden named one stands in, which only a kill leaves).
bool copyFileOverwriting(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace quorvex::system

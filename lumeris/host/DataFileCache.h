#pragma once
// The process's open data files, keyed by absolute path, so that the many
// opens of one run (every HostFileOpener.OpenDataFile, every SetDataFile)
// share one reader and an mzML file is indexed once.
#include <cstddef>
#include <filesystem>

#include "lumeris/host/HostSupport.h"

namespace lumeris::host {

// The file at path (made absolute and normalised), opened once and then
// served from the cache. A cached file is opened anew when its size or
// modification time has changed since it was opened, so a file rewritten in
// place is never served stale. Throws HostFailure (E_INVALIDARG) for an
// empty path and lumeris::DataFileError naming the file when it cannot be
// opened or read; a failed open leaves the cache as it was.
DataFilePtr openCachedDataFile(const std::filesystem::path& path);

// Opening a large file away from the user-interface thread: prepare reads
// the file into a reader of its own, touching no shared state (any thread;
// the reader is not shared until it is adopted, so the thread may go on to
// warm it, for example load its chromatograms); adopt puts it in the cache
// and returns it (user-interface thread). The stamp is the one taken before
// the file was read, as openCachedDataFile takes it.
struct PreparedDataFile {
  std::filesystem::path key;
  DataFilePtr file;
  bool stamped = false;
  std::uintmax_t size = 0;
  std::filesystem::file_time_type modified{};
};
// Throws as openCachedDataFile.
PreparedDataFile prepareDataFile(const std::filesystem::path& path);
DataFilePtr adoptPreparedDataFile(PreparedDataFile prepared);

// The key a path is cached under: absolute and lexically normal.
std::filesystem::path dataFileKey(const std::filesystem::path& path);

// Forgets every cached file (objects still holding one keep it open).
void clearDataFileCache();
// Forgets the file at path, if cached: a batch done with an input lets its reader go.
void forgetCachedDataFile(const std::filesystem::path& path);
std::size_t cachedDataFileCount();

}  // namespace lumeris::host

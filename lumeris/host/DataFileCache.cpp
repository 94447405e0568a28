#include "lumeris/host/DataFileCache.h"

#include <map>
#include <system_error>

namespace lumeris::host {

namespace {

struct Stamp {
  std::uintmax_t size = 0;
  std::filesystem::file_time_type modified{};
  friend bool operator==(const Stamp&, const Stamp&) = default;
};

struct Entry {
  DataFilePtr file;
  Stamp stamp;
};

// The host runs on one user-interface thread; nothing here is locked.
std::map<std::filesystem::path, Entry>& cache() {
  static std::map<std::filesystem::path, Entry> entries;
  return entries;
}

// Size and time of the file, or nothing when it cannot be examined (the
// reader then reports why it cannot be opened).
bool stampOf(const std::filesystem::path& path, Stamp& stamp) {
  std::error_code ec;
  stamp.size = std::filesystem::file_size(path, ec);
  if (ec) return false;
  stamp.modified = std::filesystem::last_write_time(path, ec);
  return !ec;
}

}  // namespace

std::filesystem::path dataFileKey(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return (ec ? path : absolute).lexically_normal();
}

DataFilePtr openCachedDataFile(const std::filesystem::path& path) {
  if (path.empty()) failInvalidArgument("No data file name was given.");
  const std::filesystem::path key = dataFileKey(path);
  Stamp stamp;
  const bool stamped = stampOf(key, stamp);
  auto& entries = cache();
  if (auto it = entries.find(key); it != entries.end() && stamped && it->second.stamp == stamp) return it->second.file;
  return adoptPreparedDataFile(prepareDataFile(key));
}

PreparedDataFile prepareDataFile(const std::filesystem::path& path) {
  if (path.empty()) failInvalidArgument("No data file name was given.");
  PreparedDataFile prepared;
  prepared.key = dataFileKey(path);
  Stamp stamp;
  prepared.stamped = stampOf(prepared.key, stamp);
  prepared.size = stamp.size;
  prepared.modified = stamp.modified;
  prepared.file = openDataFile(prepared.key);
  return prepared;
}

DataFilePtr adoptPreparedDataFile(PreparedDataFile prepared) {
  // The stamp taken before opening: a change while the file was read makes
  // the next open read it again rather than trust what was read.
  auto& entries = cache();
  if (prepared.stamped)
    entries[prepared.key] = Entry{prepared.file, Stamp{prepared.size, prepared.modified}};
  else
    entries.erase(prepared.key);
  return prepared.file;
}

void clearDataFileCache() { cache().clear(); }

void forgetCachedDataFile(const std::filesystem::path& path) { cache().erase(dataFileKey(path)); }

std::size_t cachedDataFileCount() { return cache().size(); }

}  // namespace lumeris::host

/*
 * Answers whether a file exists and cuts names and extensions out of paths; the cutting works on
 * the text alone and never touches the disk.
 */
#include "macro/settings/MFileUtils.h"

#include <filesystem>
#include <system_error>

namespace macro::MFileUtils {

bool FileExists(const std::string& path) {
  if (path.empty()) return false;
  std::error_code error;
  (void)std::filesystem::file_size(path, error);
  return !error;
}

std::string GetFileNamePart(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string GetFileExtension(const std::string& path) {
  // Folders are cut off first, so a dot in a folder name cannot count. "a.tar.gz" gives "gz", and
  // ".profile" gives "profile".
  const std::string name = GetFileNamePart(path);
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

}  // namespace macro::MFileUtils

#pragma once
// Path helpers. Paths use "/" as the folder separator.
#include <string>

namespace macro::MFileUtils {

// True when the path names a file whose length can be read (a regular file, or a link to one);
// False on any error, and for a folder.
bool FileExists(const std::string& path);

// The text after the last "/", or the whole text when there is none ("/data/run12.tuvi" gives
// "run12.tuvi").
std::string GetFileNamePart(const std::string& path);

// The text after the last "." that comes after the last "/", without the dot and in its own
// case; empty when there is none ("/x/old.dir/file" gives "", "/x/Files.install" "install").
std::string GetFileExtension(const std::string& path);

}  // namespace macro::MFileUtils

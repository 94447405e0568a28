/*
 * Picks a reader by a file's first bytes, and by its extension only when those decide nothing. The
 * descriptor opened here serves just to read up to 512 bytes and is closed before a reader gets
 * the path. Failures found here are thrown as DataFileError with the path in front.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "DataFile.h"
#include "MzmlFile.h"
#include "TuviFile.h"
#include "platform/system/AsciiCase.h"
#include "platform/system/RegularFile.h"

namespace lumeris {

namespace {

std::string lowerExtension(const std::filesystem::path& path) {
  return quorvex::system::asciiLower(path.extension().string());
}

}  // namespace

std::unique_ptr<DataFile> openDataFile(const std::filesystem::path& path) {
  std::string why;
  const int fd = quorvex::system::openRegularFileForReading(path, why);
  if (fd < 0) throw DataFileError(path.string() + ": cannot open: " + why);
  char head[512];
  ssize_t n;
  do {
    n = ::read(fd, head, sizeof head);
  } while (n < 0 && errno == EINTR);
  // Saved first because close() may overwrite errno.
  const int readErrno = errno;
  ::close(fd);
  if (n < 0) throw DataFileError(path.string() + ": cannot read: " + std::strerror(readErrno));
  if (n == 0) throw DataFileError(path.string() + ": the file is empty");
  std::size_t i = 0;
  const auto size = static_cast<std::size_t>(n);
  // gzip-compressed: only mzML is read that way (.mzML.gz).
  if (size >= 2 && static_cast<unsigned char>(head[0]) == 0x1f && static_cast<unsigned char>(head[1]) == 0x8b) {
    return MzmlFile::open(path);
  }
  // Where char is signed, 0xEF is stored as a negative number and would never match without the
  // casts.
  if (size >= 3 && static_cast<unsigned char>(head[0]) == 0xEF && static_cast<unsigned char>(head[1]) == 0xBB &&
      static_cast<unsigned char>(head[2]) == 0xBF) {
    i = 3;  // UTF-8 byte order mark
  }
  while (i < size && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n')) ++i;
  // For a BOM, a newline and "{", i is 4 here. An all-blank head leaves i == size, so the
  // extension decides.
  if (i < size && head[i] == '{') return readTuviFile(path);
  if (i < size && head[i] == '<') return MzmlFile::open(path);
  const std::string ext = lowerExtension(path);
  if (ext == ".tuvi" || ext == ".json") return readTuviFile(path);
  if (ext == ".mzml") return MzmlFile::open(path);
  throw DataFileError(path.string() + ": neither a .tuvi document (JSON) nor an mzML file (XML)");
}

}  // namespace lumeris

#pragma once
// Reads the inflated bytes of a gzip file (RFC 1952, one member or several back to back) at any
// offset, without holding the inflated text: reads go forward through one inflate stream, and
// access points recorded on the way (the inflate state at a DEFLATE block boundary: the bit
// position in the compressed file and the 32 KiB of text before it, one every kSpan inflated
// bytes) let a read further back restart near its offset instead of at the start. Memory is
// therefore about 32 KiB for every kSpan (4 MiB) of inflated text, plus fixed buffers (kHistory:
// the last 8 MiB inflated, from which a read a little behind the stream is served).
// Calls from several threads are safe; they take turns on the one inflate stream.
//
// Integrity: each member's CRC-32 and length are checked by zlib whenever the member is inflated
// from its start (the first pass over the file always does); restarts at an access point inside a
// member inflate raw DEFLATE data and cannot check them again. Bytes after the last member that do
// not start another member are ignored, as gzip itself does.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumeris {

class GzipRandomAccess {
 public:
  static constexpr std::uint64_t kSpan = 4u << 20;
  // The text last inflated is kept, so that reads a little behind the stream (the survey scan
  // before its products, neighbouring cycles summed) do not restart from an access point.
  static constexpr std::size_t kHistory = 8u << 20;

  // `fd` stays owned by the caller and must outlive this object; `where` prefixes nothing here,
  // errors are std::runtime_error with the reason only ("the gzip data is damaged ...").
  explicit GzipRandomAccess(int fd);
  ~GzipRandomAccess();
  GzipRandomAccess(const GzipRandomAccess&) = delete;
  GzipRandomAccess& operator=(const GzipRandomAccess&) = delete;

  // True when the file starts with the gzip magic bytes.
  static bool isGzip(int fd);

  // Copies up to `size` inflated bytes from `offset`; fewer only at the end of the text. Throws
  // std::runtime_error for damaged or truncated data.
  std::size_t read(std::uint64_t offset, char* buffer, std::size_t size);

  // The length of the inflated text, once a read has reached its end.
  std::optional<std::uint64_t> size() const;

  // The length of the inflated text, inflating to the end first when no read has reached it (this
  // checks every member's CRC-32 and length, and records the access points of the whole file).
  // Throws like read().
  std::uint64_t length();

  std::size_t accessPoints() const;

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

// Inflates the whole gzip file at `fd` once, checking every member as length() does, into a new
// file in the user's temporary folder that has no name (removed as soon as it is opened, so that
// nothing is left behind however the process ends), and returns its descriptor, which the caller
// closes; its text can then be read at any offset, by any number of threads, as a plain file is.
// Returns -1 when that file cannot be made or written (no room, no temporary folder): the caller
// then reads through GzipRandomAccess. Throws std::runtime_error for damaged or truncated data,
// as read() does.
int inflateToUnnamedFile(int fd);

}  // namespace lumeris

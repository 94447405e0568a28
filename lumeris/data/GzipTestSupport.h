/*
 * Hands deflate the whole input in a single call, with an output buffer sized beforehand, so no
 * loop is needed.
 */
#pragma once
// Tests only: gzip-compresses a text in memory, one member (zlib's gzip wrapper).
#include <zlib.h>

#include <stdexcept>
#include <string>

namespace lumeris::testing {

inline std::string gzipped(const std::string& text, int level = 6) {
  z_stream z{};
  // Window bits 15 plus 16 make zlib write a gzip header and trailer.
  if (deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
  std::string out(deflateBound(&z, static_cast<uLong>(text.size())) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  // Runs before the result is checked, so a failed deflate also releases zlib's state.
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

}  // namespace lumeris::testing

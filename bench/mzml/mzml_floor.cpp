// The physical floor under reading an mzML run: the file read in large chunks, a scan for the
// <binary> tags, the base64 decode and the libdeflate inflate of every array, and nothing else
// (no XML parsing, no index, no points). Prints the arrays, bytes and a checksum of the inflated
// bytes; run it under /usr/bin/time -v for time and peak memory.
//   lumeris_mzml_floor FILE.mzML
#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "Base64.h"

namespace {

constexpr std::string_view kOpen = "<binary>", kClose = "</binary>";

struct Totals {
  std::size_t arrays = 0, inflatedBytes = 0, failed = 0;
  std::uint32_t checksum = 1;
};

// Decodes and inflates one array's base64 text; arrays that are not zlib streams count as failed.
void decodeArray(std::string_view text, libdeflate_decompressor* inflater, std::vector<std::uint8_t>& raw,
                 std::vector<std::uint8_t>& inflated, Totals& totals) {
  ++totals.arrays;
  raw.resize(lumeris::detail::base64DecodeCapacity(text.size()));
  std::size_t rawSize = 0;
  if (!lumeris::detail::decodeBase64Into(text, raw.data(), rawSize).problem.empty()) {
    ++totals.failed;
    return;
  }
  for (;;) {
    std::size_t produced = 0;
    const auto rc = libdeflate_zlib_decompress(inflater, raw.data(), rawSize, inflated.data(), inflated.size(), &produced);
    if (rc == LIBDEFLATE_INSUFFICIENT_SPACE) {
      inflated.resize(inflated.size() * 2);
      continue;
    }
    if (rc != LIBDEFLATE_SUCCESS) {
      ++totals.failed;
      return;
    }
    totals.inflatedBytes += produced;
    totals.checksum = libdeflate_adler32(totals.checksum, inflated.data(), produced);
    return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lumeris_mzml_floor FILE.mzML\n");
    return 2;
  }
  const int fd = ::open(argv[1], O_RDONLY);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
  constexpr std::size_t kChunk = 4 << 20;
  std::vector<char> buffer(kChunk);
  std::vector<std::uint8_t> raw, inflated(1 << 20);
  std::size_t held = 0;  // bytes at the buffer's start carried over from the last read
  Totals totals;
  for (bool end = false; !end;) {
    if (buffer.size() - held < kChunk) buffer.resize(held + kChunk);
    const ssize_t n = ::read(fd, buffer.data() + held, kChunk);
    if (n < 0) {
      std::perror(argv[1]);
      return 1;
    }
    end = n == 0;
    const std::string_view text(buffer.data(), held + static_cast<std::size_t>(n));
    std::size_t pos = 0;
    for (;;) {
      const auto open = text.find(kOpen, pos);
      if (open == std::string_view::npos) {
        pos = text.size() > kOpen.size() ? text.size() - kOpen.size() : 0;
        break;
      }
      const auto close = text.find(kClose, open + kOpen.size());
      if (close == std::string_view::npos) {
        pos = open;  // the array goes on in the next chunk
        break;
      }
      decodeArray(text.substr(open + kOpen.size(), close - open - kOpen.size()), inflater, raw, inflated, totals);
      pos = close + kClose.size();
    }
    held = text.size() - pos;
    std::memmove(buffer.data(), buffer.data() + pos, held);
  }
  ::close(fd);
  libdeflate_free_decompressor(inflater);
  std::printf("arrays %zu, inflated bytes %zu, not decoded %zu, adler32 %08x\n", totals.arrays, totals.inflatedBytes,
              totals.failed, totals.checksum);
  return 0;
}

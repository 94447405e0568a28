#include "Base64.h"

#include <array>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <bit>
#include <cstring>

namespace lumeris::detail {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 0..63 for alphabet characters, kSpace for skipped whitespace, kPad for '=', kBad otherwise.
constexpr std::uint8_t kBad = 0xFF, kSpace = 0xFE, kPad = 0xFD;

constexpr std::array<std::uint8_t, 256> makeTable() {
  std::array<std::uint8_t, 256> t{};
  for (auto& v : t) v = kBad;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  t[' '] = t['\t'] = t['\n'] = t['\r'] = kSpace;
  t['='] = kPad;
  return t;
}

constexpr auto kTable = makeTable();

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define LUMERIS_BASE64_AVX2 1
// Blocks of 32 alphabet characters at a group boundary, 24 bytes each, with the classification
// and packing of W. Mula and D. Lemire ("Faster Base64 Encoding and Decoding Using AVX2
// Instructions", 2018). Stops before the first block holding anything else (whitespace, '=',
// an invalid character), which the scalar code then handles. Each store writes 32 bytes, 8 past
// the block's 24: the caller's capacity covers them while 32 characters remain. Returns the
// characters consumed.
__attribute__((target("avx2"))) std::size_t decodeBlocksAvx2(const unsigned char* p, const unsigned char* end,
                                                             std::uint8_t*& w) {
  const auto* const start = p;
  // Bit sets per low and high nibble whose intersection is empty exactly for A-Z a-z 0-9 + /.
  const __m256i lutLo = _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B,
                                         0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                         0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
  const __m256i lutHi = _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10,
                                         0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10,
                                         0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
  // Offset from character to 6-bit value per high nibble; index 1 is '/' (high nibble 2, minus 1).
  const __m256i lutRoll = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4, -65,
                                           -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i slash = _mm256_set1_epi8('/');
  const __m256i pack = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5, 4, 10, 9,
                                        8, 14, 13, 12, -1, -1, -1, -1);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
  while (end - p >= 32) {
    const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i hi = _mm256_and_si256(_mm256_srli_epi32(in, 4), nibble);
    const __m256i lo = _mm256_and_si256(in, nibble);
    if (!_mm256_testz_si256(_mm256_shuffle_epi8(lutLo, lo), _mm256_shuffle_epi8(lutHi, hi))) break;
    const __m256i roll = _mm256_shuffle_epi8(lutRoll, _mm256_add_epi8(_mm256_cmpeq_epi8(in, slash), hi));
    const __m256i values = _mm256_add_epi8(in, roll);
    // aaaaaa bbbbbb cccccc dddddd -> 24 bits per 32-bit lane, then 3 bytes per lane, big end first.
    const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
    const __m256i quads = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(quads, pack), lanes);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(w), bytes);
    w += 24;
    p += 32;
  }
  return static_cast<std::size_t>(p - start);
}

bool haveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}
#endif

}  // namespace

Base64Result decodeBase64(std::string_view text, std::vector<std::uint8_t>& out) {
  const std::size_t base = out.size();
  out.resize(base + base64DecodeCapacity(text.size()));
  std::size_t written = 0;
  Base64Result result = decodeBase64Into(text, out.data() + base, written);
  out.resize(base + written);
  return result;
}

Base64Result decodeBase64Into(std::string_view text, std::uint8_t* out, std::size_t& written) {
  Base64Result result;
  std::uint8_t* w = out;
  const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* p = begin;
  const auto* end = p + text.size();
  auto finish = [&] { written = static_cast<std::size_t>(w - out); };
  std::uint32_t quad = 0;
  int have = 0;
  while (p < end) {
    // Fastest path: eight alphabet characters in a row at a group boundary give six bytes, stored
    // as one 8-byte word (the capacity leaves room for the two bytes past them).
    if constexpr (std::endian::native == std::endian::little) {
      if (have == 0) {
#ifdef LUMERIS_BASE64_AVX2
        if (end - p >= 32 && haveAvx2()) {
          const std::size_t n = decodeBlocksAvx2(p, end, w);
          p += n;
          result.characters += n;
        }
#endif
        const auto* const start = p;
        while (end - p >= 8) {
          const std::uint64_t a = kTable[p[0]], b = kTable[p[1]], c = kTable[p[2]], d = kTable[p[3]];
          const std::uint64_t e = kTable[p[4]], f = kTable[p[5]], g = kTable[p[6]], h = kTable[p[7]];
          if ((a | b | c | d | e | f | g | h) >= 64) break;
          const std::uint64_t v = (a << 58) | (b << 52) | (c << 46) | (d << 40) | (e << 34) | (f << 28) | (g << 22) |
                                  (h << 16);
          const std::uint64_t bytes = __builtin_bswap64(v);
          std::memcpy(w, &bytes, sizeof bytes);
          w += 6;
          p += 8;
        }
        result.characters += static_cast<std::size_t>(p - start);
        if (p == end) break;
      }
    }
    // Fast path: four alphabet characters in a row at a group boundary.
    if (have == 0 && end - p >= 4) {
      const std::uint8_t a = kTable[p[0]], b = kTable[p[1]], c = kTable[p[2]], d = kTable[p[3]];
      if ((a | b | c | d) < 64) {
        const std::uint32_t v = (std::uint32_t(a) << 18) | (std::uint32_t(b) << 12) | (std::uint32_t(c) << 6) | d;
        w[0] = static_cast<std::uint8_t>(v >> 16);
        w[1] = static_cast<std::uint8_t>(v >> 8);
        w[2] = static_cast<std::uint8_t>(v);
        w += 3;
        result.characters += 4;
        p += 4;
        continue;
      }
    }
    const std::uint8_t v = kTable[*p];
    if (v == kSpace) {
      ++p;
      continue;
    }
    if (v == kPad) break;
    if (v == kBad) {
      result.badAt = static_cast<std::size_t>(p - begin);
      result.problem = "invalid base64 character at position " + std::to_string(*result.badAt);
      finish();
      return result;
    }
    quad = (quad << 6) | v;
    ++result.characters;
    if (++have == 4) {
      w[0] = static_cast<std::uint8_t>(quad >> 16);
      w[1] = static_cast<std::uint8_t>(quad >> 8);
      w[2] = static_cast<std::uint8_t>(quad);
      w += 3;
      quad = 0;
      have = 0;
    }
    ++p;
  }
  // Padding: '=' characters, then only whitespace.
  int pads = 0;
  while (p < end) {
    const std::uint8_t v = kTable[*p];
    if (v == kPad) {
      ++pads;
      ++result.characters;
    } else if (v != kSpace) {
      result.badAt = static_cast<std::size_t>(p - begin);
      result.problem = "base64 text continues after its '=' padding at position " + std::to_string(*result.badAt);
      finish();
      return result;
    }
    ++p;
  }
  if (have == 1 || (have == 0 && pads > 0) || (have > 0 && pads > 0 && have + pads != 4) || pads > 2) {
    result.problem = "base64 text ends in the middle of a group (" + std::to_string(result.characters) +
                     " characters)";
    finish();
    return result;
  }
  if (have == 2) {
    *w++ = static_cast<std::uint8_t>(quad >> 4);
  } else if (have == 3) {
    *w++ = static_cast<std::uint8_t>(quad >> 10);
    *w++ = static_cast<std::uint8_t>(quad >> 2);
  }
  finish();
  return result;
}

std::optional<std::size_t> base64DecodedSize(std::string_view text) {
  std::size_t chars = 0, pads = 0;
  for (unsigned char c : text) {
    const std::uint8_t v = kTable[c];
    if (v < 64) {
      if (pads) return std::nullopt;
      ++chars;
    } else if (v == kPad) {
      ++pads;
    } else if (v != kSpace) {
      return std::nullopt;
    }
  }
  if (chars % 4 == 1 || pads > 2) return std::nullopt;
  return chars / 4 * 3 + (chars % 4 == 0 ? 0 : chars % 4 - 1);
}

std::string encodeBase64(const std::uint8_t* data, std::size_t size) {
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const std::uint32_t v = (std::uint32_t(data[i]) << 16) | (std::uint32_t(data[i + 1]) << 8) | data[i + 2];
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  if (size - i == 1) {
    const std::uint32_t v = std::uint32_t(data[i]) << 16;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out += "==";
  } else if (size - i == 2) {
    const std::uint32_t v = (std::uint32_t(data[i]) << 16) | (std::uint32_t(data[i + 1]) << 8);
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back('=');
  }
  return out;
}

}  // namespace lumeris::detail

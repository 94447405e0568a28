/*
 * Computes a SHA-1 digest over data that arrives in pieces of any size. update passes full 64-byte
 * blocks to block, which mixes them into m_h, and keeps the rest in m_buffer; between calls m_used
 * stays below 64. hexDigest sends its padding through the same update and so changes the state.
 */
#include "Sha1.h"

#include <cstring>

namespace lumeris::detail {

namespace {
// n must be 1 to 31, since a shift by 32 bits is undefined for this type.
constexpr std::uint32_t rol(std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }
}  // namespace

Sha1::Sha1() : m_h{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u} {}

void Sha1::block(const std::uint8_t* p) {
  std::uint32_t w[80];
  for (int i = 0; i < 16; ++i) {
    w[i] = (std::uint32_t(p[4 * i]) << 24) | (std::uint32_t(p[4 * i + 1]) << 16) | (std::uint32_t(p[4 * i + 2]) << 8) |
           std::uint32_t(p[4 * i + 3]);
  }
  for (int i = 16; i < 80; ++i) w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  std::uint32_t a = m_h[0], b = m_h[1], c = m_h[2], d = m_h[3], e = m_h[4];
  for (int i = 0; i < 80; ++i) {
    std::uint32_t f, k;
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999u;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1u;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDCu;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6u;
    }
    const std::uint32_t t = rol(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = rol(b, 30);
    b = a;
    a = t;
  }
  m_h[0] += a;
  m_h[1] += b;
  m_h[2] += c;
  m_h[3] += d;
  m_h[4] += e;
}

void Sha1::update(const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  m_length += size;
  // Bytes left from an earlier call have to be completed and hashed first, or the blocks would be
  // taken out of order.
  if (m_used) {
    const std::size_t take = std::min(size, 64 - m_used);
    std::memcpy(m_buffer.data() + m_used, p, take);
    m_used += take;
    p += take;
    size -= take;
    if (m_used < 64) return;
    block(m_buffer.data());
    m_used = 0;
  }
  for (; size >= 64; p += 64, size -= 64) block(p);
  std::memcpy(m_buffer.data(), p, size);
  m_used = size;
}

std::string Sha1::hexDigest() {
  // The length is taken before padding, because update also counts the padding bytes. For 3 bytes,
  // the padding is 0x80, 52 zeros and the 8-byte length, 64 in all.
  const std::uint64_t bits = m_length * 8;
  const std::uint8_t pad = 0x80;
  update(&pad, 1);
  const std::uint8_t zero = 0;
  while (m_used != 56) update(&zero, 1);
  std::uint8_t len[8];
  // The bit count is stored with its highest byte first, as SHA-1 requires.
  for (int i = 0; i < 8; ++i) len[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
  update(len, 8);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::uint32_t v : m_h) {
    for (int i = 7; i >= 0; --i) out.push_back(kHex[(v >> (4 * i)) & 15]);
  }
  return out;
}

}  // namespace lumeris::detail

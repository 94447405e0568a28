#include "Base64.h"

#include <array>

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

}  // namespace

Base64Result decodeBase64(std::string_view text, std::vector<std::uint8_t>& out) {
  Base64Result result;
  const std::size_t base = out.size();
  out.resize(base + text.size() / 4 * 3 + 3);
  std::uint8_t* w = out.data() + base;
  const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* p = begin;
  const auto* end = p + text.size();
  auto finish = [&] { out.resize(static_cast<std::size_t>(w - out.data())); };
  std::uint32_t quad = 0;
  int have = 0;
  while (p < end) {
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

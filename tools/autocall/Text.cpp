/*
 * Strict conversions between text and numbers or bytes. Numbers go through charconv, so the locale
 * plays no part. Parsing drops one leading plus sign, then accepts a result only if from_chars
 * consumed the whole text; formatting shares one template for both floating types. The hex pair
 * turns arbitrary bytes into lower-case digits and back, without separators.
 */
#include "tools/autocall/Text.h"

#include <charconv>

namespace quorvex::autocall {

namespace {
std::string_view withoutPlus(std::string_view text) {
  // from_chars refuses a leading '+', which people write before exponents
  // and offsets; a second sign stays an error.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  return text;
}

// to_chars without a precision picks the fewest digits that T itself needs to read back, so the
// type matters: 0.1f gives "0.1", but widened to double first it would give "0.10000000149011612".
template <class T>
std::string shortest(T value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc() ? std::string(buffer, end) : std::string();
}
}  // namespace

std::optional<double> parseNumber(std::string_view text) {
  text = withoutPlus(text);
  if (text.empty()) return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A stop before the end means trailing characters, as in "12abc"; a value beyond double's range,
  // such as "1e999", sets ec instead.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::int32_t> parseInteger32(std::string_view text) {
  text = withoutPlus(text);
  if (text.empty()) return std::nullopt;
  std::int32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string formatNumber(double value) { return shortest(value); }
std::string formatNumber(float value) { return shortest(value); }

std::optional<std::string> bytesFromHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = digit(hex[i]), low = digit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<char>(high * 16 + low));
  }
  return bytes;
}

std::string lowerHexOf(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  // Unsigned, since a signed char above 0x7F would be negative and index outside kDigits.
  for (unsigned char b : bytes) {
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 0xF]);
  }
  return hex;
}

}  // namespace quorvex::autocall

#pragma once
// Base64 (RFC 4648, standard alphabet) for the binary arrays of mzML. Internal to the data
// library.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumeris::detail {

struct Base64Result {
  std::size_t characters = 0;     // base64 characters read (whitespace not counted)
  std::optional<std::size_t> badAt;  // position in the text of the first invalid character
  std::string problem;            // empty when the text decoded
};

// Appends the decoded bytes to `out`. Spaces, tabs and line ends are skipped; '=' padding may end
// the text. On failure `problem` says why and `out` holds what decoded before it.
Base64Result decodeBase64(std::string_view text, std::vector<std::uint8_t>& out);

// Room decodeBase64Into needs for a text of `textSize` characters (a little more than the
// decoded size: the decoder stores whole groups).
constexpr std::size_t base64DecodeCapacity(std::size_t textSize) { return textSize / 4 * 3 + 8; }

// As decodeBase64, into caller-owned memory of at least base64DecodeCapacity(text.size()) bytes,
// which need not be initialised. `written` is the number of decoded bytes, also on failure.
Base64Result decodeBase64Into(std::string_view text, std::uint8_t* out, std::size_t& written);

// Number of bytes the text decodes to, or nullopt when it is not a valid length (whitespace
// skipped, padding counted).
std::optional<std::size_t> base64DecodedSize(std::string_view text);

std::string encodeBase64(const std::uint8_t* data, std::size_t size);

}  // namespace lumeris::detail

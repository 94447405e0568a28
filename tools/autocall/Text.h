#pragma once
// Number and byte texts of the command line and of XY files. Numbers are
// read and written in the C locale ("." as decimal point) whatever the
// user's settings, and written in the shortest form that reads back to the
// same value.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvex::autocall {

// A decimal or exponent number ("123", "-4", "0.5", "1e-3", "+2", "nan",
// "inf"); nullopt unless the whole text is one number.
std::optional<double> parseNumber(std::string_view text);
// A whole decimal number within the 32-bit range; nullopt otherwise.
std::optional<std::int32_t> parseInteger32(std::string_view text);

std::string formatNumber(double value);
std::string formatNumber(float value);

// Pairs of hex digits of either case to bytes; nullopt for an odd count or
// a character that is not a hex digit.
std::optional<std::string> bytesFromHex(std::string_view hex);
std::string lowerHexOf(std::string_view bytes);

}  // namespace quorvex::autocall

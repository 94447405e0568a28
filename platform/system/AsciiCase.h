#pragma once
// Case folding of ASCII letters only, whatever the locale: names, options, extensions and words
// the system matches without regard to case are ASCII, and a byte of a UTF-8 text must never
// change.
#include <string>
#include <string_view>

namespace quorvex::system {

constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string asciiLower(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = asciiLower(c);
  return folded;
}

inline std::string asciiUpper(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = asciiUpper(c);
  return folded;
}

constexpr bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  return true;
}

}  // namespace quorvex::system

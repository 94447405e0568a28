#pragma once
// A count with its noun, as messages and accounts write it: "1 sample", "3 samples",
// "2 spectra".
#include <cstdint>
#include <string>
#include <string_view>

namespace lumeris {

// `many` defaults to `one` followed by "s".
inline std::string counted(std::int64_t n, std::string_view one, std::string_view many = {}) {
  std::string text = std::to_string(n) + " ";
  if (n == 1) return text.append(one);
  if (many.empty()) return text.append(one).append("s");
  return text.append(many);
}

}  // namespace lumeris

#pragma once
// The reader's small pieces of markup: attributes as views, names without their prefix, numbers
// and ids as mzML writes them, and the referenceable parameter groups.
#include <expat.h>

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lumeris::mzml {

// An attribute as the element handlers get it: its name as written, and its value.
struct AttributeView {
  std::string_view name, value;
};
using Attributes = std::span<const AttributeView>;

// a == b, for the short names and accessions of markup: the length and the first and last bytes
// mostly decide, and a library call would cost more than the comparison.
inline bool equalText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return a.empty() || (a.front() == b.front() && a.back() == b.back() && a == b);
}

// The part of a name after its last ':' (the whole name without one).
inline std::string_view localName(std::string_view name) {
  // Most names have no prefix: one forward search settles those.
  if (name.find(':') == std::string_view::npos) return name;
  return name.substr(name.rfind(':') + 1);
}

// Whether localName(name) is `key`, a name without ':': the name is the key, or ends in ':' and
// the key.
inline bool hasLocalName(std::string_view name, std::string_view key) {
  if (name.size() == key.size()) return equalText(name, key);
  return name.size() > key.size() && name[name.size() - key.size() - 1] == ':' && name.ends_with(key);
}

// The values of the attributes whose local names are `keys` (names without ':'; none for one not
// there, the first of a repeated name), in one pass over the attributes.
template <std::size_t N>
std::array<std::optional<std::string_view>, N> attributes(Attributes atts, const std::array<std::string_view, N>& keys) {
  std::array<std::optional<std::string_view>, N> values{};
  for (const AttributeView& a : atts) {
    for (std::size_t k = 0; k < N; ++k) {
      if (!values[k] && hasLocalName(a.name, keys[k])) {
        values[k] = a.value;
        break;
      }
    }
  }
  return values;
}
inline std::optional<std::string_view> attribute(Attributes atts, std::string_view key) { return attributes<1>(atts, {key})[0]; }

// expat's attribute list as views, in a buffer of the thread (valid until the next call).
inline Attributes attributeViews(const XML_Char** atts) {
  thread_local std::vector<AttributeView> views;
  views.clear();
  for (int i = 0; atts[i]; i += 2) views.push_back({atts[i], atts[i + 1]});
  return views;
}

inline std::optional<double> parseDouble(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double v = 0.0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

inline std::optional<std::int64_t> parseInteger(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\n' || text.front() == '\r' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  std::int64_t v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

// XML ids cannot hold spaces and some other characters; writers escape them as _xHHHH_.
inline std::string unescapeXmlId(std::string_view id) {
  std::string out;
  for (std::size_t i = 0; i < id.size();) {
    if (id[i] == '_' && i + 7 <= id.size() && id[i + 1] == 'x' && id[i + 6] == '_') {
      unsigned code = 0;
      auto r = std::from_chars(id.data() + i + 2, id.data() + i + 6, code, 16);
      if (r.ec == std::errc() && r.ptr == id.data() + i + 6 && code >= 0x20 && code < 0x80) {
        out.push_back(static_cast<char>(code));
        i += 7;
        continue;
      }
    }
    out.push_back(id[i++]);
  }
  return out;
}

struct CvParam {
  std::string accession;
  std::string name;
  std::string value;
  std::string unitAccession;
};

using ParamGroups = std::unordered_map<std::string, std::vector<CvParam>>;

}  // namespace lumeris::mzml

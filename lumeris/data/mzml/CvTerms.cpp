#include "CvTerms.h"

namespace lumeris::mzml {

bool isOtherCompression(std::string_view accession, std::string_view name) {
  static constexpr std::string_view kKnown[] = {
      "MS:1000572", "MS:1002312", "MS:1002313", "MS:1002314", "MS:1002746", "MS:1002747", "MS:1002748",
      "MS:1003088", "MS:1003089", "MS:1003090", "MS:1003091", "MS:1003092", "MS:1003093"};
  for (auto k : kKnown) {
    if (accession == k) return true;
  }
  // Terms added to the CV later still say what they are.
  auto contains = [&](std::string_view needle) { return name.find(needle) != std::string_view::npos; };
  return contains("ompression") || contains("umpress");
}

}  // namespace lumeris::mzml

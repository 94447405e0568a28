/*
 * Turns FASTA text into proteins, cuts them by the trypsin rule and computes the masses of
 * peptides and their b and y ions. One residue table, massOf, lies behind all the masses. It
 * answers 0.0 for a letter without a mass, which the public functions turn into nullopt or an
 * empty list. Input errors are thrown as DataFileError with the source name in front.
 */
#include "Peptides.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "DataFile.h"
#include "platform/system/AsciiCase.h"

namespace lumeris {

namespace {

constexpr double kCarbamidomethyl = 57.021464;

// Monoisotopic residue masses (C, H, N, O, S at their most abundant isotopes).
double massOf(char code) {
  switch (code) {
    case 'G': return 57.02146372;
    case 'A': return 71.03711379;
    case 'S': return 87.03202841;
    case 'P': return 97.05276385;
    case 'V': return 99.06841391;
    case 'T': return 101.04767847;
    // The modification is part of the residue here, so C counts as 160.03064878 in every peptide
    // and fragment mass.
    case 'C': return 103.00918478 + kCarbamidomethyl;
    case 'L':
    case 'I': return 113.08406398;
    case 'N': return 114.04292744;
    case 'D': return 115.02694303;
    case 'Q': return 128.05857751;
    case 'K': return 128.09496302;
    case 'E': return 129.04259309;
    case 'M': return 131.04048491;
    case 'H': return 137.05891186;
    case 'F': return 147.06841391;
    case 'R': return 156.10111103;
    case 'Y': return 163.06332853;
    case 'W': return 186.07931295;
    // Zero can serve as the mark for "no mass" because no residue weighs nothing. Lower-case
    // letters end up here as well.
    default: return 0.0;
  }
}

// A K or R at the very end counts as a cut site, and the length test comes first so that protein[i
// + 1] is never read past the end.
bool cutsAfter(std::string_view protein, std::size_t i) {
  return (protein[i] == 'K' || protein[i] == 'R') && (i + 1 >= protein.size() || protein[i + 1] != 'P');
}

}  // namespace

std::vector<Protein> parseFasta(std::string_view text, const std::string& source) {
  std::vector<Protein> proteins;
  std::size_t lineNumber = 0;
  // lineNumber is captured by reference, so the message names its value at the time of the throw.
  auto fail = [&](const std::string& what) {
    throw DataFileError(source + ": line " + std::to_string(lineNumber) + ": " + what);
  };
  std::size_t headerLine = 0;
  // Checks the entry just completed, and so has to run both at each new header and after the last
  // line. It sets lineNumber back to that entry's header, since the gap is only noticed later.
  auto finish = [&]() {
    if (!proteins.empty() && proteins.back().sequence.empty()) {
      lineNumber = headerLine;
      fail("entry " + proteins.back().accession + " has no sequence");
    }
  };
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    // A last line without a newline ends at the end of the text; pos then moves past the size and
    // the loop stops.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && line[0] == '>') {
      finish();
      headerLine = lineNumber;
      std::string_view header = line.substr(1);
      while (!header.empty() && std::isspace(static_cast<unsigned char>(header.front()))) header.remove_prefix(1);
      const std::size_t space = header.find_first_of(" \t");
      Protein p;
      p.accession = std::string(header.substr(0, space));
      if (space != std::string_view::npos) p.description = std::string(header.substr(space + 1));
      if (p.accession.empty()) fail("a header line without an accession");
      proteins.push_back(std::move(p));
      continue;
    }
    for (char c : line) {
      if (std::isspace(static_cast<unsigned char>(c))) continue;
      if (proteins.empty()) fail("sequence before the first header line (\">accession ...\")");
      // A star is dropped wherever it stands in a sequence line, but not before the first header,
      // which the check above refuses.
      if (c == '*') continue;
      const char upper = quorvex::system::asciiUpper(c);
      // This accepts all 26 letters, including those without a residue mass such as X; peptideMass
      // refuses them later.
      if (upper < 'A' || upper > 'Z') {
        const auto byte = static_cast<unsigned char>(c);
        char shown[16];
        if (byte >= 0x20 && byte < 0x7f)
          std::snprintf(shown, sizeof shown, "\"%c\"", c);
        else
          std::snprintf(shown, sizeof shown, "byte 0x%02X", byte);
        fail(std::string(shown) + " is not a residue letter");
      }
      proteins.back().sequence += upper;
    }
  }
  finish();
  if (proteins.empty()) throw DataFileError(source + ": no FASTA entry (\">accession ...\" and its sequence)");
  return proteins;
}

std::vector<Protein> readFasta(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DataFileError(path.string() + ": cannot open");
  std::ostringstream text;
  text << in.rdbuf();
  // An empty file is no read failure; it goes on to parseFasta, which reports that there is no
  // entry.
  if (in.bad()) throw DataFileError(path.string() + ": read failed");
  return parseFasta(text.str(), path.string());
}

// Each peptide runs from one boundary to a later one, skipping as many boundaries as it has missed
// cleavages. AAKKRRAA has the boundaries 0, 3, 4, 5, 6, 8, so with none missed it gives AAK, K, R,
// R, AA.
std::vector<DigestPeptide> trypticDigest(std::string_view protein, const DigestOptions& options) {
  // Fragment boundaries: 0, every cut site + 1, the end.
  std::vector<std::size_t> bounds{0};
  // The last residue is left out because the end is added separately; a final K would otherwise
  // add the same boundary twice and yield an empty peptide.
  for (std::size_t i = 0; i + 1 < protein.size(); ++i) {
    if (cutsAfter(protein, i)) bounds.push_back(i + 1);
  }
  if (!protein.empty()) bounds.push_back(protein.size());
  std::vector<DigestPeptide> peptides;
  for (std::size_t a = 0; a + 1 < bounds.size(); ++a) {
    for (int missed = 0; missed <= options.missedCleavages; ++missed) {
      const std::size_t b = a + 1 + static_cast<std::size_t>(missed);
      if (b >= bounds.size()) break;
      const std::size_t length = bounds[b] - bounds[a];
      // A piece that is too short may reach the minimum with one more missed cleavage, so this
      // goes on instead of leaving the loop.
      if (length < options.minLength || length > options.maxLength) continue;
      peptides.push_back(DigestPeptide{std::string(protein.substr(bounds[a], length)), bounds[a], missed});
    }
  }
  return peptides;
}

std::optional<double> residueMass(char code) {
  const double m = massOf(code);
  if (m == 0.0) return std::nullopt;
  return m;
}

std::optional<double> peptideMass(std::string_view sequence) {
  double mass = kWaterMass;
  for (char c : sequence) {
    const double m = massOf(c);
    if (m == 0.0) return std::nullopt;
    mass += m;
  }
  return mass;
}

std::vector<FragmentIon> fragmentIons(std::string_view sequence, int maxCharge) {
  const std::optional<double> total = peptideMass(sequence);
  std::vector<FragmentIon> ions;
  if (!total || sequence.size() < 2) return ions;
  // Running sums make each fragment a lookup or one subtraction.
  std::vector<double> prefix(sequence.size() + 1, 0.0);  // residue mass of the first i residues
  for (std::size_t i = 0; i < sequence.size(); ++i) prefix[i + 1] = prefix[i] + massOf(sequence[i]);
  const int n = static_cast<int>(sequence.size());
  for (char series : {'b', 'y'}) {
    // k stops at n - 1, as a fragment never holds the whole peptide. The total already includes
    // water, so subtracting the front residues leaves it on the y ion: y1 of a final K is
    // 128.09496 + 18.01056 + 1.00728 = 147.11280 at charge 1.
    for (int k = 1; k < n; ++k) {
      // b ion: the first k residues; y ion: the last k residues plus water.
      const double neutral = series == 'b' ? prefix[static_cast<std::size_t>(k)]
                                           : *total - prefix[static_cast<std::size_t>(n - k)];
      for (int z = 1; z <= maxCharge; ++z) ions.push_back(FragmentIon{series, k, z, (neutral + z * kProtonMass) / z});
    }
  }
  return ions;
}

}  // namespace lumeris

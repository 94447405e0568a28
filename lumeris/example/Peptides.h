#pragma once
// Protein sequences and their tryptic peptides, for the generated example run: FASTA reading,
// digestion and monoisotopic peptide and fragment masses.
//
// Masses are monoisotopic, in daltons (neutral) or m/z (ions). Cysteine is taken as
// carbamidomethylated (+57.021464 Da, the usual fixed modification after reduction and
// alkylation), every other residue unmodified.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumeris {

inline constexpr double kProtonMass = 1.00727646688;
inline constexpr double kWaterMass = 18.0105646837;
inline constexpr double kAmmoniaMass = 17.0265491015;

struct Protein {
  std::string accession;    // first word of the header line, without ">"
  std::string description;  // rest of the header line
  std::string sequence;     // upper-case one-letter codes, no white space
};

// Reads FASTA text: "> " header lines each followed by sequence lines. Letters are taken in upper
// case; white space and a final "*" are dropped. Throws lumeris::DataFileError naming `source`
// and the line when there is no entry, a sequence line comes before the first header, a header
// has no accession, an entry has no sequence, or a sequence line holds a character that is no
// residue letter.
std::vector<Protein> parseFasta(std::string_view text, const std::string& source);
std::vector<Protein> readFasta(const std::filesystem::path& path);

// The proteins the bundled example is made from (examples/example-proteins.fasta, built in).
std::string_view exampleProteinsFasta();

struct DigestOptions {
  int missedCleavages = 1;  // at most this many internal K or R sites not cut
  std::size_t minLength = 7;
  std::size_t maxLength = 25;
};

struct DigestPeptide {
  std::string sequence;
  std::size_t start = 0;     // 0-based offset in the protein
  int missedCleavages = 0;
};

// Trypsin cuts after K or R, except before P. Returns the peptides within the length limits in
// protein order (by start, then by length).
std::vector<DigestPeptide> trypticDigest(std::string_view protein, const DigestOptions& options = {});

// Monoisotopic residue mass, or nullopt for a letter without one (B, J, O, U, X, Z).
std::optional<double> residueMass(char code);
// Neutral monoisotopic mass of the peptide (residues + water), or nullopt when a letter has no
// residue mass.
std::optional<double> peptideMass(std::string_view sequence);

struct FragmentIon {
  char series = 'b';  // 'b' or 'y'
  int number = 0;     // residues in the fragment (b3: the first three, y3: the last three)
  int charge = 1;
  double mz = 0.0;
};

// Every b and y ion of the peptide (numbers 1 to length - 1) at charges 1 to maxCharge, ordered by
// series, number, then charge. Empty when a letter has no residue mass.
std::vector<FragmentIon> fragmentIons(std::string_view sequence, int maxCharge);

}  // namespace lumeris

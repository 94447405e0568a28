#pragma once
// Writes a synthetic but realistic data-dependent LC-MS/MS run as indexed mzML: the bundled
// example and the input of the large benchmarks.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace lumeris {

struct ExampleOptions {
  int cycles = 200;             // survey scans (each followed by its product scans)
  std::uint32_t seed = 1;       // same seed, same file, byte for byte
  int productsPerCycle = 5;     // top-N selection
  std::filesystem::path fasta;  // proteins the peptides come from; empty: the bundled ones
  // Profile data as a TOF instrument without peak picking writes it: every survey scan holds the
  // whole survey grid (kProfileSurveyPoints points) and every product scan the whole product grid
  // (kProfileProductPoints), noise floor included, at a lower resolution; plain mzML without the
  // offset index. make-example --profile takes kProfileProductsPerCycle product scans a cycle.
  bool profile = false;
};

inline constexpr int kProfileSurveyPoints = 60000;
inline constexpr int kProfileProductPoints = 100000;
inline constexpr int kProfileProductsPerCycle = 3;

struct ExampleSummary {
  int cycles = 0;
  int surveyScans = 0;
  int productScans = 0;
  std::uintmax_t bytes = 0;
  int peptides = 0;                     // rows of the peptide table
  std::filesystem::path peptideTable;   // OUT.peptides.tsv beside the run
};

// One row of the peptide table: a peptide (sequence and charge) the run holds.
struct ExamplePeptide {
  std::string sequence;
  int charge = 0;
  double precursorMz = 0.0;    // theoretical monoisotopic m/z at that charge
  double retentionTime = 0.0;  // apex of elution, minutes
  int productScans = 0;        // product scans taken of it
  double firstProductTime = 0.0;  // start time of the first and the last of them, minutes
  double lastProductTime = 0.0;   // (0 when there are none)
  std::string protein;         // accession of the first protein holding it
};

// The run: tryptic peptides of the proteins (see Peptides.h; 7 to 25 residues, at most one missed
// cleavage; charges 1 to 4, mostly 2, some peptides at two charges) elute with Gaussian profiles;
// each survey scan is a zero-compressed profile spectrum on a fixed TOF-like m/z grid, holding the
// peptides' isotope envelopes (averagine-like abundances) whose m/z drift by a few ppm over
// elution, plus noise. The most intense precursors not under dynamic exclusion are fragmented (each is picked in
// up to 3 consecutive cycles, then excluded for a while); product scans are centroided spectra of
// the peptide's b and y ions (charges 1 and 2 as the precursor's charge allows, realistic relative
// intensities, missing fragments, isotope peaks, water losses, noise peaks), with precursor m/z
// and charge in the selected ion. The peptides are listed in OUT.peptides.tsv beside the run
// (peptideTablePath; header "sequence, charge, precursor_mz, retention_time, product_scans,
// protein", tab-separated, in order of elution); a FASTA file that gives no usable peptide is an
// error. Arrays are 64-bit floats,
// zlib-compressed; the file is indexedmzML with a correct offset index, indexListOffset and a
// SHA-1 fileChecksum (the profile form: plain mzML, see ExampleOptions::profile). Written to a temporary file beside outPath and renamed into place.
// Throws lumeris::DataFileError when the file cannot be written or cycles is below 1.
ExampleSummary makeExample(const std::filesystem::path& outPath, const ExampleOptions& options = {});
ExampleSummary makeExample(const std::filesystem::path& outPath, int cycles, std::uint32_t seed);

// OUT.mzML -> OUT.peptides.tsv
std::filesystem::path peptideTablePath(const std::filesystem::path& runPath);
// Reads a table makeExample wrote. Throws lumeris::DataFileError for a missing or malformed one.
std::vector<ExamplePeptide> readPeptideTable(const std::filesystem::path& path);

}  // namespace lumeris

#pragma once
// Writes a synthetic but realistic data-dependent LC-MS/MS run as indexed mzML: the bundled
// example and the input of the large benchmarks.

#include <cstdint>
#include <filesystem>

namespace lumeris {

struct ExampleOptions {
  int cycles = 200;             // survey scans (each followed by its product scans)
  std::uint32_t seed = 1;       // same seed, same file, byte for byte
  int productsPerCycle = 5;     // top-N selection
};

struct ExampleSummary {
  int cycles = 0;
  int surveyScans = 0;
  int productScans = 0;
  std::uintmax_t bytes = 0;
};

// The run: peptides (random sequences, charges 1 to 4) elute with Gaussian profiles; each survey
// scan is a zero-compressed profile spectrum on a fixed TOF-like m/z grid, holding the peptides'
// isotope envelopes (averagine-like abundances) whose m/z drift by a few ppm over elution, plus
// noise. The most intense precursors not under dynamic exclusion are fragmented (each is picked in
// up to 3 consecutive cycles, then excluded for a while); product scans are centroided b/y ladders
// with noise peaks, with precursor m/z and charge in the selected ion. Arrays are 64-bit floats,
// zlib-compressed; the file is indexedmzML with a correct offset index, indexListOffset and a
// SHA-1 fileChecksum. Written to a temporary file beside outPath and renamed into place.
// Throws lumeris::DataFileError when the file cannot be written or cycles is below 1.
ExampleSummary makeExample(const std::filesystem::path& outPath, const ExampleOptions& options = {});
ExampleSummary makeExample(const std::filesystem::path& outPath, int cycles, std::uint32_t seed);

}  // namespace lumeris

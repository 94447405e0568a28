#pragma once
// A real peptide search behind the search-server stand-in: runs the Comet search engine
// (Debian's comet-ms) on a query file in the generic peak-list format, with a parameter file of
// ours, and estimates the false discovery rate from the engine's own decoys (reversed sequences
// searched together with the targets).
//
// The engine does not read the generic peak-list format: each search writes the query's blocks
// as the engine's MS2 text (comet-query.ms2, removed afterwards), numbered from 1 in file order;
// that number is the `query` of a match.
//
// Files left in the search folder: comet.params (our parameters), comet-query.txt (the engine's
// tab-separated results), comet.log (its standard output and error).

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex::searchserver {

struct CometSettings {
  std::string program = "comet-ms";  // searched on PATH when it holds no "/"
  std::filesystem::path fasta;       // protein database (targets only; the engine adds decoys)
  // Precursor tolerance, ppm of the precursor m/z, with 0 or 1 extra 13C: the generated TOF
  // example's precursors lie within about 15 ppm (calibration drift and drift over elution).
  double precursorTolerancePpm = 30.0;
  // Fragment bin width, m/z: high-resolution fragments (TOF, tens of ppm), no bin offset.
  double fragmentBinTolerance = 0.02;
  double fdr = 0.01;  // accepted when the q-value is at most this
  int threads = 2;
  int minimumPeaks = 5;  // spectra with fewer peaks are not searched
};

// The engine is not installed (not found on PATH, or the path given is not a program).
class EngineMissing : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The best match of one query (rank 1).
struct PeptideMatch {
  int query = 0;               // 1-based block number in the query file
  int charge = 0;
  double observedMass = 0.0;   // neutral, from the query's precursor
  double calculatedMass = 0.0; // neutral, of the peptide
  double eValue = 0.0;
  double xcorr = 0.0;
  double deltaCn = 0.0;
  int ionsMatched = 0;
  int ionsTotal = 0;
  std::string peptide;          // plain sequence
  std::string modifiedPeptide;  // with flanking residues and modifications, as the engine writes it
  std::string protein;          // the engine's protein column
  bool decoy = false;           // every protein of the match is a decoy
  double qValue = 1.0;
};

// One identified peptide at the accepted FDR: the best of its matches.
struct IdentifiedPeptide {
  std::string peptide;
  int charge = 0;
  std::string protein;
  int matches = 0;  // accepted matches (queries) of this peptide and charge
  double bestEValue = 0.0;
  double bestXcorr = 0.0;
  double qValue = 1.0;
  int bestQuery = 0;
};

struct CometOutcome {
  std::string engineVersion;            // first field of the output's first line
  int queries = 0;                      // BEGIN IONS blocks of the query file
  std::vector<std::string> titles;      // TITLE of each block ("" when it has none), by query - 1
  std::vector<PeptideMatch> matches;    // best match per query with one, by e-value then xcorr
  std::vector<IdentifiedPeptide> peptides;  // accepted targets, by best e-value
  int acceptedMatches = 0;              // target matches with q-value <= fdr
  int decoyMatches = 0;                 // decoy matches among all best matches
  double fdr = 0.01;
};

// The program's path, or nullopt when it is not installed.
std::optional<std::filesystem::path> findComet(const std::string& program = "comet-ms");

// Our parameter file for the engine (its 2019.01 format).
std::string cometParams(const CometSettings& settings);

// The engine's tab-separated output: rank-1 rows. Throws std::runtime_error when the text is not
// that output (its column header is missing a column we read, or a row is malformed).
std::vector<PeptideMatch> parseCometText(std::string_view text, const std::string& decoyPrefix = "DECOY_");

// Orders the matches by e-value (then xcorr, higher first; then query) and sets each one's
// q-value: the lowest decoy/target ratio among all cut-offs that keep it.
void assignQValues(std::vector<PeptideMatch>& matches);

// Peptides (sequence and charge) of the target matches with q-value <= fdr.
std::vector<IdentifiedPeptide> identifiedPeptides(const std::vector<PeptideMatch>& matches, double fdr);

// Runs the engine on the query file in `folder` (which must exist) and reads its results.
// Throws EngineMissing when the engine is not installed, std::runtime_error when the FASTA file is
// missing or the engine fails (with the end of its log).
CometOutcome runCometSearch(const std::filesystem::path& queryFile, const std::filesystem::path& folder,
                            const CometSettings& settings);

// The answer page's part: the identified peptides with their scores, and the counts.
std::string cometResultHtml(const CometOutcome& outcome);
// The identified peptides as a tab-separated table (a header line, then one row each).
std::string identificationsTable(const CometOutcome& outcome);

}  // namespace quorvex::searchserver

#include "tools/search-server/SearchServer.h"

namespace quorvex::searchserver {

// The server's engine: MS/MS ion searches (and Protein Prospector uploads) run the engine; a peptide
// mass fingerprint is stored, not searched. The answer page gets the identified peptides; the
// search folder keeps the engine's files and identifications.tsv.
SearchEngine cometEngine(CometSettings settings);

}  // namespace quorvex::searchserver

/*
 * Turns a peak-list query into an engine run and the engine's table into identified peptides.
 * runCometSearch is the centre: it finds the program, writes the parameter and MS2 files into the
 * search folder, waits for the engine, then passes its text through parseCometText, assignQValues
 * and identifiedPeptides, in that order, since the last step filters on q-values the second one
 * sets. Queries are linked to matches by number alone: engineInput numbers the blocks from 1 and
 * blockTitles lists them in the same order. cometEngine wraps this for the server and renders the
 * outcome as HTML and as a tab-separated table.
 */
#include "tools/search-server/CometSearch.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <system_error>

#include "platform/system/System.h"
#include "tools/search-server/SearchServer.h"

namespace quorvex::searchserver {

namespace fs = std::filesystem;

namespace {

// The engine derives the name of its result file from that of its input, so kInputFile and
// kOutputFile share a stem and have to be changed together.
constexpr const char* kParamsFile = "comet.params";
constexpr const char* kInputFile = "comet-query.ms2";
constexpr const char* kOutputFile = "comet-query.txt";
constexpr const char* kLogFile = "comet.log";

std::string readWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path.string() + ": cannot open");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closed before the test so that a failure while flushing the last buffered bytes also shows in
  // the stream's state; a failed open ends in the same exception.
  out.close();
  if (!out) throw std::runtime_error(path.string() + ": cannot write");
}

// Numbers always with "." whatever the locale: the engine parses them. The arguments after the
// number are those of std::to_chars (none: the shortest form that reads back the same).
template <class... Format>
std::string formatted(double v, Format... format) {
  // The shortest form of a double takes at most 24 characters, and the scientific form with 2
  // decimals fewer still.
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v, format...);
  return std::string(buf, r.ptr);
}

std::string number(double v) { return formatted(v); }
// 1.5e-12 becomes "1.50e-12".
std::string scientific(double v) { return formatted(v, std::chars_format::scientific, 2); }
std::string fixed(double v, int decimals) { return formatted(v, std::chars_format::fixed, decimals); }

// The pieces between the separators, empty ones included ("a::b" is "a", "", "b").
std::vector<std::string_view> splitAt(std::string_view text, char separator) {
  // N separators give N + 1 pieces, and an empty text gives one empty piece, so the result is
  // never empty and callers may take front(). The pieces are views into the text and are valid
  // only as long as it is.
  std::vector<std::string_view> pieces;
  for (std::size_t from = 0;;) {
    const std::size_t at = text.find(separator, from);
    pieces.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) break;
    from = at + 1;
  }
  return pieces;
}

std::vector<std::string_view> splitTabs(std::string_view line) { return splitAt(line, '\t'); }

// The lines of the text without their line ends (LF or CR LF); a final line end starts no line.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t pos = 0; pos < text.size();) {
    // "a\n\nb\n" gives "a", "", "b": blank lines are kept, so an index here plus 1 is the line
    // number in the text.
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    pos = end + 1;
  }
  return lines;
}

template <class T>
bool parseNumber(std::string_view text, T& value) {
  // The whole text has to be the number: "2x" stops before the end and fails, and so do a leading
  // space or a plus sign, which from_chars does not skip. After a failure the value may already
  // have been changed.
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && ec == std::errc() && ptr == text.data() + text.size();
}

bool isExecutableFile(const fs::path& path) {
  // The regular-file test comes first because folders usually carry the execute permission too.
  // With the error code a path that does not exist gives false instead of an exception.
  std::error_code ec;
  return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

// Titles of the query's blocks in file order ("" for a block without one).
std::vector<std::string> blockTitles(std::string_view text) {
  std::vector<std::string> titles;
  // A title is added at BEGIN IONS, while engineInput counts a block at its END IONS; the two
  // numberings agree when every block is closed before the next one begins. TITLE lines outside a
  // block are skipped, and the last one in a block wins.
  bool inBlock = false;
  for (const std::string_view line : splitLines(text)) {
    if (line == "BEGIN IONS") {
      titles.emplace_back();
      inBlock = true;
    } else if (line == "END IONS") {
      inBlock = false;
    } else if (inBlock && line.starts_with("TITLE=")) {
      titles.back() = std::string(line.substr(6));
    }
  }
  return titles;
}

// The query's blocks in the engine's MS2 text: each block one spectrum, numbered from 1 in file
// order (the `scan` of a match), its precursor m/z from PEPMASS, a Z line ([M+H]+) for its CHARGE,
// and its peak lines. Lines outside blocks and the other header lines are not the engine's.
std::string engineInput(std::string_view query) {
  // Mass of a proton, needed to turn an m/z at charge z into the singly charged mass of the Z
  // line.
  constexpr double kProton = 1.007276466812;
  std::string out;
  std::string precursor, charge, peaks;
  int number = 0;
  bool inBlock = false;
  for (const std::string_view line : splitLines(query)) {
    if (line == "BEGIN IONS") {
      inBlock = true;
      // Cleared for each block, so that a block without PEPMASS or CHARGE does not inherit the
      // values of the one before.
      precursor.clear();
      charge.clear();
      peaks.clear();
    } else if (line == "END IONS" && inBlock) {
      inBlock = false;
      // Counted even when the block has no precursor or no peaks: skipping it would shift the
      // numbers of later blocks against blockTitles.
      ++number;
      out += "S\t" + std::to_string(number) + "\t" + std::to_string(number) + "\t" + precursor + "\n";
      double mz = 0;
      int z = 0;
      // The Z line is left out when the charge or the precursor cannot be read; the spectrum
      // itself is still written.
      if (parseNumber(precursor, mz) && parseNumber(charge, z) && z > 0) {
        char mass[64];
        // Takes the proton off each charge and puts one back: m/z 500 at charge 2 gives (500 -
        // 1.007276) * 2 + 1.007276 = 998.992724.
        std::snprintf(mass, sizeof mass, "%.6f", (mz - kProton) * z + kProton);
        out += "Z\t" + std::to_string(z) + "\t" + mass + "\n";
      }
      out += peaks;
    } else if (inBlock && line.starts_with("PEPMASS=")) {
      const std::string_view value = line.substr(8);
      // PEPMASS may carry an intensity after the m/z: "500.2 1234" keeps "500.2". Without a blank
      // find_first_of returns npos and the whole value is taken.
      precursor = std::string(value.substr(0, value.find_first_of(" \t")));
    } else if (inBlock && line.starts_with("CHARGE=")) {
      const std::string_view value = line.substr(7);
      // Keeps the leading digits only: "2+" and "2+ and 3+" both give "2", whereas "+2" gives an
      // empty text and so no Z line.
      charge = std::string(value.substr(0, value.find_first_not_of("0123456789")));
    } else if (inBlock && !line.empty() && (std::isdigit(static_cast<unsigned char>(line[0])) || line[0] == '.')) {
      peaks.append(line);
      peaks += '\n';
    }
  }
  return out;
}

// Goes back from the end one line break at a time, after passing over the trailing ones, which
// would otherwise count as lines. For "a\nb\nc\n" and 2 lines the breaks found are at 3 and 1, so
// the result is "b\nc\n". When there are fewer lines than asked for, the whole text is returned.
std::string lastLines(const std::string& text, std::size_t count) {
  std::size_t pos = text.size();
  while (pos > 0 && (text[pos - 1] == '\n' || text[pos - 1] == '\r')) --pos;
  for (std::size_t n = 0; pos > 0 && n < count; ++n) {
    pos = text.rfind('\n', pos - 1);
    if (pos == std::string::npos) return text;
  }
  return text.substr(pos + 1);
}

}  // namespace

std::optional<fs::path> findComet(const std::string& program) {
  if (program.empty()) return std::nullopt;
  // As in a shell, a name with a slash is a path and is not looked up on PATH.
  if (program.find('/') != std::string::npos) {
    if (isExecutableFile(program)) return fs::path(program);
    return std::nullopt;
  }
  const char* path = std::getenv("PATH");
  // An unset PATH falls back to the usual system folders. An empty entry, as in "/bin::/usr/bin",
  // means the current folder by POSIX convention, which is why splitAt has to keep empty pieces.
  // The first executable found wins.
  for (const std::string_view folder : splitAt(path ? path : "/usr/local/bin:/usr/bin:/bin", ':')) {
    const fs::path candidate = fs::path(folder.empty() ? "." : std::string(folder)) / program;
    if (isExecutableFile(candidate)) return candidate;
  }
  return std::nullopt;
}

// The FDR limit is the one numeric setting not written here: it is applied to the results
// afterwards. The decoy prefix written below has to equal the default prefix of parseCometText, or
// decoys would be counted as targets.
std::string cometParams(const CometSettings& s) {
  // Written out in full, so that the search does not depend on the engine's built-in defaults.
  std::string p = R"(# comet_version 2019.01 rev. 5
# Parameters of the search-server stand-in: tryptic peptides, carbamidomethyl C, TOF data.
)";
  // Made absolute because the engine runs with the search folder as its working directory, where a
  // relative path would point elsewhere.
  p += "database_name = " + fs::absolute(s.fasta).string() + "\n";
  // A concatenated target-decoy search (reversed sequences).
  p += R"(decoy_search = 1
decoy_prefix = DECOY_
peff_format = 0
peff_obo =
)";
  p += "num_threads = " + std::to_string(s.threads) + "\n";
  // The precursor tolerance in ppm (units 2); the precursor may be the 13C peak (isotope_error).
  p += "peptide_mass_tolerance = " + number(s.precursorTolerancePpm) + "\n";
  p += R"(peptide_mass_units = 2
mass_type_parent = 1
mass_type_fragment = 1
precursor_tolerance_type = 1
isotope_error = 1
search_enzyme_number = 1
search_enzyme2_number = 0
num_enzyme_termini = 2
allowed_missed_cleavage = 2
variable_mod01 = 15.9949 M 0 3 -1 0 0 0.0
)";
  // Writes the entries 02 to 09, of mass 0. The "0" is part of the literal, so the scheme holds
  // for one-digit numbers only.
  for (int i = 2; i <= 9; ++i) p += "variable_mod0" + std::to_string(i) + " = 0.0 X 0 3 -1 0 0 0.0\n";
  p += R"(max_variable_mods_in_peptide = 5
require_variable_mod = 0
)";
  p += "fragment_bin_tol = " + number(s.fragmentBinTolerance) + "\n";
  // output_txtfile turns on the table that parseCometText reads, and num_output_lines = 1 agrees
  // with its keeping rank 1 only.
  p += R"(fragment_bin_offset = 0.0
theoretical_fragment_ions = 0
use_A_ions = 0
use_B_ions = 1
use_C_ions = 0
use_X_ions = 0
use_Y_ions = 1
use_Z_ions = 0
use_NL_ions = 0
output_sqtstream = 0
output_sqtfile = 0
output_txtfile = 1
output_pepxmlfile = 0
output_percolatorfile = 0
print_expect_score = 1
num_output_lines = 1
show_fragment_ions = 0
sample_enzyme_number = 1
scan_range = 0 0
precursor_charge = 0 0
override_charge = 0
ms_level = 2
activation_method = ALL
digest_mass_range = 600.0 5000.0
peptide_length_range = 5 63
num_results = 100
max_duplicate_proteins = 20
skip_researching = 1
max_fragment_charge = 3
max_precursor_charge = 6
nucleotide_reading_frame = 0
clip_nterm_methionine = 0
spectrum_batch_size = 15000
equal_I_and_L = 1
output_suffix =
mass_offsets =
precursor_NL_ions =
)";
  p += "minimum_peaks = " + std::to_string(s.minimumPeaks) + "\n";
  // The enzyme table closes the file, so new parameters belong above its heading.
  // search_enzyme_number and sample_enzyme_number refer to its rows by number: 1 is Trypsin.
  p += R"(minimum_intensity = 0
remove_precursor_peak = 0
remove_precursor_tolerance = 1.5
clear_mz_range = 0.0 0.0
add_Cterm_peptide = 0.0
add_Nterm_peptide = 0.0
add_Cterm_protein = 0.0
add_Nterm_protein = 0.0
add_C_cysteine = 57.021464
[COMET_ENZYME_INFO]
0.  No_enzyme              0      -           -
1.  Trypsin                1      KR          P
2.  Trypsin/P              1      KR          -
)";
  return p;
}

std::vector<PeptideMatch> parseCometText(std::string_view text, const std::string& decoyPrefix) {
  const std::vector<std::string_view> lines = splitLines(text);
  if (lines.size() < 2 || !lines[0].starts_with("CometVersion")) {
    throw std::runtime_error("the engine's output does not begin with its version line");
  }
  // Columns are found by name, so their order and extra ones do not matter; of two columns with
  // the same name the first counts.
  std::map<std::string, std::size_t, std::less<>> column;
  const auto header = splitTabs(lines[1]);
  for (std::size_t i = 0; i < header.size(); ++i) column.emplace(std::string(header[i]), i);
  const char* const needed[] = {"scan",    "num",          "charge",     "exp_neutral_mass", "calc_neutral_mass",
                                "e-value", "xcorr",        "delta_cn",   "ions_matched",     "ions_total",
                                "plain_peptide", "modified_peptide", "protein"};
  // Filled with every needed name before any row is read, so the lookup at.at(name) below cannot
  // fail.
  std::map<std::string, std::size_t, std::less<>> at;
  for (const char* name : needed) {
    const auto it = column.find(name);
    if (it == column.end()) throw std::runtime_error(std::string("the engine's output has no column ") + name);
    at[name] = it->second;
  }
  std::vector<PeptideMatch> matches;
  for (std::size_t i = 2; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    const auto cells = splitTabs(lines[i]);
    auto cell = [&](const char* name) -> std::string_view {
      const std::size_t k = at.at(name);
      // A row shorter than the header yields empty cells, which parseNumber refuses, so a cut-off
      // row ends as a malformed one instead of reading past its end.
      return k < cells.size() ? cells[k] : std::string_view();
    };
    int rank = 0;
    PeptideMatch m;
    const bool ok = parseNumber(cell("scan"), m.query) && parseNumber(cell("num"), rank) &&
                    parseNumber(cell("charge"), m.charge) && parseNumber(cell("exp_neutral_mass"), m.observedMass) &&
                    parseNumber(cell("calc_neutral_mass"), m.calculatedMass) && parseNumber(cell("e-value"), m.eValue) &&
                    parseNumber(cell("xcorr"), m.xcorr) && parseNumber(cell("delta_cn"), m.deltaCn) &&
                    parseNumber(cell("ions_matched"), m.ionsMatched) && parseNumber(cell("ions_total"), m.ionsTotal) &&
                    !cell("plain_peptide").empty();
    if (!ok) throw std::runtime_error("the engine's output has a malformed row at line " + std::to_string(i + 1));
    // Tested after the numbers, so a malformed row of a lower rank is an error as well.
    if (rank != 1) continue;
    m.peptide = std::string(cell("plain_peptide"));
    m.modifiedPeptide = std::string(cell("modified_peptide"));
    m.protein = std::string(cell("protein"));
    // A peptide shared by a target and a decoy counts as a target.
    const auto proteins = splitAt(m.protein, ',');
    // "DECOY_a,DECOY_b" is a decoy, "DECOY_a,sp|P1|X" is not. splitAt returns at least one piece,
    // so an empty protein cell counts as a target, not as a decoy by way of an empty list.
    m.decoy = std::all_of(proteins.begin(), proteins.end(),
                          [&](std::string_view name) { return name.starts_with(decoyPrefix); });
    matches.push_back(std::move(m));
  }
  return matches;
}

// Reorders the caller's vector, best match first, and leaves it so. For target, decoy, target the
// ratios are 0, 1 and 1/2; the pass from the end then gives q-values 0, 1/2 and 1/2, so a q-value
// never falls as the score gets worse.
void assignQValues(std::vector<PeptideMatch>& matches) {
  std::stable_sort(matches.begin(), matches.end(), [](const PeptideMatch& a, const PeptideMatch& b) {
    if (a.eValue != b.eValue) return a.eValue < b.eValue;
    if (a.xcorr != b.xcorr) return a.xcorr > b.xcorr;
    return a.query < b.query;
  });
  // FDR at each cut-off (decoys / targets kept), then the running minimum from the worst up.
  std::vector<double> fdr(matches.size());
  int decoys = 0, targets = 0;
  for (std::size_t i = 0; i < matches.size(); ++i) {
    (matches[i].decoy ? decoys : targets) += 1;
    // Before the first target there is nothing to divide by, and the ratio is set to 1, which is
    // also the cap when decoys outnumber targets.
    fdr[i] = targets == 0 ? 1.0 : std::min(1.0, static_cast<double>(decoys) / targets);
  }
  double lowest = 1.0;
  // The index is unsigned, so it is tested before it is decremented; an empty list skips the loop.
  for (std::size_t i = matches.size(); i-- > 0;) {
    lowest = std::min(lowest, fdr[i]);
    matches[i].qValue = lowest;
  }
}

std::vector<IdentifiedPeptide> identifiedPeptides(const std::vector<PeptideMatch>& matches, double fdr) {
  std::vector<IdentifiedPeptide> peptides;
  // Holds positions in the vector, not pointers, because push_back may move the elements.
  std::map<std::pair<std::string, int>, std::size_t> index;
  for (const PeptideMatch& m : matches) {
    if (m.decoy || m.qValue > fdr) continue;
    const auto key = std::make_pair(m.peptide, m.charge);
    const auto [it, fresh] = index.emplace(key, peptides.size());
    if (fresh) {
      // Starts with 0 matches because the increment below counts this first one too. The protein
      // stays that of the first match even when a later one turns out better.
      peptides.push_back(IdentifiedPeptide{m.peptide, m.charge, m.protein, 0, m.eValue, m.xcorr, m.qValue, m.query});
    }
    IdentifiedPeptide& p = peptides[it->second];
    ++p.matches;
    // Input ordered by assignQValues already brings the best match first; the comparison keeps the
    // result right for lists in another order.
    if (m.eValue < p.bestEValue || (m.eValue == p.bestEValue && m.xcorr > p.bestXcorr)) {
      p.bestEValue = m.eValue;
      p.bestXcorr = m.xcorr;
      p.bestQuery = m.query;
    }
    p.qValue = std::min(p.qValue, m.qValue);
  }
  std::stable_sort(peptides.begin(), peptides.end(),
                   [](const IdentifiedPeptide& a, const IdentifiedPeptide& b) { return a.bestEValue < b.bestEValue; });
  return peptides;
}

CometOutcome runCometSearch(const fs::path& queryFile, const fs::path& folder, const CometSettings& settings) {
  const std::optional<fs::path> program = findComet(settings.program);
  // The program and the database are checked before anything is written, so a search that cannot
  // start leaves the folder as it was.
  if (!program) throw EngineMissing("the search engine " + settings.program + " is not installed (not found on PATH)");
  std::error_code ec;
  if (!fs::is_regular_file(settings.fasta, ec)) {
    throw std::runtime_error("the protein database " + settings.fasta.string() + " does not exist");
  }
  const std::string query = readWhole(queryFile);
  writeText(folder / kParamsFile, cometParams(settings));
  // Results of an earlier run in the same folder go first: otherwise the existence test after the
  // run could take an old output for the new one. Files that are not there are no error, hence the
  // ignored code.
  fs::remove(folder / kOutputFile, ec);
  fs::remove(folder / kLogFile, ec);
  writeText(folder / kInputFile, engineInput(query));

  system::StartOptions options;
  // The engine gets bare file names as arguments, which it can resolve only with the search folder
  // as its working directory.
  options.workingDirectory = folder;
  options.outputFile = folder / kLogFile;
  int status = 0;
  try {
    status = system::waitForProgram(
        system::startProgram({program->string(), std::string("-P") + kParamsFile, kInputFile}, options));
  } catch (...) {
    fs::remove(folder / kInputFile, ec);
    throw;
  }
  fs::remove(folder / kInputFile, ec);
  std::string log;
  try {
    log = readWhole(folder / kLogFile);
  } catch (const std::exception&) {
  }
  // Both conditions are needed: the engine may exit with 0 and still have written no results.
  if (status != 0 || !fs::exists(folder / kOutputFile)) {
    throw std::runtime_error("the search engine failed (exit status " + std::to_string(status) + "): " +
                             lastLines(log, 3));
  }
  const std::string text = readWhole(folder / kOutputFile);
  CometOutcome outcome;
  outcome.fdr = settings.fdr;
  outcome.titles = blockTitles(query);
  outcome.queries = static_cast<int>(outcome.titles.size());
  // The pieces are views into the temporary first line, which lives until the end of this
  // statement, so the copy into a string has to be made here.
  outcome.engineVersion = std::string(splitTabs(text.substr(0, text.find('\n'))).front());
  outcome.matches = parseCometText(text);
  // Has to run before the counts and the peptide list: matches come from the parser with a q-value
  // of 1, which would accept none of them at the usual limits.
  assignQValues(outcome.matches);
  for (const PeptideMatch& m : outcome.matches) {
    if (m.decoy) ++outcome.decoyMatches;
    if (!m.decoy && m.qValue <= settings.fdr) ++outcome.acceptedMatches;
  }
  outcome.peptides = identifiedPeptides(outcome.matches, settings.fdr);
  return outcome;
}

namespace {

// The title of the peptide's best query ("" when the query file had none for it).
std::string bestQueryTitle(const CometOutcome& o, const IdentifiedPeptide& p) {
  // Query numbers start at 1 and titles at 0; a number outside the file's blocks gives no title.
  return p.bestQuery >= 1 && p.bestQuery <= static_cast<int>(o.titles.size())
             ? o.titles[static_cast<std::size_t>(p.bestQuery - 1)]
             : "";
}

}  // namespace

// Text from the engine or the query file goes through escapeHtml, the title within its attribute
// included; numbers are put in as they are.
std::string cometResultHtml(const CometOutcome& o) {
  std::string html = "<h2>Identified peptides</h2>\n";
  html += "<p id=\"engine\">" + escapeHtml(o.engineVersion) + ", target-decoy search (reversed decoys)</p>\n";
  // The limit is shown in percent in its shortest form: 0.01 appears as "1".
  html += "<p id=\"summary\"><span id=\"identified\">" + std::to_string(o.peptides.size()) +
          "</span> peptides from <span id=\"accepted\">" + std::to_string(o.acceptedMatches) + "</span> of " +
          std::to_string(o.queries) + " queries at " + number(o.fdr * 100.0) + " % FDR (" +
          std::to_string(o.matches.size()) + " queries matched, " + std::to_string(o.decoyMatches) +
          " of them to decoys)</p>\n";
  html += "<table id=\"peptides\">\n<tr><th>Peptide</th><th>Charge</th><th>Protein</th><th>Queries</th>"
          "<th>Best E-value</th><th>XCorr</th><th>q-value</th><th>Best query</th></tr>\n";
  for (const IdentifiedPeptide& p : o.peptides) {
    const std::string title = bestQueryTitle(o, p);
    html += "<tr class=\"peptide\"><td class=\"sequence\">" + escapeHtml(p.peptide) + "</td><td class=\"charge\">" +
            std::to_string(p.charge) + "+</td><td>" + escapeHtml(p.protein) + "</td><td>" + std::to_string(p.matches) +
            "</td><td>" + scientific(p.bestEValue) + "</td><td>" + fixed(p.bestXcorr, 3) + "</td><td>" +
            fixed(p.qValue, 4) + "</td><td title=\"" + escapeHtml(title) + "\">" + std::to_string(p.bestQuery) +
            "</td></tr>\n";
  }
  html += "</table>\n";
  return html;
}

std::string identificationsTable(const CometOutcome& o) {
  std::string text = "peptide\tcharge\tprotein\tqueries\tbest_e_value\tbest_xcorr\tq_value\tbest_query\ttitle\n";
  for (const IdentifiedPeptide& p : o.peptides) {
    std::string title = bestQueryTitle(o, p);
    // A tab inside a title would add a column to its row.
    std::replace(title.begin(), title.end(), '\t', ' ');
    text += p.peptide + "\t" + std::to_string(p.charge) + "\t" + p.protein + "\t" + std::to_string(p.matches) + "\t" +
            scientific(p.bestEValue) + "\t" + fixed(p.bestXcorr, 4) + "\t" + fixed(p.qValue, 4) + "\t" +
            std::to_string(p.bestQuery) + "\t" + title + "\n";
  }
  return text;
}

}  // namespace quorvex::searchserver

namespace quorvex::searchserver {

SearchEngine cometEngine(CometSettings settings) {
  // The settings are captured by copy, so the returned function stays valid after this call ends.
  // Exceptions of runCometSearch pass through to whoever calls it.
  return [settings](const StoredSearch& search) {
    SearchResult result;
    if (search.form == "PMF") {
      result.html = "<p id=\"engine-note\">A peptide mass fingerprint is stored, not searched: the search engine "
                    "searches MS/MS ion queries.</p>";
      return result;
    }
    const CometOutcome outcome = runCometSearch(search.queryFile, search.folder, settings);
    result.html = cometResultHtml(outcome);
    result.files.push_back(ResultFile{"identifications.tsv", identificationsTable(outcome)});
    // Read back from the folder after a successful run; the MS2 input is not among them because
    // runCometSearch has already removed it.
    for (const char* name : {kOutputFile, kParamsFile, kLogFile}) {
      result.files.push_back(ResultFile{name, readWhole(search.folder / name)});
    }
    return result;
  };
}

}  // namespace quorvex::searchserver

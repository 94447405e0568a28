/*
 * Checks the search at three levels. The first tests feed made-up engine output, matches and
 * settings to the parsing, FDR and parameter functions, and use a shell script as the engine to
 * provoke failures. The CometIdentification tests then generate an example run, export it as a
 * query file and compare what the real engine identifies with the peptides the generator put in;
 * they skip without comet-ms. The last tests start the search server as a separate process and
 * upload queries to it over HTTP, once with the engine and once with a PATH that hides it.
 */
#include "tools/search-server/CometSearch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "lumeris/example/ExampleGenerator.h"
#include "lumeris/example/Peptides.h"
#include "platform/registry/Registry.h"
#include "platform/system/System.h"

namespace quorvex::searchserver {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

std::string readFile(const fs::path& path) {
  // A file that cannot be opened reads as empty text, which startServer relies on while it waits
  // for the server's output to appear.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream is closed at the end of the statement, so the file is complete when the
// function returns.
void writeFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

fs::path makeFolder(const char* prefix) {
  // mkdtemp replaces the six X in place, so it needs a writable string; the changed string is then
  // the folder's path.
  std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

// ---- reading the engine's output, FDR, parameters: no engine needed ----

const std::string kHeaderLines =
    "CometVersion 2019.01 rev. 5\tcomet-query\t12/30/2026, 09:13:58 AM\t/x/db.fasta\n"
    "scan\tnum\tcharge\texp_neutral_mass\tcalc_neutral_mass\te-value\txcorr\tdelta_cn\tsp_score\tions_matched\t"
    "ions_total\tplain_peptide\tmodified_peptide\tprev_aa\tnext_aa\tprotein\tprotein_count\tmodifications\n";

TEST(CometOutput, ReadsRankOneMatchesAndTellsDecoys) {
  // Query 3 has two ranks, of which only the first may come back. Query 7 has decoys only and a CR
  // LF line end, query 9 a decoy and a target protein. The sp_score column, which the parser does
  // not read, shows that extra columns are passed over.
  const std::string text = kHeaderLines +
      "3\t1\t2\t1162.622\t1162.623\t1.50E-12\t4.2\t0.80\t300.1\t15\t18\tLVNELTEFAK\tK.LVNELTEFAK.T\tK\tT\tsp|P02769|ALBU_BOVIN\t1\t\t\n"
      "3\t2\t2\t1162.622\t1162.610\t2.00E-01\t0.9\t0.10\t30.0\t3\t18\tKAFETLENVL\tK.KAFETLENVL.T\tK\tT\tDECOY_sp|P02769|ALBU_BOVIN\t1\t\t\n"
      "7\t1\t3\t2000.1\t2000.1\t9.99E+02\t0.3\t1.00\t5.0\t2\t40\tAAAAK\tK.AAAAK.A\tK\tA\tDECOY_a,DECOY_b\t2\t\t\r\n"
      "9\t1\t2\t900.5\t900.5\t1.00E-03\t1.1\t0.50\t50.0\t6\t16\tCCCCK\tR.C[160.0306]CCCK.A\tR\tA\tDECOY_a,sp|P1|X\t2\t\t\n";
  const std::vector<PeptideMatch> m = parseCometText(text);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].query, 3);
  EXPECT_EQ(m[0].charge, 2);
  EXPECT_EQ(m[0].peptide, "LVNELTEFAK");
  EXPECT_EQ(m[0].modifiedPeptide, "K.LVNELTEFAK.T");
  EXPECT_EQ(m[0].protein, "sp|P02769|ALBU_BOVIN");
  EXPECT_DOUBLE_EQ(m[0].eValue, 1.5e-12);
  EXPECT_DOUBLE_EQ(m[0].xcorr, 4.2);
  EXPECT_EQ(m[0].ionsMatched, 15);
  EXPECT_EQ(m[0].ionsTotal, 18);
  EXPECT_FALSE(m[0].decoy);
  EXPECT_TRUE(m[1].decoy);   // every protein a decoy
  EXPECT_FALSE(m[2].decoy);  // shared with a target

  struct Case {
    const char* name;
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"empty", "", "does not begin with its version line"},
      {"no version line", "scan\tnum\n", "does not begin with its version line"},
      {"a column missing", "CometVersion x\nscan\tnum\tcharge\n1\t1\t2\n", "has no column exp_neutral_mass"},
      {"a number that is none", kHeaderLines + "3\t1\ttwo\t1\t1\t1\t1\t1\t1\t1\t1\tAK\tAK\tK\tT\tP\t1\t\n",
       "malformed row at line 3"},
      {"a short row", kHeaderLines + "3\t1\t2\n", "malformed row at line 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT([&] { parseCometText(c.text); }, ::testing::ThrowsMessage<std::runtime_error>(HasSubstr(c.message)));
  }
}

// Sets only the fields that ranking and grouping use; the q-value keeps its default until
// assignQValues runs.
PeptideMatch match(int query, const char* peptide, int charge, double eValue, double xcorr, bool decoy) {
  PeptideMatch m;
  m.query = query;
  m.peptide = peptide;
  m.charge = charge;
  m.eValue = eValue;
  m.xcorr = xcorr;
  m.decoy = decoy;
  m.protein = decoy ? "DECOY_P" : "P";
  return m;
}

TEST(CometOutput, QValuesFromTheDecoysAndPeptidesAtTheFdr) {
  // In score order: T T D T T D T, and a tie in e-value broken by xcorr.
  std::vector<PeptideMatch> m = {
      match(7, "TTTK", 2, 1e-4, 1.0, false), match(1, "AAAK", 2, 1e-10, 5.0, false),
      match(3, "DDDK", 2, 1e-8, 3.0, true),  match(2, "CCCK", 2, 1e-9, 4.0, false),
      match(4, "AAAK", 2, 1e-7, 2.0, false), match(6, "EEEK", 2, 1e-5, 1.0, true),
      match(5, "AAAK", 3, 1e-7, 2.5, false),
  };
  assignQValues(m);
  // Queries 5 and 4 share the e-value 1e-7; 5 comes first because its xcorr is 2.5 against 2.0.
  std::vector<int> order;
  for (const PeptideMatch& x : m) order.push_back(x.query);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 5, 4, 6, 7}));
  // Decoy/target ratio at each cut-off: 0, 0, 1/2, 1/3, 1/4, 2/4, 2/5; q = lowest from there on.
  const double q[] = {0.0, 0.0, 0.25, 0.25, 0.25, 0.4, 0.4};
  // The third match, a decoy, has the ratio 1/2 at its own place, but the cut-off two places
  // further down has 1/4, so its q-value is 0.25.
  for (std::size_t i = 0; i < m.size(); ++i) EXPECT_DOUBLE_EQ(m[i].qValue, q[i]) << "match " << i;

  // A limit of 0.1 lets through only the q-values of 0, the next one being 0.25.
  const std::vector<IdentifiedPeptide> none = identifiedPeptides(m, 0.1);
  ASSERT_EQ(none.size(), 2u);  // the two matches before the first decoy
  EXPECT_EQ(none[0].peptide, "AAAK");
  EXPECT_EQ(none[1].peptide, "CCCK");

  // At 0.3 the first five matches pass. The decoy among them is dropped, and the four targets form
  // three peptides, ordered by best e-value: 1e-10, 1e-9, 1e-7.
  const std::vector<IdentifiedPeptide> p = identifiedPeptides(m, 0.3);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].peptide, "AAAK");
  EXPECT_EQ(p[0].charge, 2);
  EXPECT_EQ(p[0].matches, 2);  // queries 1 and 4
  EXPECT_EQ(p[0].bestQuery, 1);
  EXPECT_DOUBLE_EQ(p[0].bestEValue, 1e-10);
  EXPECT_EQ(p[1].peptide, "CCCK");
  EXPECT_EQ(p[2].peptide, "AAAK");  // the same sequence at another charge is another peptide
  EXPECT_EQ(p[2].charge, 3);

  // With no target at all the ratio cannot be formed and counts as 1, so nothing is accepted.
  std::vector<PeptideMatch> decoysOnly = {match(1, "DDDK", 2, 1e-3, 1.0, true)};
  assignQValues(decoysOnly);
  EXPECT_DOUBLE_EQ(decoysOnly[0].qValue, 1.0);
  EXPECT_TRUE(identifiedPeptides(decoysOnly, 0.01).empty());
}

TEST(CometParams, AreTheSearchWeAskFor) {
  CometSettings s;
  s.fasta = "/data/proteins.fasta";
  // Values that differ from the defaults, so that a constant left in the parameter text would be
  // noticed. They also show the shortest number form: "25.5", not "25.500000".
  s.precursorTolerancePpm = 25.5;
  s.fragmentBinTolerance = 0.05;
  const std::string p = cometParams(s);
  // Each expected line ends with its line break, so a value with something more behind it would
  // not match.
  for (const char* line : {"database_name = /data/proteins.fasta\n", "decoy_search = 1\n", "decoy_prefix = DECOY_\n",
                           "peptide_mass_tolerance = 25.5\n", "peptide_mass_units = 2\n", "fragment_bin_tol = 0.05\n",
                           "fragment_bin_offset = 0.0\n", "search_enzyme_number = 1\n", "num_enzyme_termini = 2\n",
                           "add_C_cysteine = 57.021464\n", "output_txtfile = 1\n", "num_output_lines = 1\n",
                           "1.  Trypsin                1      KR          P\n"}) {
    EXPECT_THAT(p, HasSubstr(line));
  }
  EXPECT_LT(p.find("[COMET_ENZYME_INFO]"), p.find("Trypsin"));  // the section must come last
}

TEST(CometRun, SaysWhenTheEngineIsMissingOrFails) {
  const fs::path folder = makeFolder("quorvex_comet_");
  writeFile(folder / "query.dat", "SEARCH=MIS\r\nREPTYPE=Peptide\r\nBEGIN IONS\r\nPEPMASS=500\r\n100 1\r\nEND IONS\r\n");
  writeFile(folder / "db.fasta", ">P1\nPEPTIDEK\n");
  // Written without execute permission, so findComet has to refuse it although the path exists.
  writeFile(folder / "plain.txt", "not a program");
  EXPECT_FALSE(findComet("quorvex-no-such-engine"));
  EXPECT_FALSE(findComet((folder / "plain.txt").string()));
  EXPECT_FALSE(findComet(""));
  // A bare name has to come back as a full path, because the engine is started in another working
  // directory.
  ASSERT_TRUE(findComet("sh"));
  EXPECT_TRUE(findComet("sh")->is_absolute());

  CometSettings s;
  s.fasta = folder / "db.fasta";
  s.program = "quorvex-no-such-engine";
  EXPECT_THAT([&] { runCometSearch(folder / "query.dat", folder, s); },
              ::testing::ThrowsMessage<EngineMissing>(HasSubstr("quorvex-no-such-engine is not installed")));

  // A stand-in engine that runs in the search folder, writes to its log and fails.
  const fs::path fake = folder / "fake-engine";
  // The script prints its second argument, the input's name, only if that file lies in its working
  // directory. One line goes to standard output and one to standard error, so the message expected
  // below shows that the log takes both and that the exit status is passed on.
  writeFile(fake, "#!/bin/sh\n[ -f comet-query.ms2 ] && echo \"input here: $2\"\necho 'no database today' >&2\nexit 3\n");
  ::chmod(fake.c_str(), 0700);
  s.program = fake.string();
  // The log has two lines and the message quotes up to three, so the whole log is expected in it.
  EXPECT_THAT([&] { runCometSearch(folder / "query.dat", folder, s); },
              ::testing::ThrowsMessage<std::runtime_error>(
                  HasSubstr("the search engine failed (exit status 3): input here: comet-query.ms2\nno database today")));
  EXPECT_FALSE(fs::exists(folder / "comet-query.ms2"));  // the renamed copy is gone
  // The parameter file stays in the folder even when the engine fails, with the database as an
  // absolute path.
  EXPECT_THAT(readFile(folder / "comet.params"), HasSubstr("database_name = " + (folder / "db.fasta").string()));

  s.fasta = folder / "missing.fasta";
  EXPECT_THAT([&] { runCometSearch(folder / "query.dat", folder, s); },
              ::testing::ThrowsMessage<std::runtime_error>(HasSubstr("missing.fasta does not exist")));
  fs::remove_all(folder);
}

// ---- identifications of the generated example: comet-ms, lumeris and the macro modules ----

constexpr const char* kSettingsKey = "SOFTWARE\\Telvan\\Lumeris\\Scripts\\Quorvex";

// The bundled example (make-example's defaults), its modules registered in a registry of the
// test's own, and the engine's database: the bundled proteins.
class CometIdentification : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // s_folder stays empty in this case, which TearDownTestSuite takes as the sign that there is
    // nothing to remove.
    if (!findComet()) return;  // every test skips
    s_folder = makeFolder("quorvex_identify_");
    ::setenv("LUMERIS_REGISTRY_DIR", (s_folder / "registry").c_str(), 1);
    for (const char* module : {CURVIX_PATH, QUORVEX_MACRO_PATH}) {
      ASSERT_EQ(system::runProgram({REGSVR32_PATH, "/s", module}), 0) << module;
    }
    writeFile(fasta(), std::string(lumeris::exampleProteinsFasta()));
    // The example is generated once for the whole suite, and the table read next is written along
    // with it, so this step has to succeed first.
    ASSERT_EQ(lumeris(std::vector<std::string>{"make-example", run().string()}), 0);
    s_table = lumeris::readPeptideTable(lumeris::peptideTablePath(run()));
  }
  static void TearDownTestSuite() {
    // With the error code a failed removal does not throw out of the teardown.
    std::error_code ec;
    if (!s_folder.empty()) fs::remove_all(s_folder, ec);
  }
  void SetUp() override {
    if (!findComet()) GTEST_SKIP() << "comet-ms is not installed (Debian package comet-ms)";
    // The settings are removed before and after each test, so neither an aborted test nor a
    // finished one can influence the next.
    registry::deleteKeyTree(registry::Hive::CurrentUser, kSettingsKey);
  }
  void TearDown() override { registry::deleteKeyTree(registry::Hive::CurrentUser, kSettingsKey); }

  static fs::path run() { return s_folder / "example.mzML"; }
  static fs::path fasta() { return s_folder / "example-proteins.fasta"; }

  // Shares its name with the namespace lumeris. Both can be used in this class because a name
  // followed by :: is looked up among namespaces and types only, not functions. The result is the
  // program's exit status.
  static int lumeris(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {LUMERIS_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    system::StartOptions options;
    options.outputFile = s_folder / "lumeris.log";
    return system::waitForProgram(system::startProgram(argv, options));
  }

  // Exports the run (with --select when given) and searches the query file in a fresh folder.
  static CometOutcome exportAndSearch(const std::string& name, const std::vector<std::string>& select = {}) {
    const fs::path folder = s_folder / name;
    fs::create_directories(folder);
    std::vector<std::string> args = {"export", run().string(), "--out", (folder / "query.qgf").string()};
    // Each selection becomes a pair of arguments of its own, so several regions can be given.
    for (const std::string& s : select) args.insert(args.end(), {"--select", s});
    // EXPECT, not ASSERT: a fatal assertion returns without a value and cannot be used in a
    // function that has a result.
    EXPECT_EQ(lumeris(args), 0) << readFile(s_folder / "lumeris.log");
    return search(folder);
  }

  // Searches folder/query.qgf against the example's proteins.
  static CometOutcome search(const fs::path& folder) {
    // Everything but the database stays at its default, the FDR limit of 0.01 included, which the
    // one percent in the tests below refers to.
    CometSettings settings;
    settings.fasta = fasta();
    return runCometSearch(folder / "query.qgf", folder, settings);
  }

  // Shared by the tests of the suite: set in SetUpTestSuite and only read afterwards.
  static inline fs::path s_folder;
  static inline std::vector<lumeris::ExamplePeptide> s_table;
};

using PeptideKey = std::pair<std::string, int>;

// The counts of one comparison. An identified peptide that is neither expected nor allowed goes
// into others; an allowed one that is not expected goes into no count.
struct Figures {
  std::size_t expected = 0, found = 0, others = 0;
};

// Identified peptides against the expected ones (sequence and charge); `allowed` are those that
// may be identified without being expected (eluting at the edge of a region).
Figures compare(const CometOutcome& outcome, const std::set<PeptideKey>& expected, const std::set<PeptideKey>& allowed) {
  Figures f;
  f.expected = expected.size();
  for (const IdentifiedPeptide& p : outcome.peptides) {
    const PeptideKey key{p.peptide, p.charge};
    if (expected.count(key))
      ++f.found;
    else if (!allowed.count(key)) {
      // Printed one by one, so that a failed limit can be traced to the query that caused it.
      ++f.others;
      std::cout << "[ other    ] " << p.peptide << " " << p.charge << "+ e-value " << p.bestEValue << " query "
                << p.bestQuery << "\n";
    }
  }
  return f;
}

TEST_F(CometIdentification, FindsTheGeneratorsPeptidesAtOnePercentFdr) {
  std::set<PeptideKey> expected;
  // The table may list a sequence at several charges; each pair is a peptide of its own, as in
  // identifiedPeptides.
  for (const auto& row : s_table) expected.emplace(row.sequence, row.charge);
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> settings;
  };
  const Case cases[] = {
      {"defaults", {}},
      {"centroiding off", {{"MSMSCentroidEnable", "0"}}},
      {"5 peaks needed", {{"MSMSAveNeedXPeaks", "5"}}},
      {"precursor tolerance 0.05", {{"MSMSAvePrecursorTol", "0.05"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from no settings, or the value of the case before would still apply.
    registry::deleteKeyTree(registry::Hive::CurrentUser, kSettingsKey);
    for (const auto& [name, value] : c.settings) registry::setString(registry::Hive::CurrentUser, kSettingsKey, name, value);
    // The case's position in the array, taken from its address, names the folder: "all-0", "all-1"
    // and so on. The loop has to go by reference for this, since a copy would lie outside the
    // array.
    const CometOutcome outcome = exportAndSearch(std::string("all-") + std::to_string(&c - cases));
    const Figures f = compare(outcome, expected, {});
    std::cout << "[ figures  ] " << c.name << ": " << f.found << " of " << f.expected
              << " generated peptides identified at 1 % FDR, " << f.others << " others; " << outcome.acceptedMatches
              << " of " << outcome.queries << " queries accepted, " << outcome.decoyMatches << " decoy matches\n";
    // Whole-number arithmetic instead of a division: of 50 expected peptides at least 40 have to
    // be found, since 40 * 10 = 50 * 8.
    EXPECT_GE(f.found * 10, f.expected * 8);  // at least 80 %
    // With 49 peptides found no other is tolerated, with 50 one is.
    EXPECT_LE(f.others * 50, f.found);         // at most 2 % of those found
  }
}

TEST_F(CometIdentification, FindsThePeptidesOfASelectedRegion) {
  // Peptides all of whose product scans lie in the region must be found; those with some of them
  // in it (within one cycle of its edges) may be.
  const double start = 1.5, end = 2.5, cycle = 0.02;
  std::set<PeptideKey> inside, nearby;
  for (const auto& row : s_table) {
    // A peptide without product scans cannot be identified from the export, and it has no scan
    // times to compare.
    if (row.productScans == 0) continue;
    if (row.firstProductTime >= start && row.lastProductTime <= end) inside.emplace(row.sequence, row.charge);
    // Any overlap with the region widened by one cycle counts. A peptide scanned from 1.40 to 1.49
    // is nearby, as 1.49 >= 1.48, but not inside, so finding it is no error and missing it
    // neither.
    if (row.lastProductTime >= start - cycle && row.firstProductTime <= end + cycle) nearby.emplace(row.sequence, row.charge);
  }
  // Guards against a region with so few peptides that the share found would mean little.
  ASSERT_GE(inside.size(), 10u);
  const CometOutcome outcome = exportAndSearch("region", {"1.5-2.5"});
  const Figures f = compare(outcome, inside, nearby);
  std::cout << "[ figures  ] region " << start << "-" << end << " min: " << f.found << " of " << f.expected
            << " peptides eluting inside identified, " << outcome.peptides.size() << " in all, " << f.others
            << " from elsewhere\n";
  EXPECT_GE(f.found * 10, f.expected * 8);
  // Stricter than in the test on the whole run: peptides at the edges are already covered by the
  // nearby set, so whatever is left comes from outside the region.
  EXPECT_EQ(f.others, 0u);
}

// A query file's blocks, each as its lines before the peaks and its peak lines ("m/z intensity").
struct QueryBlock {
  std::vector<std::string> header;
  std::vector<std::string> peaks;
};

struct SplitQuery {
  std::string preamble;  // the lines before the first block
  std::vector<QueryBlock> blocks;
};

// Takes a query file apart so that single parts can be changed. Header lines and peaks are told
// apart by the first character, a digit for peaks. Lines between blocks go into the preamble too,
// so joinQuery writes them before the first block; the search is not affected, because engineInput
// ignores lines outside blocks.
SplitQuery splitQuery(const std::string& text) {
  SplitQuery q;
  std::istringstream in(text);
  bool inBlock = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "BEGIN IONS") {
      inBlock = true;
      q.blocks.emplace_back();
    } else if (line == "END IONS") {
      inBlock = false;
    } else if (!inBlock) {
      q.preamble += line + "\r\n";
    } else if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) {
      q.blocks.back().peaks.push_back(line);
    } else {
      q.blocks.back().header.push_back(line);
    }
  }
  return q;
}

// Writes CR LF throughout, whatever the line ends were that splitQuery removed.
std::string joinQuery(const SplitQuery& q) {
  std::string text = q.preamble;
  for (const QueryBlock& b : q.blocks) {
    text += "BEGIN IONS\r\n";
    for (const std::string& line : b.header) text += line + "\r\n";
    for (const std::string& line : b.peaks) text += line + "\r\n";
    text += "END IONS\r\n";
  }
  return text;
}

// "VALUE REST" with delta added to VALUE.
std::string shiftedNumber(const std::string& text, double delta) {
  const std::size_t space = text.find(' ');
  char buf[32];
  // "100.5 20" with 5.3 added becomes "105.80000 20". Without a space the whole text is the
  // number, and stod throws when it does not begin with one.
  std::snprintf(buf, sizeof buf, "%.5f", std::stod(text.substr(0, space)) + delta);
  return buf + (space == std::string::npos ? std::string() : text.substr(space));
}

TEST_F(CometIdentification, AQueryThatIsNotTheRunsIdentifiesAlmostNothing) {
  // The same search on the query file altered so that its spectra no longer fit their peptides:
  // the identifications must come from the spectra, not from the database or the decoy count.
  std::set<PeptideKey> expected;
  for (const auto& row : s_table) expected.emplace(row.sequence, row.charge);
  // The unaltered query sets the standard: the limits below are relative to what it finds, not to
  // the generator's list.
  const CometOutcome real = exportAndSearch("control");
  const SplitQuery query = splitQuery(readFile(s_folder / "control" / "query.qgf"));
  // Makes sure that splitQuery sees the same blocks as the search, or the alterations would miss
  // some of them.
  ASSERT_EQ(query.blocks.size(), static_cast<std::size_t>(real.queries));
  const Figures truth = compare(real, expected, {});

  struct Case {
    const char* name;
    std::function<void(SplitQuery&)> alter;
  };
  const Case cases[] = {
      {"fragments 5.3 m/z higher",
       [](SplitQuery& q) {
         // Precursors stay as they were, so the engine still has the same candidate peptides and
         // only the fragment evidence is gone.
         for (QueryBlock& b : q.blocks)
           for (std::string& peak : b.peaks) peak = shiftedNumber(peak, 5.3);
       }},
      {"fragments of a query half the run away",
       [](SplitQuery& q) {
         const std::size_t n = q.blocks.size();
         // Copied first, because the loop below overwrites the blocks it would otherwise still
         // have to read from.
         std::vector<std::vector<std::string>> peaks;
         for (const QueryBlock& b : q.blocks) peaks.push_back(b.peaks);
         // Rotates the peak lists by half the number of blocks: with 10 blocks, block 0 gets the
         // peaks of 5 and block 7 those of (7 + 5) % 10 = 2. No peaks are lost, they only sit
         // under the wrong precursor.
         for (std::size_t i = 0; i < n; ++i) q.blocks[i].peaks = peaks[(i + n / 2) % n];
       }},
      {"precursors 10 m/z higher",
       [](SplitQuery& q) {
         // At m/z 500 a shift of 10 is 20000 ppm, far beyond the precursor tolerance of 30 ppm, so
         // the right peptide is no longer a candidate.
         for (QueryBlock& b : q.blocks)
           for (std::string& line : b.header)
             if (line.rfind("PEPMASS=", 0) == 0) line = "PEPMASS=" + shiftedNumber(line.substr(8), 10.0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = s_folder / ("control-" + std::to_string(&c - cases));
    fs::create_directories(folder);
    // A fresh copy for each case, so that the alterations do not add up.
    SplitQuery altered = query;
    c.alter(altered);
    writeFile(folder / "query.qgf", joinQuery(altered));
    const CometOutcome outcome = search(folder);
    const Figures f = compare(outcome, expected, {});
    std::cout << "[ figures  ] " << c.name << ": " << f.found << " of " << f.expected << " generated peptides, "
              << f.others << " others (the query as written: " << truth.found << ")\n";
    // The altered file has to be read as the same number of blocks: a damaged file that yields no
    // queries would also find few peptides and pass for the wrong reason.
    EXPECT_EQ(outcome.queries, real.queries);
    // With 60 peptides found in the real query, at most 3 may remain.
    EXPECT_LE(f.found * 20, truth.found);  // at most 5 % of the real figure
  }
}

// ---- the server with the engine behind it ----

struct RunningServer {
  system::StartedProgram program{-1};
  // Stays 0 when the server did not print its first line in time; the tests check this before they
  // connect.
  int port = 0;
  std::string firstLine;
};

RunningServer startServer(const fs::path& folder, const std::vector<std::string>& extra,
                          const std::vector<std::pair<std::string, std::string>>& environment = {}) {
  system::StartOptions options;
  options.outputFile = folder / "server.out";
  options.environment = environment;
  // The server is given port 0 and chooses a free one itself, so tests running side by side do not
  // collide; the number is read from its first line.
  std::vector<std::string> argv = {SEARCH_SERVER_PATH, "--port", "0", "--store", (folder / "store").string()};
  argv.insert(argv.end(), extra.begin(), extra.end());
  RunningServer server;
  server.program = system::startProgram(argv, options);
  // The line break is part of the pattern, so a line that is only half written is not taken for
  // the whole.
  const std::regex first(R"(^(Listening on http://127\.0\.0\.1:(\d+)/[^\n]*)\n)");
  std::smatch m;
  std::string text;
  // Looks at the output every 10 ms, 500 times at most, which gives the server about 5 seconds to
  // start.
  for (int i = 0; i < 500 && !std::regex_search(text, m, first); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    text = readFile(folder / "server.out");
  }
  // Searched once more because the loop may end on its count right after a last read that nobody
  // has looked at yet.
  if (std::regex_search(text, m, first)) {
    server.firstLine = m[1];
    server.port = std::stoi(m[2]);
  }
  return server;
}

httplib::Result upload(int port, const std::string& query, const std::string& search = "MIS") {
  httplib::Client client("127.0.0.1", port);
  // The answer arrives only after the engine has finished, hence a read timeout of a minute.
  client.set_read_timeout(60, 0);
  const httplib::MultipartFormDataItems items = {
      {"COM", "Example run", "", ""}, {"SEARCH", search, "", ""}, {"File", query, "example.qgf", "application/octet-stream"}};
  return client.Post("/cgi/nph-search.pl", items);
}

TEST_F(CometIdentification, TheServersAnswerPageListsTheIdentifiedPeptides) {
  // The same query searched without the server gives the figures and rows the page has to show.
  const CometOutcome direct = exportAndSearch("served");
  const fs::path folder = s_folder / "server";
  fs::create_directories(folder);
  RunningServer server = startServer(folder, {"--engine", "comet", "--fasta", fasta().string()});
  ASSERT_NE(server.port, 0) << readFile(folder / "server.out");
  EXPECT_EQ(server.firstLine, "Listening on http://127.0.0.1:" + std::to_string(server.port) + "/");
  const std::string query = readFile(s_folder / "served" / "query.qgf");
  // Both uploads are made before the server is stopped, and their answers are checked only
  // afterwards, so a failed check does not leave the server running.
  const auto answer = upload(server.port, query);
  const auto fingerprint = upload(server.port, "SEARCH=PMF\r\nREPTYPE=Protein\r\n500.1 10\r\n", "PMF");
  ::kill(server.program.pid, SIGTERM);
  // Also checks that the server ends with status 0 on SIGTERM instead of being killed by it.
  EXPECT_EQ(system::waitForProgram(server.program), 0);
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status, 200);
  const std::string& page = answer->body;
  EXPECT_THAT(page, HasSubstr("<span id=\"identified\">" + std::to_string(direct.peptides.size()) + "</span> peptides"));
  std::size_t rows = 0;
  for (std::size_t at = page.find("<tr class=\"peptide\">"); at != std::string::npos;
       at = page.find("<tr class=\"peptide\">", at + 1))
    ++rows;
  EXPECT_EQ(rows, direct.peptides.size());
  ASSERT_FALSE(direct.peptides.empty());
  // Spells out the neighbouring cells as cometResultHtml writes them, so a change to its markup
  // has to be made here as well.
  EXPECT_THAT(page, HasSubstr("<td class=\"sequence\">" + direct.peptides[0].peptide + "</td><td class=\"charge\">" +
                              std::to_string(direct.peptides[0].charge) + "+</td>"));
  // The stored search holds the upload and the engine's files, linked from the page.
  const fs::path stored = folder / "store" / "00001";
  // The upload has to be kept byte for byte, its CR LF line ends included.
  EXPECT_EQ(readFile(stored / "query.dat"), query);
  for (const char* name : {"comet-query.txt", "comet.params", "comet.log", "identifications.tsv"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(fs::exists(stored / name));
    EXPECT_THAT(page, HasSubstr("<a href=\"/searches/00001/" + std::string(name) + "\">"));
  }
  // Only the beginning is compared, because the engine's first line also holds the time of the
  // run; identifications.tsv has no such field and has to be identical to the direct result.
  EXPECT_THAT(readFile(stored / "comet-query.txt"), ::testing::StartsWith("CometVersion "));
  EXPECT_EQ(readFile(stored / "identifications.tsv"), identificationsTable(direct));
  ASSERT_TRUE(fingerprint);
  EXPECT_THAT(fingerprint->body, HasSubstr("A peptide mass fingerprint is stored, not searched"));
}

// A plain test outside the fixture, so it also runs where comet-ms is not installed.
TEST(CometServer, SaysOnItsFirstLineWhenTheEngineIsMissing) {
  const fs::path folder = makeFolder("quorvex_noengine_");
  writeFile(folder / "db.fasta", std::string(lumeris::exampleProteinsFasta()));
  // An empty folder as the whole PATH hides the engine even on a machine that has it.
  fs::create_directories(folder / "empty");
  RunningServer server = startServer(folder, {"--engine", "comet", "--fasta", (folder / "db.fasta").string()},
                                     {{"PATH", (folder / "empty").string()}});
  ASSERT_NE(server.port, 0) << readFile(folder / "server.out");
  // The server starts all the same and says so on its first line; the whole line is compared.
  EXPECT_EQ(server.firstLine, "Listening on http://127.0.0.1:" + std::to_string(server.port) +
                                  "/ (the search engine comet-ms is not installed: searches are stored, not searched)");
  const std::string query = "SEARCH=MIS\r\nREPTYPE=Peptide\r\nBEGIN IONS\r\nPEPMASS=500.2\r\n100 1\r\nEND IONS\r\n";
  const auto answer = upload(server.port, query);
  ::kill(server.program.pid, SIGTERM);
  EXPECT_EQ(system::waitForProgram(server.program), 0);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_THAT(answer->body, HasSubstr("comet-ms is not installed"));
  // Without the engine the search is not run, but the upload is still stored unchanged.
  EXPECT_EQ(readFile(folder / "store" / "00001" / "query.dat"), query);

  // Engine arguments that cannot work are refused before the server starts.
  const std::string db = (folder / "db.fasta").string();
  // In order: an unknown engine, the engine without a database, a database file that does not
  // exist, a database without an engine, and an option without its value.
  const std::vector<std::vector<std::string>> bad = {{"--engine", "tandem", "--fasta", db},
                                                     {"--engine", "comet"},
                                                     {"--engine", "comet", "--fasta", (folder / "none.fasta").string()},
                                                     {"--fasta", db},
                                                     {"--engine"}};
  for (const auto& args : bad) {
    std::vector<std::string> argv = {SEARCH_SERVER_PATH, "--port", "0", "--store", (folder / "store").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    // Waits for the program to end, so arguments that were wrongly accepted would show as a server
    // that keeps running, not as another status.
    EXPECT_EQ(system::runProgram(argv), 2) << args[0];
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace quorvex::searchserver

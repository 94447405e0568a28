/*
 * Generates example runs into a test folder, reads them back through MzmlFile, and compares what
 * comes out with the returned summary and the peptide table. The tests cover the default form, the
 * profile form, the link between product scans and peptides, the checksum, repeatability and
 * refused arguments. checkPeptidesOfRun holds the peptide checks that the bundled proteins and a
 * separate FASTA file have in common. The tests write into one folder, so each uses file names of
 * its own.
 */
#include "ExampleGenerator.h"

#include <expat.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "FileInfoReport.h"
#include "MzmlFile.h"
#include "Peptides.h"
#include "ScanTypes.h"

#include "DataTestSupport.h"

namespace lumeris {
namespace {

std::filesystem::path testDir() {
  return testing::testFolder("example");
}

// Binary mode keeps the bytes as they are on disk, which the checksum and equality tests depend
// on. A file that can't be opened gives an empty string, not an error.
std::string readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ExampleGenerator, WritesWellFormedIndexedMzmlThatReadsBack) {
  const auto path = testDir() / "example.mzML";
  const ExampleSummary summary = makeExample(path, 40, 7);
  EXPECT_EQ(summary.cycles, 40);
  EXPECT_EQ(summary.surveyScans, 40);
  EXPECT_GT(summary.productScans, 40);
  EXPECT_EQ(summary.bytes, std::filesystem::file_size(path));
  // The output must stand under its final name alone, with no partial file beside it.
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".part"));

  const std::string text = readAll(path);
  XML_Parser parser = XML_ParserCreate(nullptr);
  // XML_TRUE marks the buffer as the end of the document, so a run cut off before its closing tags
  // fails here. Expat takes the length as an int, which limits this check to files below 2 GiB.
  const bool wellFormed = XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK;
  EXPECT_TRUE(wellFormed) << XML_ErrorString(XML_GetErrorCode(parser)) << " at line " << XML_GetCurrentLineNumber(parser);
  XML_ParserFree(parser);

  auto f = MzmlFile::open(path);
  // Getting OffsetIndex means the reader accepted the index written in the file and did not have
  // to fall back on another source. On failure the reader's reason for rejecting it is printed.
  EXPECT_EQ(f->indexSource(), MzmlIndexSource::OffsetIndex) << f->indexRejection();
  EXPECT_EQ(f->spectraOfLevel(1), 40u);
  EXPECT_EQ(f->spectraOfLevel(2), static_cast<std::size_t>(summary.productScans));
  EXPECT_EQ(f->cycleCount(1, 0), 40);
  EXPECT_EQ(f->experimentCount(1, 0), 6);  // survey + top 5
  EXPECT_TRUE(isDataDependentSample(*f, 1));

  std::set<int> charges;
  std::map<long long, std::vector<int>> cyclesOfPrecursor;
  // Experiment 0 is the survey scan of a cycle and experiments 1 to 5 are its product scans.
  for (int c = 0; c < f->cycleCount(1, 0); ++c) {
    const ScanInfo survey = f->scanInfo(1, 0, 0, c);
    EXPECT_FALSE(survey.centroided);
    const auto points = f->scanPoints(1, 0, 0, c);
    EXPECT_EQ(points.size(), survey.pointCount.value());
    double sum = 0.0;
    for (const Point& p : points) sum += p.intensity;
    // The tolerance is relative: a sum of 1e9 allows a difference of 0.001.
    EXPECT_NEAR(survey.tic, sum, sum * 1e-12);
    for (int e = 1; e < 6; ++e) {
      // A cycle may hold fewer than five product scans, so an empty slot is no failure here.
      if (!f->hasScan(1, 0, e, c)) continue;
      const ScanInfo product = f->scanInfo(1, 0, e, c);
      EXPECT_TRUE(product.centroided);
      EXPECT_GT(product.precursorMz, 300.0);
      EXPECT_GT(product.time, survey.time);
      charges.insert(product.charge);
      // Rounding to a tenth of an m/z unit makes an integer key, so 582.319 becomes 5823 and small
      // differences between picks of one precursor mostly fall together. Cycles are appended in
      // ascending order, which the neighbour comparison below relies on.
      cyclesOfPrecursor[std::llround(product.precursorMz * 10)].push_back(c);
      EXPECT_FALSE(f->scanPoints(1, 0, e, c).empty());
    }
  }
  EXPECT_TRUE(charges.count(2) && charges.count(3));
  // The set is ordered, so its last element is the highest charge seen.
  EXPECT_LE(*charges.rbegin(), 4);
  // Some precursor is picked again in the next cycle.
  bool reselected = false;
  for (const auto& [mz, cycles] : cyclesOfPrecursor) {
    // Comparing neighbours is enough because the list is sorted. Cycles 4, 5, 9 count through 5 =
    // 4 + 1, while a precursor seen twice within one cycle does not count by itself.
    for (std::size_t i = 1; i < cycles.size(); ++i) reselected = reselected || cycles[i] == cycles[i - 1] + 1;
  }
  EXPECT_TRUE(reselected);
}

// The profile form: every scan a profile over its whole grid (the noise floor too, so every scan
// of a kind has the same m/z values), plain mzML that the reader indexes by scanning, and product
// scans whose strongest points sit on the fragments of their peptide.
TEST(ExampleGenerator, ProfileFormWritesWholeGridsInPlainMzml) {
  const auto path = testDir() / "profile.mzML";
  ExampleOptions options;
  options.cycles = 6;
  options.seed = 3;
  options.profile = true;
  options.productsPerCycle = kProfileProductsPerCycle;
  const ExampleSummary summary = makeExample(path, options);
  EXPECT_EQ(summary.surveyScans, 6);
  // The product count is exact here, since each cycle of this form fills all its product slots;
  // the default form may leave some empty.
  EXPECT_EQ(summary.productScans, 6 * kProfileProductsPerCycle);
  const std::string text = readAll(path);
  EXPECT_EQ(text.find("indexedmzML"), std::string::npos);
  // This is the mzML term for a centroided scan, so its absence covers survey and product scans
  // alike.
  EXPECT_EQ(text.find("centroid spectrum"), std::string::npos);

  auto f = MzmlFile::open(path);
  EXPECT_NE(f->indexSource(), MzmlIndexSource::OffsetIndex);
  ASSERT_EQ(f->experimentCount(1, 0), 1 + kProfileProductsPerCycle);
  std::vector<Point> firstProduct;
  for (int c = 0; c < f->cycleCount(1, 0); ++c) {
    EXPECT_FALSE(f->scanInfo(1, 0, 0, c).centroided);
    EXPECT_EQ(f->scanPoints(1, 0, 0, c).size(), static_cast<std::size_t>(kProfileSurveyPoints));
    for (int e = 1; e <= kProfileProductsPerCycle; ++e) {
      ASSERT_TRUE(f->hasScan(1, 0, e, c));
      const ScanInfo product = f->scanInfo(1, 0, e, c);
      EXPECT_FALSE(product.centroided);
      const auto points = f->scanPoints(1, 0, e, c);
      ASSERT_EQ(points.size(), static_cast<std::size_t>(kProfileProductPoints));
      // The first product scan read becomes the reference grid for the ones after it.
      if (firstProduct.empty()) firstProduct = points;
      // A sample of the grid is compared, every 997th point, and with exact equality: the m/z
      // values must be the same doubles, not just close ones.
      for (std::size_t i = 0; i < points.size(); i += 997) EXPECT_EQ(points[i].mz, firstProduct[i].mz);
      // The strongest point is a signal well above the floor of a few counts.
      double strongest = 0;
      for (const Point& p : points) strongest = std::max(strongest, p.intensity);
      EXPECT_GT(strongest, 100.0);
    }
  }
}

// Every product scan is the fragment spectrum of a peptide of the table (its precursor and
// charge), the table counts the scans, and the peptides are tryptic peptides of the proteins.
void checkPeptidesOfRun(const std::filesystem::path& run, const ExampleSummary& summary,
                        const std::vector<Protein>& proteins) {
  EXPECT_EQ(summary.peptideTable, peptideTablePath(run));
  const std::vector<ExamplePeptide> table = readPeptideTable(summary.peptideTable);
  // A failed ASSERT leaves only this function, and the calling test carries on after it.
  ASSERT_EQ(table.size(), static_cast<std::size_t>(summary.peptides));
  std::set<std::string> tryptic;
  for (const Protein& p : proteins) {
    // The options are one missed cleavage and 7 to 25 residues. A table row outside these limits
    // fails the lookup below.
    for (const DigestPeptide& d : trypticDigest(p.sequence, {1, 7, 25})) tryptic.insert(d.sequence);
  }
  int scans = 0;
  for (const ExamplePeptide& row : table) {
    SCOPED_TRACE(row.sequence + " " + std::to_string(row.charge) + "+");
    EXPECT_TRUE(tryptic.count(row.sequence));
    // The expected m/z is (M + z * proton) / z: a neutral mass of 1162.62 at charge 2 gives
    // (1162.62 + 2.01) / 2, about 582.32.
    EXPECT_NEAR(row.precursorMz, (*peptideMass(row.sequence) + row.charge * kProtonMass) / row.charge, 1e-5);
    EXPECT_GE(row.charge, 1);
    EXPECT_LE(row.charge, 4);
    scans += row.productScans;
  }
  EXPECT_EQ(scans, summary.productScans);

  auto f = MzmlFile::open(run);
  int matched = 0, present = 0, expected = 0;
  for (int c = 0; c < f->cycleCount(1, 0); ++c) {
    for (int e = 1; e < f->experimentCount(1, 0); ++e) {
      if (!f->hasScan(1, 0, e, c)) continue;
      const ScanInfo product = f->scanInfo(1, 0, e, c);
      const ExamplePeptide* peptide = nullptr;
      for (const ExamplePeptide& row : table) {
        // A row matches on charge, on m/z within 30 ppm (0.018 at m/z 600) and on time, because
        // one peptide can have several rows at different times. Dividing the scan time by 60
        // brings it to the unit of the table, and 1e-4 of slack keeps scans at either end of the
        // window. If several rows match, the last one is used.
        if (row.charge == product.charge && std::abs(row.precursorMz - product.precursorMz) < row.precursorMz * 30e-6 &&
            row.productScans > 0 && product.time / 60.0 > row.firstProductTime - 1e-4 &&
            product.time / 60.0 < row.lastProductTime + 1e-4)
          peptide = &row;
      }
      ASSERT_NE(peptide, nullptr) << "product scan at " << product.precursorMz << ", " << product.charge << "+";
      // Most of the singly charged y ions from y3 on are there, within 0.01 (some are missing,
      // as in real spectra).
      const auto points = f->scanPoints(1, 0, e, c);
      for (const FragmentIon& ion : fragmentIons(peptide->sequence, 1)) {
        if (ion.series != 'y' || ion.number < 3 || ion.mz > 2000.0) continue;
        ++expected;
        // This counts points, not ions, so two points within 0.01 of one ion add two.
        for (const Point& p : points) present += std::abs(p.mz - ion.mz) < 0.01 ? 1 : 0;
      }
      ++matched;
    }
  }
  EXPECT_EQ(matched, summary.productScans);
  // Multiplying before dividing keeps the integer arithmetic from truncating the fraction to zero.
  // With 1000 expected ions, present must lie between 601 and 949. The upper bound makes a run
  // with complete ladders fail too.
  EXPECT_GT(present, expected * 6 / 10);
  EXPECT_LT(present, expected * 95 / 100);
}

TEST(ExampleGenerator, ProductScansAreFragmentSpectraOfTheTablesPeptides) {
  const auto path = testDir() / "peptides.mzML";
  const ExampleSummary summary = makeExample(path, 40, 7);
  EXPECT_EQ(summary.peptides, 24);
  checkPeptidesOfRun(path, summary, parseFasta(exampleProteinsFasta(), "bundled"));

  // Peptides of another FASTA file; a file without one usable peptide writes nothing.
  const auto fasta = testDir() / "one.fasta";
  // The temporary stream is closed at the end of this statement, so the whole file is on disk
  // before makeExample reads it.
  std::ofstream(fasta) << ">sp|P0CG48|UBC_HUMAN Ubiquitin\n"
                          "MQIFVKTLTGKTITLEVEPSDTIENVKAKIQDKEGIPPDQQRLIFAGKQLEDGRTLSDYNIQKESTLHLVLRLRGG\n";
  ExampleOptions options;
  options.cycles = 20;
  options.fasta = fasta;
  const auto other = testDir() / "ubiquitin.mzML";
  const ExampleSummary made = makeExample(other, options);
  checkPeptidesOfRun(other, made, readFasta(fasta));
  std::set<std::string> sequences;
  for (const ExamplePeptide& row : readPeptideTable(made.peptideTable)) sequences.insert(row.sequence);
  EXPECT_GE(sequences.size(), 4u);  // every peptide of ubiquitin, again at other times

  // The same path is overwritten, so options.fasta now names this entry. Its longest possible
  // piece is MKAR with four residues, below the minimum of seven.
  std::ofstream(fasta) << ">short\nMKAR\n";
  const auto none = testDir() / "none.mzML";
  EXPECT_THAT([&] { makeExample(none, options); },
              ::testing::ThrowsMessage<DataFileError>(::testing::HasSubstr(fasta.string() + ": no tryptic peptide")));
  // A refused input must leave neither a run nor a peptide table behind.
  EXPECT_FALSE(std::filesystem::exists(none));
  EXPECT_FALSE(std::filesystem::exists(peptideTablePath(none)));
  EXPECT_THAT([&] { readPeptideTable(fasta); },
              ::testing::ThrowsMessage<DataFileError>(::testing::HasSubstr("not a peptide table")));
}

TEST(ExampleGenerator, ChecksumIsTheSha1OfTheFileUpToIt) {
  const auto path = testDir() / "checksum.mzML";
  makeExample(path, 3, 1);
  const std::string text = readAll(path);
  const std::string tag = "<fileChecksum>";
  const auto at = text.find(tag);
  ASSERT_NE(at, std::string::npos);
  // A SHA-1 digest is 40 hex digits, and the hashed bytes include the opening tag itself.
  const std::string stated = text.substr(at + tag.size(), 40);
  const auto prefix = testDir() / "checksum.prefix";
  std::ofstream(prefix, std::ios::binary) << text.substr(0, at + tag.size());
  // Debian's coreutils, independent of the generator's own SHA-1.
  const std::string command = "sha1sum '" + prefix.string() + "'";
  std::FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char digest[41] = {};
  // sha1sum prints the digest before the file name, so the first 40 characters are enough. The
  // 41st element of the array stays zero and ends the string.
  ASSERT_EQ(std::fread(digest, 1, 40, pipe), 40u);
  pclose(pipe);
  EXPECT_EQ(stated, std::string(digest));
}

// The two equal runs have different file names, so equality also requires that the name does not
// enter the bytes. The third run shows that the seed does.
TEST(ExampleGenerator, SameSeedSameBytes) {
  makeExample(testDir() / "a.mzML", 5, 3);
  makeExample(testDir() / "b.mzML", 5, 3);
  makeExample(testDir() / "c.mzML", 5, 4);
  EXPECT_EQ(readAll(testDir() / "a.mzML"), readAll(testDir() / "b.mzML"));
  EXPECT_NE(readAll(testDir() / "a.mzML"), readAll(testDir() / "c.mzML"));
}

TEST(ExampleGenerator, RefusesBadArguments) {
  EXPECT_THAT([] { makeExample(testDir() / "zero.mzML", 0, 1); },
              ::testing::ThrowsMessage<DataFileError>(::testing::HasSubstr("an example needs at least 1 cycle")));
  // The parent folder does not exist, so creating the output has to fail.
  const auto missing = testDir() / "no-such-folder" / "x.mzML";
  EXPECT_THAT([&] { makeExample(missing, 2, 1); },
              ::testing::ThrowsMessage<DataFileError>(::testing::HasSubstr("cannot create")));
  EXPECT_FALSE(std::filesystem::exists(missing.string() + ".part"));
}

}  // namespace
}  // namespace lumeris

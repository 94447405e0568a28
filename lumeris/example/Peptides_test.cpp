/*
 * Checks the peptide code against masses summed here from atom counts, against published m/z
 * values, and against digests and FASTA inputs whose results are written out by hand.
 * residuesByHand is the independent reference: it shares no mass with the residue table under
 * test, so an error in that table shows up as a difference. The digestion and parsing tests run
 * through tables of named cases, and the last test applies the parser and the masses to the
 * bundled proteins.
 */
#include "Peptides.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "DataFile.h"

namespace lumeris {
namespace {

using ::testing::HasSubstr;

// Masses worked out here from elemental compositions (monoisotopic atoms), independently of the
// residue table of the code under test.
constexpr double kC = 12.0, kH = 1.00782503207, kN = 14.0030740048, kO = 15.99491461956, kS = 31.97207100;
constexpr double kElectron = 0.00054857990946;

// Atom counts of one residue. The table below fills them by position, so the order of the fields
// must stay c, h, n, o, s.
struct Composition {
  int c, h, n, o, s;
};
// Residues (amino acid minus water); C with its carbamidomethyl group (C2H3NO).
const std::map<char, Composition> kComposition = {
    {'G', {2, 3, 1, 1, 0}},  {'A', {3, 5, 1, 1, 0}},  {'S', {3, 5, 1, 2, 0}},   {'P', {5, 7, 1, 1, 0}},
    {'V', {5, 9, 1, 1, 0}},  {'T', {4, 7, 1, 2, 0}},  {'C', {5, 8, 2, 2, 1}},   {'L', {6, 11, 1, 1, 0}},
    {'I', {6, 11, 1, 1, 0}}, {'N', {4, 6, 2, 2, 0}},  {'D', {4, 5, 1, 3, 0}},   {'Q', {5, 8, 2, 2, 0}},
    {'K', {6, 12, 2, 1, 0}}, {'E', {5, 7, 1, 3, 0}},  {'M', {5, 9, 1, 1, 1}},   {'H', {6, 7, 3, 1, 0}},
    {'F', {9, 9, 1, 1, 0}},  {'R', {6, 12, 4, 1, 0}}, {'Y', {9, 9, 1, 2, 0}},   {'W', {11, 10, 2, 1, 0}}};

// Sums atoms times atomic masses, without the water of a whole peptide. G gives 24 + 3.023475 +
// 14.003074 + 15.994915 = 57.021464. A letter missing from the table makes at() throw, so it can't
// pass as zero mass.
double residuesByHand(std::string_view residues) {
  double m = 0.0;
  for (char r : residues) {
    const Composition& f = kComposition.at(r);
    m += f.c * kC + f.h * kH + f.n * kN + f.o * kO + f.s * kS;
  }
  return m;
}
// One water is added per peptide, for the H and OH at its two ends.
const double kWaterByHand = 2 * kH + kO;
const double kProtonByHand = kH - kElectron;

TEST(Peptides, MassesAgreeWithElementalCompositions) {
  struct Case {
    const char* sequence;
    double published;  // [M+2H]2+ of the usual albumin standard peptides, to 0.01; 0: none
  };
  const Case cases[] = {
      {"LVNELTEFAK", 582.32}, {"YLYEIAR", 464.25}, {"HLVDEPQNLIK", 653.36},
      {"CCTESLVNR", 569.76},  // both C carbamidomethylated
      {"TITLEVEPSDTIENVK", 0}, {"GLSDGEWQQVLNVWGK", 0}, {"MQIFVK", 0}, {"WGHPYW", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sequence);
    const double byHand = residuesByHand(c.sequence) + kWaterByHand;
    ASSERT_TRUE(peptideMass(c.sequence).has_value());
    EXPECT_NEAR(*peptideMass(c.sequence), byHand, 2e-5);
    // A published value of 0 means there is none, and only the comparison with the atom sum
    // applies.
    if (c.published > 0) {
      // The published figures are for two added protons, so the neutral mass gains two protons and
      // is halved.
      EXPECT_NEAR((byHand + 2 * kProtonByHand) / 2, c.published, 0.01);
    }
  }
  // One letter without a mass makes the whole peptide have none, instead of being skipped in the
  // sum.
  EXPECT_FALSE(peptideMass("PEPTIDEX").has_value());
  EXPECT_FALSE(residueMass('B').has_value());
  EXPECT_NEAR(kProtonMass, kProtonByHand, 1e-7);  // H atom minus electron, less the binding energy
  EXPECT_NEAR(kWaterMass, kWaterByHand, 1e-9);
}

TEST(Peptides, FragmentIonsAreTheBAndYLadders) {
  const std::string seq = "LVNELTEFAK";
  const std::vector<FragmentIon> ions = fragmentIons(seq, 2);
  ASSERT_EQ(ions.size(), 2u * 9u * 2u);  // b1..b9, y1..y9, charges 1 and 2
  const double total = residuesByHand(seq) + kWaterByHand;
  for (const FragmentIon& ion : ions) {
    SCOPED_TRACE(std::string(1, ion.series) + std::to_string(ion.number) + "^" + std::to_string(ion.charge));
    const double neutral = ion.series == 'b' ? residuesByHand(std::string_view(seq).substr(0, ion.number))
                                             : residuesByHand(std::string_view(seq).substr(seq.size() - ion.number)) +
                                                   kWaterByHand;
    EXPECT_NEAR(ion.mz, (neutral + ion.charge * kProtonByHand) / ion.charge, 2e-5);
    // Complementary ions add up to the precursor.
    if (ion.series == 'b' && ion.charge == 1) {
      // b3 and y7 of a ten-residue peptide share no residue and leave none out, so their neutral
      // masses add up to the peptide, with water counted once on the y side.
      const double y = residuesByHand(std::string_view(seq).substr(ion.number)) + kWaterByHand;
      EXPECT_NEAR(neutral + y, total, 1e-9);
    }
  }
  // A few by the usual rules of thumb: y1 of K, y1 of R, b2 of LV.
  EXPECT_NEAR(ions[9 * 2].mz, 147.11280, 1e-4);  // y1, 1+
  EXPECT_NEAR(ions[1 * 2].mz, 213.15975, 1e-4);  // b2, 1+
  // Seven residues at one charge give six b ions at indices 0 to 5, so index 6 is y1.
  EXPECT_NEAR(fragmentIons("YLYEIAR", 1)[6].mz, 175.11895, 1e-4);  // y1 of R
  EXPECT_TRUE(fragmentIons("PEPTIDEX", 2).empty());
  // A single residue has no bond to break, so there are no fragments.
  EXPECT_TRUE(fragmentIons("K", 2).empty());
}

TEST(Peptides, TrypsinCutsAfterKAndRButNotBeforeP) {
  struct Case {
    const char* name;
    std::string protein;
    DigestOptions options;
    std::vector<std::string> peptides;
  };
  // In the first case R is followed by P and is not cut, which leaves the boundaries 0, 2, 14 and
  // 16. The peptides come by start and then by length, so the expected lists test the order too.
  // In the ubiquitin case pieces such as MQIFVK drop out because they have six residues, one below
  // the minimum.
  const Case cases[] = {
      {"proline blocks, missed cleavages", "MKWVTFISLLRPAKGR", {1, 1, 50},
       {"MK", "MKWVTFISLLRPAK", "WVTFISLLRPAK", "WVTFISLLRPAKGR", "GR"}},
      {"ubiquitin, fully cleaved, 7 to 25 residues",
       "MQIFVKTLTGKTITLEVEPSDTIENVKAKIQDKEGIPPDQQRLIFAGKQLEDGRTLSDYNIQKESTLHLVLRLRGG", {0, 7, 25},
       {"TITLEVEPSDTIENVK", "EGIPPDQQR", "TLSDYNIQK", "ESTLHLVLR"}},
      {"KK and RR give one-residue pieces", "AAKKRRAA", {0, 1, 10}, {"AAK", "K", "R", "R", "AA"}},
      {"no site", "ACDEFG", {2, 1, 10}, {"ACDEFG"}},
      {"C-terminal K", "ACDEFK", {1, 1, 10}, {"ACDEFK"}},
      {"empty", "", {1, 1, 10}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> got;
    for (const DigestPeptide& p : trypticDigest(c.protein, c.options)) {
      got.push_back(p.sequence);
      // The stored start must lead back to the same letters in the protein.
      EXPECT_EQ(c.protein.substr(p.start, p.sequence.size()), p.sequence);
    }
    EXPECT_EQ(got, c.peptides);
  }
  const auto withMissed = trypticDigest("MKWVTFISLLRPAKGR", {1, 1, 50});
  // Index 1 is MK joined to the next piece across one uncut K; index 2 is that next piece alone.
  // The R before P inside both is no cut site and does not count as missed.
  EXPECT_EQ(withMissed[1].missedCleavages, 1);
  EXPECT_EQ(withMissed[2].missedCleavages, 0);
}

TEST(Peptides, ReadsFastaAndRefusesWhatIsNotFasta) {
  // One input combines a CRLF line end, lower-case letters, a final star, a blank line and a space
  // inside a sequence, none of which may reach the stored sequences.
  const auto proteins = parseFasta(">sp|P1|ONE first protein\r\nmkwv\nTFIS*\n\n>P2\nAC DE\n", "test.fasta");
  ASSERT_EQ(proteins.size(), 2u);
  EXPECT_EQ(proteins[0].accession, "sp|P1|ONE");
  EXPECT_EQ(proteins[0].description, "first protein");
  EXPECT_EQ(proteins[0].sequence, "MKWVTFIS");
  EXPECT_EQ(proteins[1].accession, "P2");
  EXPECT_EQ(proteins[1].sequence, "ACDE");

  struct Case {
    const char* name;
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"empty", "", "test.fasta: no FASTA entry"},
      {"sequence first", "ACDE\n>P1\nAC\n", "test.fasta: line 1: sequence before the first header line"},
      {"header without accession", ">P1\nAC\n> \nAC\n", "test.fasta: line 3: a header line without an accession"},
      {"entry without sequence", ">P1\nAC\n>P2 empty\n>P3\nAC\n", "test.fasta: line 3: entry P2 has no sequence"},
      {"last entry without sequence", ">P1\nAC\n>P2\n", "test.fasta: line 3: entry P2 has no sequence"},
      {"digit in a sequence", ">P1\nAC1D\n", "test.fasta: line 2: \"1\" is not a residue letter"},
      {"binary", std::string(">P1\nAC\0D\n", 9), "test.fasta: line 2: byte 0x00 is not a residue letter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT([&] { parseFasta(c.text, "test.fasta"); }, ::testing::ThrowsMessage<DataFileError>(HasSubstr(c.message)));
  }
  EXPECT_THAT([] { readFasta("/no/such/proteins.fasta"); },
              ::testing::ThrowsMessage<DataFileError>(HasSubstr("/no/such/proteins.fasta: cannot open")));
}

TEST(Peptides, BundledProteinsAreWellFormed) {
  const auto proteins = parseFasta(exampleProteinsFasta(), "bundled");
  ASSERT_GE(proteins.size(), 5u);
  EXPECT_EQ(proteins[0].accession, "sp|P02769|ALBU_BOVIN");
  EXPECT_EQ(proteins[0].sequence.size(), 607u);
  for (const Protein& p : proteins) {
    SCOPED_TRACE(p.accession);
    // A mass for the whole protein exists only if every letter has one, so this also rules out
    // letters such as X or U in the bundled sequences.
    EXPECT_TRUE(peptideMass(p.sequence).has_value());
  }
}

}  // namespace
}  // namespace lumeris

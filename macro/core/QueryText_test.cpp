/*
 * Pins the exact text that the query writers produce, from single number lines up to whole files.
 * Small inputs are compared with literal strings, CR LF included, while long or random inputs are
 * compared with a plain second computation of the same result. The cases build on one another:
 * peak and raw point lines go into ions blocks, cycle lists go into titles, and titles and blocks
 * go into a group or a file. The counts of peak lines are checked beside the text, because both
 * must apply the same intensity cut.
 */
#include "macro/core/QueryText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "macro/core/QuorvexStringHelper.h"
#include "macro/settings/NumberText.h"
#include "macro/settings/TestSupport.h"

namespace macro::query {
namespace {

using macro::testing::inBothLocales;

// 120.12346 becomes 120.1235 and 0.00001 becomes 0, while PEPMASS keeps all ten decimals: rounding
// belongs to the peak lines and not to the precursor.
TEST(QueryText, FormAForAnIonSearchHasTheIonsBlockWithoutTitleOrCharge) {
  inBothLocales([] {
    const Peak peaks[] = {{120.12346, 10.5}, {230.2, 0.00001}, {445.25, 12.5}};
    // The precursor keeps every digit; peak lines are rounded to 4 decimals; form A has no
    // intensity cut, so the weak point stays (written as 0).
    EXPECT_EQ(currentSpectrumQuery(SearchKind::MsMsIonSearch, 445.2345678901, peaks),
              "SEARCH=MIS\r\n"
              "REPTYPE=Peptide\r\n"
              "BEGIN IONS\r\n"
              "PEPMASS=445.2345678901\r\n"
              "120.1235 10.5\r\n"
              "230.2 0\r\n"
              "445.25 12.5\r\n"
              "END IONS\r\n"
              "\r\n");
  });
}

// The precursor argument is 0 here and leaves no trace in the text: this search kind writes
// neither BEGIN IONS nor PEPMASS.
TEST(QueryText, FormAForAMassFingerprintIsHeaderAndPeaksOnly) {
  inBothLocales([] {
    const Peak peaks[] = {{1000.5, 400}, {2000.12345678, 0.125}};
    EXPECT_EQ(currentSpectrumQuery(SearchKind::PeptideMassFingerprint, 0, peaks),
              "SEARCH=PMF\r\n"
              "REPTYPE=Protein\r\n"
              "1000.5 400\r\n"
              "2000.1235 0.125\r\n"
              "\r\n");
    // Without peaks the header and the closing blank line are still written.
    EXPECT_EQ(currentSpectrumQuery(SearchKind::PeptideMassFingerprint, 0, {}), "SEARCH=PMF\r\nREPTYPE=Protein\r\n\r\n");
  });
}

TEST(QueryText, IonsBlockCutsWeakPointsAndCountsItsPeakLines) {
  inBothLocales([] {
    // The cut is exclusive and applies to the unrounded intensity. 0.000095 is dropped, 0.0000951
    // passes and is then written as 0.0001, and zero and negative values are dropped.
    const Peak peaks[] = {{100.5, 0.000095}, {101.25, 0.0000951}, {102.0, 0.001}, {103.0, 0.0}, {104.0, -1.0},
                          {105.123456, 2000.00004}};
    const RenderedBlock block = ionsBlock({"", 622.0247, 2, "T", peaks});
    EXPECT_EQ(block.text,
              "BEGIN IONS\r\n"
              "PEPMASS=622.0247\r\n"
              "CHARGE=2+\r\n"
              "TITLE=T\r\n"
              "101.25 0.0001\r\n"
              "102 0.001\r\n"
              "105.1235 2000\r\n"
              "END IONS\r\n"
              "\r\n");
    // Six peaks go in and three pass the cut; the header lines of the block are not counted.
    EXPECT_EQ(block.peakLines, 3);
  });
}

TEST(QueryText, IonsBlockWithoutChargeOrPeaksAndWithRawIons) {
  // Raw points have no intensity cut: the area 1e-5 is rounded to 0 and its line stays.
  const RawIonPoint raw[] = {{114.5, 220, 198.25}, {115.10001, 0.5, 1e-5}};
  const std::string rawText = rawIonsBlock(raw);
  EXPECT_EQ(rawText, "#BEGIN RAW IONS\r\n#114.5 220 198.25\r\n#115.1 0.5 0\r\n#END RAW IONS\r\n");
  EXPECT_EQ(rawIonsBlock({}), "#BEGIN RAW IONS\r\n#END RAW IONS\r\n");

  // Charge 0 means unknown, so the CHARGE line is left out instead of being written as 0+. The raw
  // text goes in front of BEGIN IONS unchanged.
  const RenderedBlock block = ionsBlock({rawText, 500, 0, "no charge", {}});
  EXPECT_EQ(block.text, rawText + "BEGIN IONS\r\nPEPMASS=500\r\nTITLE=no charge\r\nEND IONS\r\n\r\n");
  EXPECT_EQ(block.peakLines, 0);
}

// Each control character is replaced by one space, so CR LF gives two spaces and the length of the
// title is kept. A line end left in the title would let the rest of it be read as query lines.
TEST(QueryText, ControlCharactersOfTheTitleBecomeSpaces) {
  struct Case {
    const char* name;
    std::string title, written;
  };
  // The second title is built in pieces because a NUL would end a plain C string: the first piece
  // has an explicit length of 7, and the NUL is added as a counted character. In the third, the
  // literal is split after \xa9, since the c that follows is a hex digit and would be taken into
  // the escape.
  const Case cases[] = {
      {"CR LF cannot start lines of their own", "File: a.tuvi, Sample: x\r\nSEARCH=EVIL\r\nEND IONS",
       "File: a.tuvi, Sample: x  SEARCH=EVIL  END IONS"},
      {"every C0 control", std::string("a\tb\x01\x1f\x0b\x0c", 7) + std::string(1, '\0') + "c",
       "a b     c"},
      {"DEL and UTF-8 are kept", "Probe \x7f \xc3\xa9" "chantillon", "Probe \x7f \xc3\xa9" "chantillon"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RenderedBlock block = ionsBlock({"", 500, 0, c.title, {}});
    EXPECT_EQ(block.text, "BEGIN IONS\r\nPEPMASS=500\r\nTITLE=" + c.written + "\r\nEND IONS\r\n\r\n");
  }
}

// The halves are exact in binary, so they show the rounding rule itself: 0.03125 lies midway
// between 0.0312 and 0.0313 and goes to the even digit 2, while 0.09375 goes up to 0.0938.
TEST(QueryText, PeakAndRawPointLines) {
  inBothLocales([] {
    EXPECT_EQ(peakLine(445.25, 12.5), "445.25 12.5");
    EXPECT_EQ(peakLine(0.125, 0.375), "0.125 0.375");
    // Exact binary halves at the fourth decimal round to even.
    EXPECT_EQ(peakLine(0.03125, 0.09375), "0.0312 0.0938");
    EXPECT_EQ(rawPointLine(114.5, 220, 198.25), "#114.5 220 198.25");
  });
}

// The lines of long blocks (many times the writer's buffer) against a plain writer of the same
// lines, on points of every kind: m/z with all their digits, intensities that are counts, carry
// one decimal or all their digits, weak, zero, negative and huge ones.
TEST(QueryText, LongBlocksWriteTheLinesOfAPlainWriter) {
  // The fixed seed gives the same points on each run, so a failure can be repeated.
  std::mt19937_64 random(16);
  std::uniform_real_distribution<double> mz(50.0, 4000.0);
  std::uniform_real_distribution<double> exponent(-6.0, 16.0);
  std::vector<Peak> peaks;
  std::vector<RawIonPoint> raw;
  for (int i = 0; i < 5000; ++i) {
    double intensity = std::pow(10.0, exponent(random));
    // The index picks the kind of intensity: whole, one decimal, weak or zero, negative, and for
    // remainders 4 and 5 the value with all its digits.
    switch (i % 6) {
      case 0: intensity = std::round(intensity); break;
      case 1: intensity = std::round(intensity * 10) / 10; break;
      // Remainder 2 of 6 splits into 2 and 8 of 12: the first gets exactly the cut, the second
      // gets zero.
      case 2: intensity = i % 12 == 2 ? 0.000095 : 0.0; break;
      case 3: intensity = -intensity; break;
      default: break;
    }
    peaks.push_back({mz(random), intensity});
    raw.push_back({peaks.back().mz, intensity, intensity * 3.25});
  }
  // The reference rounds half to even at 4 decimals and then formats, one string per number and
  // without any block buffer.
  const auto number = [](double value) { return generalNumber(roundHalfEven(value, 4)); };
  std::string lines, strongLines, rawLines;
  int strong = 0;
  for (const Peak& p : peaks) {
    const std::string line = number(p.mz) + " " + number(p.intensity) + "\r\n";
    lines += line;
    // The comma keeps both actions under the condition, so the count and the strong lines grow
    // together.
    if (p.intensity > kMinimumPeakIntensity) strongLines += line, ++strong;
  }
  for (const RawIonPoint& p : raw) rawLines += "#" + number(p.mz) + " " + number(p.height) + " " + number(p.area) + "\r\n";

  const RenderedBlock block = ionsBlock({"", 622.0247, 2, "T", peaks});
  EXPECT_EQ(block.text, "BEGIN IONS\r\nPEPMASS=622.0247\r\nCHARGE=2+\r\nTITLE=T\r\n" + strongLines + "END IONS\r\n\r\n");
  EXPECT_EQ(block.peakLines, strong);
  // The fingerprint form is compared with all lines and the ions block only with the strong ones,
  // as the cut belongs to the ions block.
  EXPECT_EQ(currentSpectrumQuery(SearchKind::PeptideMassFingerprint, 0, peaks),
            "SEARCH=PMF\r\nREPTYPE=Protein\r\n" + lines + "\r\n");
  EXPECT_EQ(rawIonsBlock(raw), "#BEGIN RAW IONS\r\n" + rawLines + "#END RAW IONS\r\n");
}

// Runs hold zero-based cycles with both ends included and are written one-based: {2, 4} gives 3-5
// and {7, 7} gives the single number 8. Experiment numbers are shifted the same way.
TEST(QueryText, CycleRunsAndLists) {
  EXPECT_EQ(cycleRunText({7, 7}), "8");
  EXPECT_EQ(cycleRunText({2, 4}), "3-5");
  const ExperimentCycles experiments[] = {
      {2, {{3, 3}}},
      {0, {}},  // contributed nothing
      {1, {{2, 4}, {7, 7}}},
  };
  // Experiment 3 comes first in the input but last in the text, so the list is ordered by
  // experiment; an entry without runs is left out.
  EXPECT_EQ(cycleList(experiments), "Cycle(s): 3-5, 8 (Experiment 2), 4 (Experiment 3)");
  const ExperimentCycles one[] = {{1, {{119, 121}}}};
  EXPECT_EQ(cycleList(one), "Cycle(s): 120-122 (Experiment 2)");
  const ExperimentCycles closedAndOpen[] = {{0, {{4, 4}, {6, 6}, {9, 12}}}};
  EXPECT_EQ(cycleList(closedAndOpen), "Cycle(s): 5, 7, 10-13 (Experiment 1)");
}

TEST(QueryText, TitlesWithOneAndWithSeveralExperiments) {
  inBothLocales([] {
    const ExperimentCycles one[] = {{1, {{119, 121}}}};
    // Times go in as seconds and come out as minutes: 740.7 / 60 = 12.345. Periods are zero-based,
    // whereas the sample number is written as given.
    TitleInfo info{"run12.tuvi", "BSA digest", 1, 740.7, 767.34, 0, 0, cycleList(one), true};
    EXPECT_EQ(spectrumTitle(info),
              "File: run12.tuvi, Sample: BSA digest (sample number 1), Elution: 12.345 to 12.789 min, Period: 1, "
              "Cycle(s): 120-122 (Experiment 2)");

    const ExperimentCycles several[] = {{1, {{2, 4}, {7, 7}}}, {2, {{3, 3}}}};
    // Equal start and end times give one value, and differing periods give a range. The false flag
    // adds the note on the charge at the end.
    TitleInfo many{"mix.tuvi", "Sample, with comma", 3, 600, 600, 0, 2, cycleList(several), false};
    EXPECT_EQ(spectrumTitle(many),
              "File: mix.tuvi, Sample: Sample, with comma (sample number 3), Elution: 10 min, Periods: 1 to 3, "
              "Cycle(s): 3-5, 8 (Experiment 2), 4 (Experiment 3) (Charge not auto determined)");

    // Times that differ by less than the rounding still give both values.
    TitleInfo close{"a.tuvi", "s", 1, 60.0, 60.00001, 1, 1, "Cycle(s): 1 (Experiment 1)", true};
    EXPECT_EQ(spectrumTitle(close),
              "File: a.tuvi, Sample: s (sample number 1), Elution: 1 to 1 min, Period: 2, Cycle(s): 1 (Experiment 1)");
  });
}

TEST(QueryText, FormBFileWithTwoDefaultChargesIsByteExact) {
  inBothLocales([] {
    testing::ScopedTempDir dir;
    QuorvexStringHelper text;
    text.SetFilename((dir.path() / "query.qgf").string());
    // The search run writes the header through the helper, line by line.
    text.AppendLine("SEARCH=MIS");
    text.AppendLine("REPTYPE=Peptide");
    const ExperimentCycles runs[] = {{1, {{4, 5}}}};
    const std::string title =
        spectrumTitle({"run12.tuvi", "BSA digest", 1, 740.7, 747.0, 0, 0, cycleList(runs), false});
    const Peak peaks[] = {{147.11284, 1200.5}, {175.119, 0.000095}, {262.1397, 35.25}};
    int total = 0;
    // One block is written per assumed charge, with the same title and peaks; only the CHARGE line
    // differs.
    for (int charge : {2, 3}) {
      const RenderedBlock block = ionsBlock({"", 445.2345678, charge, title, peaks});
      text.Append(block.text);
      total += block.peakLines;
    }
    // The file must be closed before its bytes are read, since the text may still sit in the
    // stream's buffer.
    text.CloseFile();
    const std::string blockTail =
        "TITLE=File: run12.tuvi, Sample: BSA digest (sample number 1), Elution: 12.345 to 12.45 min, Period: 1, "
        "Cycle(s): 5-6 (Experiment 2) (Charge not auto determined)\r\n"
        "147.1128 1200.5\r\n"
        "262.1397 35.25\r\n"
        "END IONS\r\n"
        "\r\n";
    EXPECT_EQ(testing::readFileBytes(dir.path() / "query.qgf"),
              "SEARCH=MIS\r\nREPTYPE=Peptide\r\n"
              "BEGIN IONS\r\nPEPMASS=445.2345678\r\nCHARGE=2+\r\n" + blockTail +
              "BEGIN IONS\r\nPEPMASS=445.2345678\r\nCHARGE=3+\r\n" + blockTail);
    EXPECT_EQ(total, 4);  // the same peaks count once per block
  });
}

// A group's blocks: the raw ions in front of every block, and a count of peak lines, known before
// rendering, that is the one rendering reaches (NaN, the cut itself and below write no line).
TEST(QueryText, GroupBlocksPutTheRawIonsInFrontOfEachBlockAndCountTheLinesRenderingWrites) {
  GroupBlocks group;
  group.rawIons = std::vector<RawIonPoint>{{114.5, 220, 198.25}};
  group.pepMass = 445.5;
  group.charges = {2, 3};
  group.title = "T";
  group.peaks = {{147.1, 12}, {148.2, std::nan("")}, {149.3, 0.000095}, {150.4, -3}, {151.5, 0.5}};
  const std::string block = "TITLE=T\r\n147.1 12\r\n151.5 0.5\r\nEND IONS\r\n\r\n";
  const std::string raw = "#BEGIN RAW IONS\r\n#114.5 220 198.25\r\n#END RAW IONS\r\n";
  EXPECT_EQ(group.text(), raw + "BEGIN IONS\r\nPEPMASS=445.5\r\nCHARGE=2+\r\n" + block + raw +
                              "BEGIN IONS\r\nPEPMASS=445.5\r\nCHARGE=3+\r\n" + block);
  // Two of the five peaks pass the cut and each is written for both charges: 2 * 2 = 4.
  EXPECT_EQ(group.peakLineCount(), 4);

  std::mt19937 random(7);
  std::uniform_int_distribution<int> kind(0, 4);
  for (int trial = 0; trial < 200; ++trial) {
    GroupBlocks g;
    // Trials cover one to three charges, including the unknown charge 0, and 0 to 16 peaks.
    g.charges.assign(static_cast<std::size_t>(trial % 3 + 1), trial % 4);
    g.peaks.resize(static_cast<std::size_t>(trial % 17));
    for (Peak& p : g.peaks) {
      // nextafter gives the smallest double above the cut, so a comparison with >= or with a
      // rounded value would show up as a wrong count.
      const double intensities[] = {std::nan(""), kMinimumPeakIntensity, std::nextafter(kMinimumPeakIntensity, 1.0),
                                    -1.0, 50.0};
      p = {100.0 + trial, intensities[kind(random)]};
    }
    std::int64_t rendered = 0;
    for (const int charge : g.charges) rendered += ionsBlock({"", g.pepMass, charge, g.title, g.peaks}).peakLines;
    EXPECT_EQ(g.peakLineCount(), rendered) << "trial " << trial;
  }
}

// This form has no BEGIN IONS and no closing blank line: the text ends with its last peak line.
// appendPeakLine adds the CR LF that peakLine leaves out.
TEST(QueryText, FormCWritesBarePeakLinesThroughTheHelper) {
  inBothLocales([] {
    testing::ScopedTempDir dir;
    QuorvexStringHelper text;
    text.SetFilename((dir.path() / "ms.qgf").string());
    text.Append(headerLines(SearchKind::PeptideMassFingerprint));
    const Peak peaks[] = {{1000.12346, 50.5}, {1500.0, 0.125}};
    appendPeakLines(text, peaks);
    appendPeakLine(text, 2000.00004, 7);
    EXPECT_EQ(text.GetString(), "SEARCH=PMF\r\nREPTYPE=Protein\r\n1000.1235 50.5\r\n1500 0.125\r\n2000 7\r\n");
  });
}

}  // namespace
}  // namespace macro::query

/*
 * Checks the mzML reader from outside: the tests write small runs to disk, open them and compare
 * experiments, cycles, times, points, counters and error messages with expected values. A run
 * starts as a list of SpectrumText, which spectrumXml and document turn into text while noting
 * each spectrum's byte offset for the index at the end; writeFile and openText then hand it to
 * MzmlFile. Faults enter at a chosen stage: ready-made array markup, an IndexTweak, or edits to
 * the finished text. The decode thread setting and TMPDIR belong to the whole process, so whoever
 * changes them puts them back.
 */
#include "MzmlFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libmsnumpress/MSNumpress.hpp>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <random>

#include "Base64.h"
#include "GzipTestSupport.h"
#include "PlausibleValues.h"
#include "ScanSum.h"
#include "ScanTypes.h"

#include "DataTestSupport.h"

namespace lumeris {
namespace {

using ::testing::HasSubstr;

// Each constant closes the accession attribute and opens a name attribute without its last quote,
// because array() supplies the text on both sides. They also serve as type tags: encode() compares
// the pointers, not the characters, so a caller must pass these very constants.
constexpr const char* kF64 = "MS:1000523\" name=\"64-bit float";
constexpr const char* kF32 = "MS:1000521\" name=\"32-bit float";
constexpr const char* kI32 = "MS:1000519\" name=\"32-bit integer";
constexpr const char* kI64 = "MS:1000522\" name=\"64-bit integer";

// Left alone, this is a sound MS1 scan at one minute with two 64-bit points. spectrumXml takes
// defaultArrayLength from the size of mz even when arrays replaces the generated markup, so mz
// must be set to the length such an array is to be checked against.
struct SpectrumText {
  std::string id;
  int level = 1;  // 0: no ms level at all
  std::optional<double> time = 1.0;
  std::string timeUnit = "UO:0000031";
  std::string extra;      // spectrum-level XML
  std::string precursor;  // precursorList XML
  std::vector<double> mz = {100.0, 200.0};
  std::vector<double> intensity = {1.0, 2.0};
  const char* mzType = kF64;
  const char* intType = kF64;
  bool zlib = false;
  std::optional<std::string> arrays;  // replaces the binaryDataArrayList contents
  std::string before;                 // text of the spectrum list before the element
};

// Converts to the wanted type, copies the bytes as they lie in memory, compresses if asked and
// encodes last; a reader undoes this from the end. mzML arrays are little-endian, so this relies
// on a little-endian machine. Two doubles give 16 bytes and so 24 base64 characters.
std::string encode(const std::vector<double>& values, const char* type, bool zlib) {
  std::vector<std::uint8_t> raw;
  auto put = [&](const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    raw.insert(raw.end(), b, b + n);
  };
  for (double v : values) {
    if (type == kF64) {
      put(&v, 8);
    } else if (type == kF32) {
      const float f = static_cast<float>(v);
      put(&f, 4);
    } else if (type == kI32) {
      const auto i = static_cast<std::int32_t>(v);
      put(&i, 4);
    } else {
      // This branch takes whatever is not one of the three tags above, so kI64 itself is not
      // compared. The integer casts cut fractions off, and the tests give these types whole
      // numbers.
      const auto i = static_cast<std::int64_t>(v);
      put(&i, 8);
    }
  }
  if (zlib) {
    // compressBound covers the worst case, so compress2 cannot run out of room. It writes the real
    // length into size, and the buffer is cut to it, as leftover zeros would otherwise be encoded
    // as part of the array.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(size);
    compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6);
    packed.resize(size);
    raw = packed;
  }
  return detail::encodeBase64(raw.data(), raw.size());
}

// The declared encodedLength is the length of the base64 text, not of the bytes. kindParam is a
// whole parameter element saying which array this is, while type only fills in an accession
// attribute.
std::string array(const std::string& kindParam, const std::vector<double>& values, const char* type, bool zlib) {
  const std::string text = encode(values, type, zlib);
  return "<binaryDataArray encodedLength=\"" + std::to_string(text.size()) + "\">\n<cvParam cvRef=\"MS\" accession=\"" + type +
         "\"/>\n<cvParam cvRef=\"MS\" accession=\"" + (zlib ? "MS:1000574\" name=\"zlib compression" : "MS:1000576\" name=\"no compression") +
         "\"/>\n" + kindParam + "\n<binary>" + text + "</binary>\n</binaryDataArray>\n";
}

const std::string kMzParam = "<cvParam cvRef=\"MS\" accession=\"MS:1000514\" name=\"m/z array\"/>";
const std::string kIntParam = "<cvParam cvRef=\"MS\" accession=\"MS:1000515\" name=\"intensity array\"/>";

std::string spectrumXml(const SpectrumText& s, std::size_t index) {
  std::string x = "<spectrum index=\"" + std::to_string(index) + "\" id=\"" + s.id + "\" defaultArrayLength=\"" +
                  std::to_string(s.mz.size()) + "\">\n";
  if (s.level > 0) x += "<cvParam cvRef=\"MS\" accession=\"MS:1000511\" name=\"ms level\" value=\"" + std::to_string(s.level) + "\"/>\n";
  x += s.extra;
  x += "<scanList count=\"1\"><scan>";
  if (s.time) {
    char buf[64];
    // Seventeen significant digits bring a double back exactly, so tests can compare times with
    // EXPECT_EQ, for example 3.05 * 60 for a scan written at 3.05 minutes.
    std::snprintf(buf, sizeof buf, "%.17g", *s.time);
    x += "<cvParam cvRef=\"MS\" accession=\"MS:1000016\" name=\"scan start time\" value=\"" + std::string(buf) +
         "\" unitAccession=\"" + s.timeUnit + "\"/>";
  }
  // A trap in each spectrum: the scan window carries the accession of the scan start time with the
  // value 99. A reader that took the term wherever it stands would mistake it for the scan's time,
  // also in scans that have none.
  x += "<scanWindowList count=\"1\"><scanWindow><cvParam cvRef=\"MS\" accession=\"MS:1000016\" name=\"not a time\" value=\"99\"/>"
       "</scanWindow></scanWindowList></scan></scanList>\n";
  x += s.precursor;
  x += "<binaryDataArrayList count=\"2\">\n";
  // The + binds tighter than ?:, so the replacement stands for both arrays together; a test that
  // sets arrays must supply the intensity array too if it wants one.
  x += s.arrays ? *s.arrays : array(kMzParam, s.mz, s.mzType, s.zlib) + array(kIntParam, s.intensity, s.intType, s.zlib);
  x += "</binaryDataArrayList>\n</spectrum>\n";
  return x;
}

// A value of 0 means leave it out: with selected and charge both 0 the precursor has no selected
// ion at all. std::to_string writes six decimals, so 400.0002 becomes 400.000200 and reads back as
// the same double.
std::string precursorXml(double selected, int charge, double target = 0.0) {
  std::string x = "<precursorList count=\"1\"><precursor>";
  if (target > 0) x += "<isolationWindow><cvParam cvRef=\"MS\" accession=\"MS:1000827\" value=\"" + std::to_string(target) + "\"/></isolationWindow>";
  if (selected > 0 || charge > 0) {
    x += "<selectedIonList count=\"1\"><selectedIon>";
    if (selected > 0) x += "<cvParam cvRef=\"MS\" accession=\"MS:1000744\" value=\"" + std::to_string(selected) + "\"/>";
    if (charge > 0) x += "<cvParam cvRef=\"MS\" accession=\"MS:1000041\" value=\"" + std::to_string(charge) + "\"/>";
    x += "</selectedIon></selectedIonList>";
  }
  x += "<activation/></precursor></precursorList>\n";
  return x;
}

// Ways to spoil the offset index while the spectra stay as they are. The factory functions set one
// fault each; a test that needs two sets the other member by hand. A default object changes
// nothing.
struct IndexTweak {
  static IndexTweak onOffsets(std::function<void(std::vector<std::uint64_t>&)> f) {
    IndexTweak t;
    t.offsets = std::move(f);
    return t;
  }
  static IndexTweak listOffsetBy(long long delta) {
    IndexTweak t;
    t.listOffsetDelta = delta;
    return t;
  }
  static IndexTweak withoutLastEntry() {
    IndexTweak t;
    t.dropLastEntry = true;
    return t;
  }
  // Called with the true offsets after the run is written and before the index is, so it can
  // shift, swap or overwrite entries without touching the text they point into.
  std::function<void(std::vector<std::uint64_t>&)> offsets;
  std::optional<long long> listOffsetDelta;
  std::optional<long> declaredCount;
  bool dropLastEntry = false;
};

enum class Wrap { Plain, Indexed };

// Offsets are sizes of the string built so far, so they match the file only while nothing in front
// of them changes length. Tests that edit an indexed result keep its length, insert behind the
// spectra, or accept stale offsets. A plain run returns before the index, so of the tweaks only
// declaredCount has an effect there.
std::string document(const std::vector<SpectrumText>& spectra, Wrap wrap = Wrap::Indexed, const IndexTweak& tweak = {}) {
  std::string doc = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";
  if (wrap == Wrap::Indexed) doc += "<indexedmzML xmlns=\"http://psi.hupo.org/ms/mzml\">\n";
  doc += "<mzML xmlns=\"http://psi.hupo.org/ms/mzml\" version=\"1.1.0\">\n"
         "<referenceableParamGroupList count=\"1\"><referenceableParamGroup id=\"negMs2\">"
         "<cvParam cvRef=\"MS\" accession=\"MS:1000580\" name=\"MSn spectrum\"/>"
         "<cvParam cvRef=\"MS\" accession=\"MS:1000129\" name=\"negative scan\"/>"
         "</referenceableParamGroup></referenceableParamGroupList>\n"
         "<run id=\"run_x0020_1\">\n<spectrumList count=\"" +
         std::to_string(tweak.declaredCount ? *tweak.declaredCount : static_cast<long>(spectra.size())) + "\">\n";
  std::vector<std::uint64_t> offsets;
  for (std::size_t i = 0; i < spectra.size(); ++i) {
    doc += spectra[i].before;
    // Taken after the text in before, so the offset names the opening bracket of the spectrum
    // element itself; the decoy test counts back from it.
    offsets.push_back(doc.size());
    doc += spectrumXml(spectra[i], i);
  }
  doc += "</spectrumList>\n</run>\n</mzML>\n";
  if (wrap == Wrap::Plain) return doc;
  if (tweak.offsets) tweak.offsets(offsets);
  long long listOffset = static_cast<long long>(doc.size());
  doc += "<indexList count=\"1\">\n<index name=\"spectrum\">\n";
  for (std::size_t i = 0; i < spectra.size(); ++i) {
    // Only the index entry is left out. The spectrum is still in the run and in the declared
    // count, so the two numbers differ by one.
    if (tweak.dropLastEntry && i + 1 == spectra.size()) break;
    doc += "<offset idRef=\"" + spectra[i].id + "\">" + std::to_string(offsets[i]) + "</offset>\n";
  }
  doc += "</index>\n</indexList>\n<indexListOffset>" + std::to_string(listOffset + tweak.listOffsetDelta.value_or(0)) +
         "</indexListOffset>\n<fileChecksum>0</fileChecksum>\n</indexedmzML>\n";
  return doc;
}

// Binary mode keeps newlines and compressed bytes as they are; translated newlines would shift the
// offsets. The stream is a temporary, closed at the end of its statement, so the file is complete
// before its path is returned. A second call with the same name replaces the file.
std::filesystem::path writeFile(const std::string& name, const std::string& text) {
  const auto dir = testing::testFolder("mzml");
  std::ofstream(dir / name, std::ios::binary) << text;
  return dir / name;
}

std::unique_ptr<MzmlFile> openText(const std::string& name, const std::string& text) {
  return MzmlFile::open(writeFile(name, text));
}

SpectrumText ms1(std::string id, double minutes) {
  SpectrumText s;
  s.id = std::move(id);
  s.time = minutes;
  return s;
}

// The centroid flag travels in extra, so a test that assigns extra afterwards drops it. A
// precursor of 0 leaves the selected m/z out.
SpectrumText ms2(std::string id, double minutes, double precursor, int charge = 2) {
  SpectrumText s;
  s.id = std::move(id);
  s.level = 2;
  s.time = minutes;
  s.precursor = precursorXml(precursor, charge);
  s.extra = "<cvParam cvRef=\"MS\" accession=\"MS:1000127\" name=\"centroid spectrum\"/>\n";
  return s;
}

// In file order, s0 has no survey before it and opens cycle 0; s1 with s2, s3 and s4 is cycle 1;
// s5 alone is cycle 2; s6 with s7 and s8 is cycle 3. Experiment 0 holds the surveys, 1 to 3 the
// products by their place in the cycle, and 4 the MS3 scan: five in all.
TEST(MzmlFile, MapsSurveyAndDependentScansToCycles) {
  // MS2 before the first MS1, a cycle with three products, an MS3 scan and a lone survey.
  std::vector<SpectrumText> spectra = {ms2("s0", 0.5, 300.0), ms1("s1", 1.0), ms2("s2", 1.1, 445.23), ms2("s3", 1.2, 500.0),
                             ms2("s4", 1.3, 600.0, 3), ms1("s5", 2.0), ms1("s6", 3.0), ms2("s8", 3.1, 700.0)};
  SpectrumText ms3 = ms2("s7", 3.05, 701.0);
  ms3.level = 3;
  // Position 7 holds s8, so the MS3 scan lands between s6 and s8. It must not use up a product
  // slot: s8 is still expected in experiment 1.
  spectra.insert(spectra.begin() + 7, ms3);
  auto f = openText("mapping.mzML", document(spectra));
  EXPECT_EQ(f->indexSource(), MzmlIndexSource::OffsetIndex);
  EXPECT_EQ(f->indexRejection(), "");
  // The run id is written with _x0020_, the escape for character 0x20, and has to come back with a
  // space.
  EXPECT_EQ(f->sampleName(1), "run 1");
  EXPECT_EQ(f->periodCount(1), 1);
  ASSERT_EQ(f->experimentCount(1, 0), 5);
  EXPECT_EQ(f->experiment(1, 0, 0), (Experiment{8, 0.0}));
  EXPECT_EQ(f->experiment(1, 0, 1), (Experiment{9, 0.0}));
  EXPECT_EQ(f->experiment(1, 0, 3), (Experiment{9, 0.0}));
  EXPECT_EQ(f->experiment(1, 0, 4), (Experiment{13, 0.0}));
  ASSERT_EQ(f->cycleCount(1, 0), 4);  // leading cycle + three surveys
  EXPECT_FALSE(f->hasScan(1, 0, 0, 0));
  EXPECT_EQ(f->cycleTime(1, 0, 0, 0), 30.0);  // the leading cycle takes its first scan's time
  EXPECT_TRUE(f->hasScan(1, 0, 1, 0));
  EXPECT_EQ(f->scanInfo(1, 0, 1, 1).precursorMz, 445.23);
  EXPECT_EQ(f->scanInfo(1, 0, 3, 1).charge, 3);
  EXPECT_EQ(f->scanInfo(1, 0, 1, 1).title, "+TOF Product (445.23): 1.100 min");
  EXPECT_EQ(f->scanInfo(1, 0, 0, 1).title, "+TOF MS: 1.000 min");
  EXPECT_FALSE(f->hasScan(1, 0, 1, 2));
  // Cycle 2 has no product scan, so the time asked for through experiment 1 is that of its survey:
  // 2.0 * 60 = 120.
  EXPECT_EQ(f->cycleTime(1, 0, 1, 2), 120.0);
  EXPECT_TRUE(f->hasScan(1, 0, 4, 3));
  EXPECT_EQ(f->scanInfo(1, 0, 4, 3).time, 3.05 * 60);
  EXPECT_TRUE(f->hasScan(1, 0, 1, 3));
  // Scans that exist are counted, not cycles: experiment 0 has none in cycle 0, and experiment 1
  // has s0, s2 and s8 but none in cycle 2.
  EXPECT_EQ(f->scanCount(1, 0, 0), 3);
  EXPECT_EQ(f->scanCount(1, 0, 1), 3);
  EXPECT_EQ(f->spectraOfLevel(1), 3u);
  EXPECT_EQ(f->spectraOfLevel(2), 5u);
  EXPECT_EQ(f->spectraOfLevel(3), 1u);
  EXPECT_TRUE(isDataDependentSample(*f, 1));
  // The total ion current alone is the scan information's, 0 where there is no scan.
  for (int x = 0; x < 5; ++x)
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(f->scanTic(1, 0, x, c), f->hasScan(1, 0, x, c) ? f->scanInfo(1, 0, x, c).tic : 0.0) << x << " " << c;
}

// The products share one experiment whatever their precursor, and only the MS3 scan goes into a
// second, which gives 2 experiments by 6 cycles with a single scan in each cycle.
TEST(MzmlFile, FileWithoutSurveyMakesEveryScanACycleOfItsOwn) {
  // Repeated and new precursors, an MS3 scan and a scan without a precursor, as a run whose
  // survey scans were left out holds them.
  SpectrumText noPrecursor = ms2("n", 0.7, 0.0, 0);
  // With precursor and charge 0, ms2 still writes a precursor list with an empty entry; clearing
  // the text gives a scan with no list at all.
  noPrecursor.precursor.clear();
  SpectrumText ms3 = ms2("m3", 0.35, 401.0, 0);
  ms3.level = 3;
  auto f = openText("targets.mzML", document({ms2("a1", 0.1, 400.0), ms2("b1", 0.2, 500.0, 3), ms2("a2", 0.3, 400.0002),
                                              ms3, ms2("c1", 0.5, 600.0), noPrecursor}));
  ASSERT_EQ(f->experimentCount(1, 0), 2);
  EXPECT_EQ(f->experiment(1, 0, 0), (Experiment{9, 0.0}));
  EXPECT_EQ(f->experiment(1, 0, 1), (Experiment{13, 0.0}));
  ASSERT_EQ(f->cycleCount(1, 0), 6);
  // Indexed by cycle, which here equals the position in the file. Only the fourth scan, the MS3
  // one, belongs to experiment 1. The scan without a precursor reports an m/z of 0.
  const int expectedExperiment[] = {0, 0, 0, 1, 0, 0};
  const double expectedMz[] = {400.0, 500.0, 400.0002, 401.0, 600.0, 0.0};
  for (int c = 0; c < 6; ++c) {
    SCOPED_TRACE(c);
    const int x = expectedExperiment[c];
    ASSERT_TRUE(f->hasScan(1, 0, x, c));
    // There are just two experiments, so 1 - x is the other one, which must be empty in this cycle
    // and still report the cycle's time.
    EXPECT_FALSE(f->hasScan(1, 0, 1 - x, c));
    EXPECT_EQ(f->scanInfo(1, 0, x, c).precursorMz, expectedMz[c]);
    EXPECT_EQ(f->cycleTime(1, 0, 1 - x, c), f->scanInfo(1, 0, x, c).time);  // the cycle's time is its scan's
  }
  EXPECT_EQ(f->scanInfo(1, 0, 0, 1).charge, 3);
  EXPECT_EQ(f->scanInfo(1, 0, 0, 1).title, "+TOF Product (500): 0.200 min");
  EXPECT_EQ(f->scanCount(1, 0, 0), 5);
  EXPECT_EQ(f->scanCount(1, 0, 1), 1);
  EXPECT_TRUE(isDataDependentSample(*f, 1));

  // Without scans of level 3 there is no MS/MS/MS experiment.
  auto plain = openText("ms2only.mzML", document({ms2("a", 0.1, 400.0), ms2("b", 0.2, 500.0)}));
  ASSERT_EQ(plain->experimentCount(1, 0), 1);
  EXPECT_EQ(plain->cycleCount(1, 0), 2);
}

// One run mixes seconds, milliseconds and minutes, and all must come out in seconds: 90 stays 90,
// and 91500 / 1000 = 91.5, which the title shows as 91.5 / 60 = 1.525 minutes.
TEST(MzmlFile, ReadsTimesFlagsAndGroups) {
  SpectrumText seconds = ms1("sec", 90.0);
  seconds.timeUnit = "UO:0000010";
  SpectrumText millis = ms1("ms", 91500.0);
  millis.timeUnit = "UO:0000028";
  SpectrumText noTime = ms2("none", 0.0, 400.0);
  noTime.time.reset();
  // The group at the head of the document carries both the spectrum type and the negative
  // polarity, so this one reference has to supply the two.
  noTime.extra = "<referenceableParamGroupRef ref=\"negMs2\"/>\n";
  noTime.level = 0;  // the level comes from "MSn spectrum" in the group
  SpectrumText profile = ms1("prof", 2.0);
  profile.extra = "<cvParam cvRef=\"MS\" accession=\"MS:1000128\" name=\"profile spectrum\"/>\n"
                  "<cvParam cvRef=\"MS\" accession=\"MS:1000285\" name=\"total ion current\" value=\"1e6\"/>\n";
  SpectrumText unknown = ms1("unknown", 3.0);
  unknown.level = 0;  // not a mass spectrum: left out
  auto f = openText("times.mzML", document({seconds, millis, noTime, profile, unknown}));
  // Three surveys make three cycles: noTime joins the second as its product, and unknown opens
  // none because it is skipped.
  ASSERT_EQ(f->cycleCount(1, 0), 3);
  EXPECT_EQ(f->cycleTime(1, 0, 0, 0), 90.0);
  EXPECT_EQ(f->cycleTime(1, 0, 0, 1), 91.5);
  const ScanInfo neg = f->scanInfo(1, 0, 1, 1);
  EXPECT_EQ(neg.time, 91.5);  // no start time: the spectrum before it
  EXPECT_EQ(neg.polarity, Polarity::Negative);
  EXPECT_EQ(neg.title, "-TOF Product (400): 1.525 min");
  const ScanInfo plain = f->scanInfo(1, 0, 0, 0);
  EXPECT_FALSE(plain.centroided);  // MS1 without a flag counts as profile
  EXPECT_EQ(plain.tic, 3.0);       // no TIC value: the sum of the intensities
  EXPECT_EQ(plain.pointCount, 2u);
  EXPECT_EQ(f->scanInfo(1, 0, 0, 2).tic, 1e6);
  // A skipped spectrum belongs to no cycle but is still counted, has an id and keeps its place, so
  // spectrum numbers go on matching the file.
  EXPECT_EQ(f->skippedSpectra(), 1u);
  EXPECT_EQ(f->spectrumCount(), 5u);
  EXPECT_EQ(f->spectrumId(4), "unknown");
  EXPECT_EQ(f->spectrumMsLevel(2), 2);
}

// The values suit each type used for them: 100.5, 200.25 and 300.125 are exact in a 32-bit float
// and the intensities are whole numbers, so the points can be compared for equality.
TEST(MzmlFile, DecodesEveryBinaryType) {
  struct Case {
    const char* name;
    const char* mzType;
    const char* intType;
    bool zlib;
    bool intensitiesFirst = false;
  };
  const Case cases[] = {{"64-bit float", kF64, kF64, false},
                        {"32-bit float zlib", kF32, kF32, true},
                        {"32-bit integer", kF64, kI32, false},
                        {"64-bit integer zlib", kF64, kI64, true},
                        {"intensities first", kF64, kF64, false, true},
                        {"intensities first, 32-bit float m/z", kF32, kI32, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpectrumText s = ms1("x", 1.0);
    s.mz = {100.5, 200.25, 300.125};
    s.intensity = {1.0, 20.0, 300.0};
    s.mzType = c.mzType;
    s.intType = c.intType;
    s.zlib = c.zlib;
    if (c.intensitiesFirst) s.arrays = array(kIntParam, s.intensity, c.intType, c.zlib) + array(kMzParam, s.mz, c.mzType, c.zlib);
    auto f = openText("types.mzML", document({s}, Wrap::Plain));
    EXPECT_EQ(f->indexSource(), MzmlIndexSource::StreamingPass);
    EXPECT_EQ(f->scanPoints(1, 0, 0, 0), (std::vector<Point>{{100.5, 1.0}, {200.25, 20.0}, {300.125, 300.0}}));
  }
}

// With no values, defaultArrayLength is 0 and the base64 text is empty. The total ion current is
// then an empty sum, 0, and not an error.
TEST(MzmlFile, EmptySpectrumHasNoPoints) {
  SpectrumText s = ms1("empty", 1.0);
  s.mz.clear();
  s.intensity.clear();
  auto f = openText("empty-spectrum.mzML", document({s}));
  EXPECT_TRUE(f->scanPoints(1, 0, 0, 0).empty());
  EXPECT_EQ(f->scanInfo(1, 0, 0, 0).tic, 0.0);
}

// Unlike array(), this works nothing out: the caller gives attributes, type, compression and
// base64 text just as they should appear, contradictions included. attrs must start with a space,
// as it follows the element name directly.
std::string badArray(const std::string& kindParam, const std::string& attrs, const std::string& params, const std::string& binary) {
  return "<binaryDataArray" + attrs + ">" + params + kindParam + "<binary>" + binary + "</binary></binaryDataArray>";
}

// Each case has one fault and expects the message for it. The spectrum keeps its two default m/z
// values, so defaultArrayLength is 2 unless an array overrides it with arrayLength.
TEST(MzmlFile, UndecodableSpectraGiveClearErrors) {
  const std::string f64 = "<cvParam accession=\"MS:1000523\"/><cvParam accession=\"MS:1000576\"/>";
  const std::string good = encode({100.0, 200.0}, kF64, false);
  const std::string goodInt = array(kIntParam, {1.0, 2.0}, kF64, false);
  struct Case {
    const char* name;
    std::string arrays;
    const char* message;
  };
  // 2305843009213693954 is 2 to the power 61 plus 2. Times 8 bytes, that is 2 to the power 64 plus
  // 16, which wraps to 16 in 64 bits: just the bytes that two values take. A comparison of wrapped
  // byte sizes would accept it, so the message has to come from a check that does not wrap.
  const std::vector<Case> cases = {
      {"broken base64", badArray(kMzParam, "", f64, "AAAA*AAA") + goodInt, "its m/z array holds broken base64: invalid base64 character at position 4"},
      {"wrong array length", badArray(kMzParam, "", f64, encode({1.0, 2.0, 3.0}, kF64, false)) + goodInt,
       "its m/z array holds 3 values where 2 are declared (defaultArrayLength)"},
      {"arrayLength overrides", badArray(kMzParam, " arrayLength=\"4\"", f64, good) + goodInt,
       "its m/z array holds 2 values where 4 are declared (arrayLength)"},
      {"encodedLength mismatch", badArray(kMzParam, " encodedLength=\"10\"", f64, good) + goodInt,
       "its m/z array declares encodedLength 10 but holds 24 base64 characters"},
      {"a compression added to the vocabulary later", badArray(kMzParam, "", "<cvParam accession=\"MS:1000523\"/><cvParam accession=\"MS:1009999\" name=\"some later compression\"/>", good) + goodInt,
       "its m/z array uses the compression MS:1009999 \"some later compression\", which is not supported"},
      {"declared length overflows its byte size", badArray(kMzParam, " arrayLength=\"2305843009213693954\"", f64, good) + goodInt,
       "its m/z array holds 2 values where 2305843009213693954 are declared (arrayLength)"},
      {"declared zlib length overflows its byte size", badArray(kMzParam, " arrayLength=\"2305843009213693954\"", "<cvParam accession=\"MS:1000523\"/><cvParam accession=\"MS:1000574\"/>", encode({1.0, 2.0}, kF64, true)) + goodInt,
       "its m/z array declares 2305843009213693954 values, more than its"},
      {"declared numpress length beyond its bytes", badArray(kMzParam, " arrayLength=\"1000\"", "<cvParam accession=\"MS:1000523\"/><cvParam accession=\"MS:1002313\"/>", good) + goodInt,
       "its m/z array declares 1000 values, more than its 16 MS-Numpress bytes can hold"},
      {"no data type", badArray(kMzParam, "", "<cvParam accession=\"MS:1000576\"/>", good) + goodInt, "its m/z array has no supported binary data type"},
      {"broken zlib", badArray(kMzParam, "", "<cvParam accession=\"MS:1000523\"/><cvParam accession=\"MS:1000574\"/>", good) + goodInt,
       "its m/z array is not valid zlib data"},
      {"zlib claims too much", badArray(kMzParam, " arrayLength=\"100000000\"", "<cvParam accession=\"MS:1000523\"/><cvParam accession=\"MS:1000574\"/>", encode({1.0}, kF64, true)) + goodInt,
       "declares 100000000 values, more than its"},
      {"missing intensities", array(kMzParam, {100.0, 200.0}, kF64, false), "it has no intensity array"},
      {"two m/z arrays", array(kMzParam, {100.0, 200.0}, kF64, false) + array(kMzParam, {100.0, 200.0}, kF64, false) + goodInt, "it has two m/z arrays"},
      {"arrays of different lengths", array(kMzParam, {100.0, 200.0}, kF64, false) + badArray(kIntParam, " arrayLength=\"3\"", f64, encode({1.0, 2.0, 3.0}, kF64, false)),
       "its m/z array holds 2 values but its intensity array 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpectrumText s = ms1("bad", 1.0);
    s.arrays = c.arrays;
    auto f = openText("bad-arrays.mzML", document({ms1("fine", 0.5), s}));  // opening never decodes
    // The sound neighbour is read first, to show that one bad spectrum spoils neither the file nor
    // the others.
    EXPECT_EQ(f->scanPoints(1, 0, 0, 0).size(), 2u);
    try {
      f->scanPoints(1, 0, 0, 1);
      ADD_FAILURE() << "no error";
    } catch (const DataFileError& e) {
      EXPECT_THAT(e.what(), HasSubstr("bad-arrays.mzML: spectrum 1 (id \"bad\"): "));
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
  }
}

// zlib streams of 64-bit values, built and damaged byte by byte.
std::vector<std::uint8_t> packF64(const std::vector<double>& values, int level = 6, int windowBits = 15,
                                  const std::string& dictionary = "") {
  // This calls deflate directly because compress2 offers no choice of window or dictionary. Level
  // 0 stores the bytes without compressing them, and windowBits of 10 means a window of 1024 bytes
  // instead of 32768.
  std::vector<std::uint8_t> plain(values.size() * 8);
  if (!values.empty()) std::memcpy(plain.data(), values.data(), plain.size());
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  // The dictionary has to be set after init and before the first deflate call. The stream header
  // then says that one is needed, and inflate stops there until it is given.
  if (!dictionary.empty()) {
    deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dictionary.data()), static_cast<uInt>(dictionary.size()));
  }
  // The bound depends on the settings made above, so it is asked for only now. With that much room
  // a single deflate call with Z_FINISH completes the stream, and total_out is its true length.
  std::vector<std::uint8_t> packed(deflateBound(&z, static_cast<uLong>(plain.size())));
  z.next_in = plain.data();
  z.avail_in = static_cast<uInt>(plain.size());
  z.next_out = packed.data();
  z.avail_out = static_cast<uInt>(packed.size());
  deflate(&z, Z_FINISH);
  packed.resize(z.total_out);
  deflateEnd(&z);
  return packed;
}

const std::string kZlibF64 = "<cvParam accession=\"MS:1000523\"/><cvParam accession=\"MS:1000574\"/>";

// A run whose second spectrum carries `packed` as its m/z array, declared with `count` values.
std::unique_ptr<MzmlFile> zlibRun(const std::vector<std::uint8_t>& packed, std::size_t count, const std::string& name) {
  // The packed bytes go into spectrum 1, behind a sound one, which is why callers ask for index 1
  // and expect the id z in messages.
  SpectrumText s = ms1("z", 1.0);
  s.mz.assign(count, 1.0);  // sets defaultArrayLength
  // The intensities are valid and match the declared count, so an error that comes up belongs to
  // the m/z array.
  std::vector<double> ones(count, 1.0);
  s.arrays = badArray(kMzParam, "", kZlibF64, detail::encodeBase64(packed.data(), packed.size())) +
             array(kIntParam, ones, kF64, false);
  return openText(name, document({ms1("fine", 0.5), s}));
}

// The values rise by 0.0125 a step while the last part stays below 1e-8, so they are strictly
// ascending and the reader's sorting leaves them in place. That part varies the low-order bytes:
// value 8 is 100 + 0.1 + 1e-9.
std::vector<double> someValues(std::size_t n) {
  std::vector<double> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = 100.0 + static_cast<double>(i) * 0.0125 + static_cast<double>(i % 7) * 1e-9;
  return v;
}

std::vector<double> mzOf(const std::vector<Point>& points) {
  std::vector<double> mz;
  for (const Point& p : points) mz.push_back(p.mz);
  return mz;
}

// The expected results follow zlib's own rules: bytes behind a complete stream are ignored, while
// a wrong or missing check value refuses the array even if its values could be inflated.
TEST(MzmlFile, ZlibArraysDecodeOrFailAsZlibDecides) {
  const auto values = someValues(3000);
  const auto good = packF64(values);
  auto with = [&](std::function<void(std::vector<std::uint8_t>&)> change) {
    auto b = good;
    change(b);
    return b;
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> packed;
    std::size_t count;
    const char* message;  // "" when the values decode
  };
  // The two bytes of a zlib header, read as a big-endian number, must divide by 31, and flipping a
  // bit of the second breaks that. The not deflate case puts method 9 in the first byte and
  // repairs the sum: 0x79DA is 31194, remainder 8, so the second byte becomes 0xD2 and only the
  // method is left to refuse.
  const std::vector<Case> cases = {
      {"as written", good, values.size(), ""},
      {"bytes after the check value", with([](auto& b) { b.insert(b.end(), {1, 2, 3}); }), values.size(), ""},
      {"stored blocks", packF64(values, 0), values.size(), ""},
      {"smaller window", packF64(values, 9, 10), values.size(), ""},
      {"preset dictionary", packF64(values, 6, 15, "dictionary"), values.size(), "its m/z array is not valid zlib data"},
      {"check value wrong", with([](auto& b) { b.back() ^= 1; }), values.size(),
       "its m/z array is not valid zlib data (incorrect data check)"},
      {"check value cut off", with([](auto& b) { b.erase(b.end() - 2, b.end()); }), values.size(), "its m/z array is not valid zlib data"},
      {"stream cut short", with([](auto& b) { b.erase(b.begin() + static_cast<std::ptrdiff_t>(b.size() / 2), b.end()); }), values.size(), "its m/z array is not valid zlib data"},
      {"header check broken", with([](auto& b) { b[1] ^= 0x01; }), values.size(),
       "its m/z array is not valid zlib data (incorrect header check)"},
      {"not deflate", with([](auto& b) { b[0] = 0x79, b[1] = 0xDA - 0x01 * ((0x79 * 256 + 0xDA) % 31); }), values.size(),
       "its m/z array is not valid zlib data (unknown compression method)"},
      {"more values than declared", good, values.size() - 1, "its m/z array inflates to more than the 2999 values declared"},
      {"fewer values than declared", good, values.size() + 1, "its m/z array holds 3000 values where 3001 are declared (defaultArrayLength)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = zlibRun(c.packed, c.count, "zlib.mzML");
    if (*c.message == '\0') {
      EXPECT_EQ(mzOf(f->spectrumPoints(1)), values);
      continue;
    }
    try {
      f->spectrumPoints(1);
      ADD_FAILURE() << "no error";
    } catch (const DataFileError& e) {
      EXPECT_THAT(e.what(), HasSubstr(std::string("spectrum 1 (id \"z\"): ") + c.message));
    }
  }
}

TEST(MzmlFile, DamagedZlibArraysGiveZlibsOwnVerdict) {
  // Random byte damage anywhere in the stream; zlib's inflate with the wrapper, run here on the
  // same bytes, says what the reader must do: the same values, or its message.
  const auto values = someValues(1500);
  const auto good = packF64(values, 6);
  // The fixed seed gives the same 300 damaged streams on each run, so a failing round can be
  // repeated by its number.
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    auto bad = good;
    const int hits = 1 + static_cast<int>(rng() % 3);
    // The mask runs from 1 to 255 and is never 0, so a hit always changes its byte. Two hits on
    // one byte may cancel out, which is fine because the expected result is worked out from the
    // bytes themselves.
    for (int h = 0; h < hits; ++h) bad[rng() % bad.size()] ^= static_cast<std::uint8_t>(1 + rng() % 255);
    // One byte more than the 12000 that the values take. A stream of exactly that length still has
    // space to reach its end, while a longer one fills the buffer and shows itself by leaving no
    // output space.
    const std::size_t room = values.size() * 8 + 1;
    std::vector<std::uint8_t> out(room);
    z_stream z{};
    inflateInit(&z);
    z.next_in = bad.data();
    z.avail_in = static_cast<uInt>(bad.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(room);
    const int rc = inflate(&z, Z_FINISH);
    const std::size_t produced = room - z.avail_out;
    const std::string zmsg = z.msg ? z.msg : "";
    inflateEnd(&z);
    std::string want;
    if (rc != Z_STREAM_END) {
      // Z_BUF_ERROR comes both when the output is full and when the input ends too soon; only a
      // full buffer means too many values. zlib's message goes in brackets when there is one and
      // is left out otherwise.
      want = rc == Z_BUF_ERROR && z.avail_out == 0 ? "inflates to more than the 1500 values declared"
                                                   : "is not valid zlib data" + (zmsg.empty() ? "" : " (" + zmsg + ")");
    } else if (produced != values.size() * 8) {
      // The stream ended properly but with another length, so the count is at fault and not zlib.
      want = "where 1500 are declared";
    }
    SCOPED_TRACE("round " + std::to_string(round) + ": " + (want.empty() ? "decodes" : want));
    auto f = zlibRun(bad, values.size(), "zlib-damage.mzML");
    if (want.empty()) {
      std::vector<double> expect(values.size());
      std::memcpy(expect.data(), out.data(), values.size() * 8);
      const auto got = mzOf(f->spectrumPoints(1));
      ASSERT_EQ(got.size(), expect.size());
      // Compared as bytes, which is stricter than ==: it also tells 0.0 from -0.0.
      EXPECT_EQ(std::memcmp(got.data(), expect.data(), got.size() * 8), 0);
    } else {
      EXPECT_THAT([&] { f->spectrumPoints(1); }, ::testing::ThrowsMessage<DataFileError>(HasSubstr(want)));
    }
  }
}

// The streaming pass hands the parser the markup only, not the base64 text of the arrays; what it
// leaves out must never hide markup, the end of a comment or section, or a line.
TEST(MzmlFile, StreamingPassLeavesOutNothingButArrayText) {
  const std::vector<double> mz = someValues(40), intensity(40, 5.0);
  std::string wrapped;  // the m/z array's base64 text in lines of 8 characters
  const std::string text = encode(mz, kF64, true);
  // The breaks put newlines inside the text that the parser does not get, and they must still
  // count towards the line numbers of later errors.
  for (std::size_t i = 0; i < text.size(); i += 8) wrapped += text.substr(i, 8) + "\n";
  SpectrumText lines = ms1("lines", 2.0);
  lines.mz = mz;
  lines.intensity = intensity;
  lines.arrays = "<binaryDataArray>\n<cvParam cvRef=\"MS\" accession=\"" + std::string(kF64) +
                 "\"/>\n<cvParam cvRef=\"MS\" accession=\"MS:1000574\" name=\"zlib compression\"/>\n" + kMzParam +
                 "\n<binary>" + wrapped + "</binary>\n</binaryDataArray>\n" + array(kIntParam, intensity, kF64, true);
  SpectrumText comment = ms2("comment", 2.5, 500.0);
  // If the binary tag in this comment were taken for a real one, the skip would run on to a
  // closing tag further down and swallow the end of the comment with the markup behind it. The
  // CDATA section below sets the same trap.
  comment.extra = "<!-- an old <binary> element, then --><userParam name=\"x\"/>\n";
  SpectrumText cdata = ms2("cdata", 2.6, 600.0);
  cdata.extra = "<userParam name=\"y\"><![CDATA[ <binary> ]]></userParam>\n";
  const std::vector<SpectrumText> spectra = {ms1("a", 1.0), lines, comment, cdata, ms1("b", 3.0)};

  auto f = openText("stream-skip.mzML", document(spectra, Wrap::Plain));
  ASSERT_EQ(f->indexSource(), MzmlIndexSource::StreamingPass);
  ASSERT_EQ(f->spectrumCount(), spectra.size());
  for (std::size_t i = 0; i < spectra.size(); ++i) {
    SCOPED_TRACE(spectra[i].id);
    EXPECT_EQ(f->spectrumId(i), spectra[i].id);
    EXPECT_EQ(mzOf(f->spectrumPoints(i)), spectra[i].mz);
  }
  EXPECT_EQ(f->spectrumMsLevel(3), 2);

  // An error after the wrapped array is reported on its own line of the file.
  std::string broken = document(spectra, Wrap::Plain);
  const auto at = broken.find("<spectrum index=\"4\"");
  broken.insert(at, "</wrong>\n");
  // Line numbers start at 1, so the wrong tag's line is one more than the newlines before it.
  // Those within the wrapped base64 are among them; a skip that lost them would report too low a
  // number.
  const auto line = 1 + std::count(broken.begin(), broken.begin() + static_cast<std::ptrdiff_t>(at), '\n');
  EXPECT_THAT([&] { openText("stream-skip-broken.mzML", broken); },
              ::testing::ThrowsMessage<DataFileError>(HasSubstr("XML error at line " + std::to_string(line) + ",")));
}

// Plain markup is decoded without expat; everything else falls back to it, to the same points.
TEST(MzmlFile, ArraysInAnyWellFormedMarkupDecodeAlike) {
  const std::vector<double> mz = {100.5, 200.25, 300.125}, intensity = {7.0, 8.0, 9.0};
  const std::string mzText = encode(mz, kF64, true), intText = encode(intensity, kF64, false);
  const std::string head = "<cvParam cvRef=\"MS\" accession=\"" + std::string(kF64) + "\"/>";
  // Each argument varies one spot: the text between the arrays, the content of the m/z binary
  // element, or the m/z parameter. The rest stays equal, so a difference in the points comes from
  // that spot.
  auto arrays = [&](const std::string& between, const std::string& mzBinary, const std::string& mzParam) {
    return "<binaryDataArray>" + head + "<cvParam cvRef=\"MS\" accession=\"MS:1000574\"/>" + mzParam + "<binary>" +
           mzBinary + "</binary></binaryDataArray>" + between + "<binaryDataArray>" + head +
           "<cvParam cvRef=\"MS\" accession=\"MS:1000576\"/>" + kIntParam + "<binary>" + intText +
           "</binary></binaryDataArray>\n";
  };
  struct Case {
    const char* name;
    std::string arrays;
  };
  // The numeric reference 58 is a colon, so a parser sees MS:1000514 where a plain text search for
  // that accession finds nothing.
  const Case cases[] = {
      {"plain", arrays("\n", mzText, kMzParam)},
      {"a comment between the arrays", arrays("<!-- the intensities -->", mzText, kMzParam)},
      {"a character reference in an attribute", arrays("", mzText, "<cvParam cvRef=\"MS\" accession=\"MS&#58;1000514\"/>")},
      {"the base64 in a CDATA section", arrays("", "<![CDATA[" + mzText + "]]>", kMzParam)},
      {"single quotes and spaces around =", arrays("", mzText, "<cvParam cvRef = 'MS' accession= 'MS:1000514' />")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpectrumText s = ms1("x", 1.0);
    s.mz = mz;
    s.arrays = c.arrays;
    auto f = openText("markup.mzML", document({s}));
    const auto points = f->spectrumPoints(0);
    EXPECT_EQ(mzOf(points), mz);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[2].intensity, 9.0);
  }
}

TEST(MzmlFile, WrongOffsetIndexFallsBackToTheStreamingPass) {
  const std::vector<SpectrumText> spectra = {ms1("a", 1.0), ms2("b", 1.1, 400.0), ms1("c", 2.0)};
  struct Case {
    const char* name;
    IndexTweak tweak;
    const char* rejection;
  };
  // Setting o[1] to o[2] makes two offsets equal, which already counts as not increasing. 1 << 30
  // is a gibibyte, far behind the end of these short files. The last case keeps three spectra in
  // the run and lists two.
  const std::vector<Case> cases = {
      {"offset a byte late", IndexTweak::onOffsets([](auto& o) { o[1] += 1; }), "the offset"},
      {"offset of another spectrum", IndexTweak::onOffsets([](auto& o) { o[1] = o[2]; }), "the index offsets do not increase"},
      {"offsets swapped", IndexTweak::onOffsets([](auto& o) { std::swap(o[0], o[1]); }), "the index offsets do not increase"},
      {"offset beyond the file", IndexTweak::onOffsets([](auto& o) { o[2] = 1u << 30; }), "lies outside the file"},
      {"indexListOffset wrong", IndexTweak::listOffsetBy(40), "does not point at <indexList>"},
      {"indexListOffset beyond the file", IndexTweak::listOffsetBy(1 << 30), "indexListOffset lies outside the file"},
      {"index misses a spectrum", IndexTweak::withoutLastEntry(), "the index lists 2 spectra but the spectrumList declares 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = openText("fallback.mzML", document(spectra, Wrap::Indexed, c.tweak));
    EXPECT_EQ(f->indexSource(), MzmlIndexSource::StreamingPass);
    EXPECT_THAT(f->indexRejection(), HasSubstr(c.rejection));
    // A refused index is no error to the caller: the same cycles and points must be there.
    EXPECT_EQ(f->cycleCount(1, 0), 2);
    EXPECT_EQ(f->scanPoints(1, 0, 1, 0).size(), 2u);
    EXPECT_EQ(f->scanPoints(1, 0, 0, 1).size(), 2u);
  }
  // An offset pointing at whitespace before its element is tolerated.
  auto early = openText("early.mzML", document(spectra, Wrap::Indexed, IndexTweak::listOffsetBy(-1)));
  // The byte before the index list is the newline that ends the mzML element, so one step back
  // still leads to it.
  EXPECT_EQ(early->indexSource(), MzmlIndexSource::OffsetIndex);
}

TEST(MzmlFile, OffsetIndexNamingASpectrumHiddenInACommentOrCdataFallsBackToTheStreamingPass) {
  // A decoy with the real spectrum's id and index, which no parser sees as an element, just
  // before it; the index names the decoy.
  const std::string decoy = spectrumXml(ms2("b", 1.1, 999.99), 1);
  struct Case {
    const char* name;
    std::string opening, closing;
  };
  // The hidden text must not contain the mark that closes it, or it would end early; the markup
  // from spectrumXml has none of the three.
  const Case cases[] = {
      {"comment", "<!-- ", " -->\n"},
      {"CDATA section", "<![CDATA[", "]]>\n"},
      {"processing instruction", "<?decoy ", "?>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<SpectrumText> spectra = {ms1("a", 1.0), ms2("b", 1.1, 400.0), ms1("c", 2.0)};
    spectra[1].before = c.opening + decoy + c.closing;
    // The true offset lies behind the decoy and the closing mark, so going back by both lengths
    // lands on the decoy's first character. For the comment, the mark is 5 characters with its
    // space and newline.
    const std::size_t decoyToReal = decoy.size() + c.closing.size();
    auto f = openText("decoy.mzML", document(spectra, Wrap::Indexed, IndexTweak::onOffsets([&](auto& o) {
                                               o[1] -= decoyToReal;
                                             })));
    EXPECT_EQ(f->indexSource(), MzmlIndexSource::StreamingPass);
    EXPECT_THAT(f->indexRejection(), HasSubstr("the spectrum list holds a comment, CDATA section or processing instruction"));
    ASSERT_EQ(f->spectrumCount(), 3u);
    // A value of 999.99 here would mean that the decoy had been read.
    EXPECT_EQ(f->scanInfo(1, 0, 1, 0).precursorMz, 400.0);
  }
  // The same document with the index naming the real spectrum is refused all the same: an offset
  // into the hidden text cannot be told from a right one without parsing.
  std::vector<SpectrumText> spectra = {ms1("a", 1.0), ms2("b", 1.1, 400.0), ms1("c", 2.0)};
  spectra[1].before = "<!-- a note -->\n";
  EXPECT_EQ(openText("note.mzML", document(spectra))->indexSource(), MzmlIndexSource::StreamingPass);
  // Offsets outside the spectrum list.
  auto outside = openText("outside.mzML", document(spectra, Wrap::Indexed, IndexTweak::onOffsets([](auto& o) {
                                                     o[0] = 0;
                                                   })));
  EXPECT_EQ(outside->indexSource(), MzmlIndexSource::StreamingPass);
}

// A precursor list with the texts given, so that values no writer of these tests would format
// reach the reader as a file could hold them.
std::string precursorText(const std::string& selected, const std::string& charge, const std::string& target = "") {
  // The selected ion is written whatever its text, whereas precursorXml drops a value that is not
  // positive. Only an empty charge or target is left out.
  std::string x = "<precursorList count=\"1\"><precursor>";
  if (!target.empty())
    x += "<isolationWindow><cvParam cvRef=\"MS\" accession=\"MS:1000827\" value=\"" + target + "\"/></isolationWindow>";
  x += "<selectedIonList count=\"1\"><selectedIon><cvParam cvRef=\"MS\" accession=\"MS:1000744\" value=\"" + selected + "\"/>";
  if (!charge.empty()) x += "<cvParam cvRef=\"MS\" accession=\"MS:1000041\" value=\"" + charge + "\"/>";
  return x + "</selectedIon></selectedIonList><activation/></precursor></precursorList>\n";
}

TEST(MzmlFile, ValuesNoInstrumentWritesAreReadAsMissingAndCounted) {
  const double largest = std::numeric_limits<double>::max();
  // One survey puts everything into one cycle, so the six MS2 scans become experiments 1 to 6 in
  // this order. Their precursor of 0 is a placeholder, replaced below.
  std::vector<SpectrumText> spectra = {ms1("survey", 1.0), ms2("huge", 1.1, 0), ms2("tiny", 1.2, 0), ms2("charged", 1.3, 0),
                                       ms2("early", -5.0, 0), ms2("late", 1e308, 0), ms2("points", 1.6, 0)};
  spectra[1].precursor = precursorText("1e308", "2");
  spectra[2].precursor = precursorText("1e-300", "2", "445.5");  // the isolation target stands in
  spectra[3].precursor = precursorText("445.25", "99999999999");
  spectra[4].precursor = precursorText("500.5", "2");
  spectra[5].precursor = precursorText("600.5", "2");
  spectra[6].precursor = precursorText("700.5", "-3");
  // Only the third point is plausible in both values. The first fails by its m/z, the second and
  // fourth by intensities near or at the largest double, hence the counts of 1 and 2 after
  // decoding.
  spectra[6].mz = {-110.07, 150.1, 160.2, 170.3};
  spectra[6].intensity = {3600.0, 1.7e308, 5.0, largest};
  auto f = openText("implausible.mzML", document(spectra));
  EXPECT_EQ(f->indexSource(), MzmlIndexSource::OffsetIndex);
  ImplausibleValues counts;
  // huge and tiny are the two precursors; tiny counts even though its isolation target supplies a
  // value. early and late are the two times, and 1e308 minutes would not fit a double as seconds.
  // 99999999999 does not fit 32 bits and -3 is negative, which makes two charges.
  counts.precursorsOutside = 2;
  counts.timesOutside = 2;
  counts.chargesOutside = 2;
  EXPECT_EQ(f->implausibleValues(), counts);  // no point decoded yet
  struct Expected {
    int experiment;
    double precursorMz, seconds;
    int charge;
  };
  // A refused charge or precursor reads as 0, a refused time as the one before it. late follows
  // early, so it too gets the 1.3 minutes of charged: the last good time is carried on.
  const Expected expected[] = {
      {1, 0.0, 1.1 * 60, 2},   {2, 445.5, 1.2 * 60, 2},
      {3, 445.25, 1.3 * 60, 0},
      {4, 500.5, 1.3 * 60, 2},  // a time before the run: the one before
      {5, 600.5, 1.3 * 60, 2},  // a time after the end of any run: the one before
      {6, 700.5, 1.6 * 60, 0},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.experiment);
    const ScanInfo info = f->scanInfo(1, 0, e.experiment, 0);
    EXPECT_EQ(info.precursorMz, e.precursorMz);
    EXPECT_EQ(info.time, e.seconds);
    EXPECT_EQ(info.charge, e.charge);
  }
  EXPECT_EQ(f->scanPoints(1, 0, 6, 0), (std::vector<Point>{{160.2, 5.0}}));
  f->scanPoints(1, 0, 6, 0);
  counts.pointsMzOutside = 1;
  counts.pointsIntensityOutside = 2;
  EXPECT_EQ(f->implausibleValues(), counts);  // a scan counts once
}

TEST(MzmlFile, IndexReadOnThreadsGivesWhatOneThreadGives) {
  // Enough spectra for several stretches of the index, each read on a thread of its own.
  std::vector<SpectrumText> spectra;
  // 1300 spectra, with survey c at position 2c and its product at 2c + 1. That ties the faults
  // below to names: position 300 is s150 and position 1100 is s550.
  for (int c = 0; c < 650; ++c) {
    spectra.push_back(ms1("s" + std::to_string(c), 1.0 + c * 0.01));
    spectra.push_back(ms2("p" + std::to_string(c), 1.005 + c * 0.01, 400.0 + c, 2 + c % 2));
  }
  struct Case {
    const char* name;
    IndexTweak tweak;
  };
  const std::vector<Case> cases = {
      {"a sound index", {}},
      // Faults in two stretches: the first in the index's order is the one reported.
      {"two offsets a byte late", IndexTweak::onOffsets([](auto& o) {
         // This later fault may be found first by its own thread and must still not be the one
         // reported; the last check wants s150.
         o[1100] += 1;
         o[300] += 1;
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = document(spectra, Wrap::Indexed, c.tweak);
    auto alone = openText("alone.mzML", text);
    // The setting is static and holds for files opened from here on, so it goes back to 0 before
    // the next round opens alone.mzML.
    MzmlFile::setDecodeThreads(6);
    auto threaded = openText("threaded.mzML", text);
    MzmlFile::setDecodeThreads(0);
    EXPECT_EQ(threaded->indexSource(), alone->indexSource());
    EXPECT_EQ(threaded->indexRejection(), alone->indexRejection());
    ASSERT_EQ(threaded->spectrumCount(), spectra.size());
    ASSERT_EQ(threaded->cycleCount(1, 0), alone->cycleCount(1, 0));
    for (int cycle = 0; cycle < alone->cycleCount(1, 0); ++cycle) {
      const ScanInfo a = alone->scanInfo(1, 0, 1, cycle), t = threaded->scanInfo(1, 0, 1, cycle);
      EXPECT_EQ(t.title, a.title);
      EXPECT_EQ(t.charge, a.charge);
      EXPECT_EQ(threaded->cycleTime(1, 0, 0, cycle), alone->cycleTime(1, 0, 0, cycle));
    }
    // The step of 97 is odd, so the samples alternate between surveys and products while reaching
    // across the whole run.
    for (std::size_t i = 0; i < spectra.size(); i += 97) EXPECT_EQ(threaded->spectrumPoints(i), alone->spectrumPoints(i));
  }
  EXPECT_THAT(openText("late.mzML", document(spectra, Wrap::Indexed, cases[1].tweak))->indexRejection(),
              HasSubstr("\"s150\""));
}

TEST(MzmlFile, IndexFaultsOfRealWritersAreToleratedOrCaught) {
  // What real files do with their offset index: point a few bytes early into whitespace (taken),
  // or go stale (refused, the file is read in one pass all the same).
  std::vector<SpectrumText> spectra = {ms1("a", 1.0), ms2("b", 1.1, 400.0), ms2("c", 1.2, 410.0), ms1("d", 2.0)};
  spectra[1].mzType = kF32;
  spectra[2].zlib = true;
  auto padded = [](std::string text) {  // indexListOffset now points 3 bytes early, at spaces
    return text.insert(text.find("<indexList "), "   ");
  };
  // Well-formed markup other than plain in the index itself (expat reads it).
  auto commented = [](std::string text) {
    const std::string index = "<index name=\"spectrum\">";
    // Inserted behind the spectra and behind the start of the index list, so the offsets still
    // hold.
    return text.insert(text.find(index) + index.size(), "<!-- the spectra -->");
  };
  auto referenced = [](std::string text) {
    const std::string ref = "idRef=\"a\"";
    // The numeric reference 97 is the letter a, so the parsed id is unchanged. The text grows only
    // behind the start of the index list, which leaves the offsets right.
    return text.replace(text.find(ref, text.find("<indexList ")), ref.size(), "idRef=\"&#97;\"");
  };
  // Forty bytes keep offset 2 well short of offset 3, so a check of their order alone would not
  // notice it.
  IndexTweak declaresMore = IndexTweak::onOffsets([](auto& o) { o[2] += 40; });
  declaresMore.declaredCount = 2918;
  IndexTweak allLate = IndexTweak::onOffsets([](auto& o) {
    for (auto& x : o) x += 1;
  });
  allLate.listOffsetDelta = 1 << 22;
  struct Case {
    const char* name;
    std::string text;
    MzmlIndexSource source;
  };
  const std::vector<Case> cases = {
      {"indexListOffset 3 bytes early", padded(document(spectra)), MzmlIndexSource::OffsetIndex},
      {"a comment in the index", commented(document(spectra)), MzmlIndexSource::OffsetIndex},
      {"a character reference in the index", referenced(document(spectra)), MzmlIndexSource::OffsetIndex},
      {"spectrum offsets a byte early", document(spectra, Wrap::Indexed, IndexTweak::onOffsets([](auto& o) {
         // A newline stands before each spectrum, so one byte back lands on whitespace and is
         // accepted, while one byte forward would miss the opening bracket.
         for (auto& x : o) x -= 1;
       })), MzmlIndexSource::OffsetIndex},
      {"stale offset, count of a longer run", document(spectra, Wrap::Indexed, declaresMore), MzmlIndexSource::StreamingPass},
      {"every offset a byte late, indexListOffset beyond the end", document(spectra, Wrap::Indexed, allLate),
       MzmlIndexSource::StreamingPass},
  };
  // The same spectra read without an index are the yardstick, so the expected points do not depend
  // on an offset.
  auto reference = openText("reference.mzML", document(spectra, Wrap::Plain));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = openText("quirk.mzML", c.text);
    EXPECT_EQ(f->indexSource(), c.source) << f->indexRejection();
    ASSERT_EQ(f->spectrumCount(), spectra.size());
    EXPECT_EQ(f->cycleCount(1, 0), 2);
    EXPECT_EQ(f->experimentCount(1, 0), 3);
    for (std::size_t i = 0; i < spectra.size(); ++i) {
      EXPECT_EQ(f->spectrumId(i), spectra[i].id);
      EXPECT_EQ(f->spectrumPoints(i), reference->spectrumPoints(i));
    }
  }
}

TEST(MzmlFile, BrokenFilesGiveClearErrors) {
  const std::string good = document({ms1("a", 1.0), ms2("b", 1.1, 400.0)});
  std::string garbage(4096, '\0');
  // A fixed pattern gives the parser the same input each time. Its first bytes are 0 and 7919 %
  // 251 = 138, which no XML document begins with.
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 7919) % 251);
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  // Text that merely stops must be told apart from bad markup, so its message carries a hint. The
  // mismatched case is complete but closes run while the spectrum list is still open.
  const std::vector<Case> cases = {
      {"empty", "", "the file is empty"},
      {"truncated", good.substr(0, good.size() / 2), "(the file ends early: truncated?)"},
      {"binary garbage", garbage, "XML error at line 1"},
      {"not mzML", "<?xml version=\"1.0\"?><mzXML/>", "not an mzML file (its root element is <mzXML>)"},
      {"mismatched tags", "<mzML><run><spectrumList count=\"0\"></run></mzML>", "XML error at line 1, column"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = writeFile("broken.mzML", c.text);
    try {
      MzmlFile::open(path);
      ADD_FAILURE() << "no error";
    } catch (const DataFileError& e) {
      EXPECT_THAT(e.what(), HasSubstr(path.string() + ": "));
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
  }
}

TEST(MzmlFile, SpectrumCutShortAfterIndexingFailsOnDecode) {
  // The offset index is used without reading the whole file, so damage after a spectrum's
  // metadata shows only when its points are decoded.
  std::string text = document({ms1("a", 1.0), ms1("b", 2.0)});
  // rfind picks the array list of the last spectrum, so the first one stays sound.
  const auto pos = text.rfind("</binaryDataArrayList>");
  text.replace(pos, 22, "</binaryDataArrayLis >");  // same length: the index stays right
  auto f = openText("damaged.mzML", text);
  EXPECT_EQ(f->indexSource(), MzmlIndexSource::OffsetIndex);
  EXPECT_THAT([&] { f->scanPoints(1, 0, 0, 1); }, ::testing::ThrowsMessage<DataFileError>(HasSubstr("spectrum 1 (id \"b\"): XML error")));
}

// encode() starts from doubles; this packs bytes that are already encoded, for the cases with zlib
// as a second layer over Numpress.
std::vector<std::uint8_t> deflateBytes(const std::vector<std::uint8_t>& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(size);
  compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6);
  packed.resize(size);
  return packed;
}

enum class NumpressKind { Linear, Pic, Slof };

// The values encoded with libmsnumpress (optimal fixed points); `fixedPoint` tells the one used.
std::vector<std::uint8_t> numpressed(const std::vector<double>& values, NumpressKind kind, double& fixedPoint) {
  namespace np = ms::numpress::MSNumpress;
  std::vector<unsigned char> out;
  // Pic has no fixed point and leaves 0 here, so callers may divide by the value only for the
  // other two kinds.
  fixedPoint = 0.0;
  if (kind == NumpressKind::Linear) {
    fixedPoint = np::optimalLinearFixedPoint(values.data(), values.size());
    np::encodeLinear(values, out, fixedPoint);
  } else if (kind == NumpressKind::Pic) {
    np::encodePic(values, out);
  } else {
    fixedPoint = np::optimalSlofFixedPoint(values.data(), values.size());
    np::encodeSlof(values, out, fixedPoint);
  }
  return {out.begin(), out.end()};
}

TEST(MzmlFile, NumpressArraysDecodeWithinTheirEncodingsPrecision) {
  // Profile-like m/z (linear), intensities with fractions and a wide range (pic rounds to whole
  // counts, slof keeps log(1 + x) to its fixed point).
  std::vector<double> mz, intensity;
  // m/z rises by more than 0.0123 a step, so sorting changes nothing and point i can be compared
  // with value i. Each eleventh intensity is 0, and the others climb to about 2.3 million.
  for (int i = 0; i < 400; ++i) {
    mz.push_back(150.0 + i * 0.01234567 + (i % 5) * 1e-7);
    intensity.push_back(i % 11 == 0 ? 0.0 : std::pow(1.07, i % 200) * 3.3 + 0.25);
  }
  struct Case {
    const char* name;
    NumpressKind kind;
    const char* accession;  // the compression term(s)
    bool zlib;
  };
  // The terms used with zlib alone name a Numpress coding and zlib in one. The last case says the
  // same with two terms: its text closes one parameter and opens a second, and params adds the
  // final quote.
  const Case cases[] = {
      {"linear", NumpressKind::Linear, "MS:1002312", false},
      {"pic", NumpressKind::Pic, "MS:1002313", false},
      {"slof", NumpressKind::Slof, "MS:1002314", false},
      {"linear then zlib", NumpressKind::Linear, "MS:1002746", true},
      {"pic then zlib", NumpressKind::Pic, "MS:1002747", true},
      {"slof then zlib", NumpressKind::Slof, "MS:1002748", true},
      {"linear and zlib as two terms", NumpressKind::Linear, "MS:1002312\"/><cvParam accession=\"MS:1000574", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Linear is tried on m/z, the other two on intensities. The array not under test travels as
    // 64-bit floats and must come back exactly.
    const bool ofMz = c.kind == NumpressKind::Linear;
    const std::vector<double>& values = ofMz ? mz : intensity;
    double fixedPoint = 0.0;
    std::vector<std::uint8_t> bytes = numpressed(values, c.kind, fixedPoint);
    if (c.zlib) bytes = deflateBytes(bytes);
    const std::string params = std::string("<cvParam accession=\"MS:1000523\"/><cvParam accession=\"") + c.accession + "\"/>";
    const std::string encoded = badArray(ofMz ? kMzParam : kIntParam, "", params, detail::encodeBase64(bytes.data(), bytes.size()));
    SpectrumText s = ms1("np", 1.0);
    s.mz = mz;
    s.intensity = intensity;
    s.arrays = ofMz ? encoded + array(kIntParam, intensity, kF64, true) : array(kMzParam, mz, kF64, false) + encoded;
    auto f = openText("numpress.mzML", document({s}));
    const auto points = f->spectrumPoints(0);
    ASSERT_EQ(points.size(), values.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
      SCOPED_TRACE("point " + std::to_string(i));
      const double got = ofMz ? points[i].mz : points[i].intensity;
      if (c.kind == NumpressKind::Linear) {
        // Linear keeps whole multiples of 1 / fixedPoint, so the tolerance is one such step.
        EXPECT_NEAR(got, values[i], 1.0 / fixedPoint);
      } else if (c.kind == NumpressKind::Pic) {
        EXPECT_EQ(got, std::round(values[i]));
      } else {
        // Slof rounds log(1 + x) times the fixed point to an integer, so the error is at most half
        // a step on the logarithm; on the intensity itself it would grow with x. The 1e-12 covers
        // floating-point noise.
        EXPECT_NEAR(std::log1p(got), std::log1p(values[i]), 0.5 / fixedPoint + 1e-12);
      }
      EXPECT_EQ(ofMz ? points[i].intensity : points[i].mz, ofMz ? intensity[i] : mz[i]);
    }
  }
  // Damage the library detects is the reader's error, not a crash.
  SpectrumText bad = ms1("bad", 1.0);
  // Linear data begins with eight bytes of fixed point and four of first value, so these 11 bytes
  // end within the first value.
  const std::vector<std::uint8_t> junk = {1, 2, 3, 4, 5, 6, 7, 8, 0xff, 0xff, 0xff};
  bad.arrays = badArray(kMzParam, "", "<cvParam accession=\"MS:1000523\"/><cvParam accession=\"MS:1002312\"/>",
                        detail::encodeBase64(junk.data(), junk.size())) + array(kIntParam, {1.0, 2.0}, kF64, false);
  auto f = openText("numpress-bad.mzML", document({bad}));
  EXPECT_THAT([&] { f->spectrumPoints(0); }, ::testing::ThrowsMessage<DataFileError>(HasSubstr("spectrum 0 (id \"bad\"): its m/z array")));
}

// Zero bytes are not a valid zlib stream, so the declared length of 0 has to settle the matter
// before a decoder is called. The m/z element is self-closing and the intensity element has a
// separate closing tag; both must count as empty.
TEST(MzmlFile, EmptyBinaryOfLengthZeroIsAnEmptyScanWhateverItsCompression) {
  for (const char* compression : {"MS:1000574", "MS:1000576", "MS:1002746", "MS:1002313"}) {
    SCOPED_TRACE(compression);
    const std::string params = std::string("<cvParam accession=\"MS:1000523\"/><cvParam accession=\"") + compression + "\"/>";
    SpectrumText s = ms1("empty", 1.0);
    s.mz.clear();
    s.intensity.clear();
    s.arrays = "<binaryDataArray encodedLength=\"0\">" + params + kMzParam + "<binary/></binaryDataArray>" +
               "<binaryDataArray encodedLength=\"0\">" + params + kIntParam + "<binary></binary></binaryDataArray>";
    auto f = openText("empty-binary.mzML", document({ms1("before", 0.5), s, ms1("after", 1.5)}));
    EXPECT_TRUE(f->scanPoints(1, 0, 0, 1).empty());
    EXPECT_EQ(f->scanPoints(1, 0, 0, 2).size(), 2u);
  }
}

// Each extra array stands between m/z and intensity and would be refused if it were one of those
// two. The reader therefore has to know what an array holds before it judges its type, length or
// compression.
TEST(MzmlFile, ArraysOtherThanMzAndIntensityAreNotDecoded) {
  const std::string ionMobility = "<cvParam accession=\"MS:1002816\" name=\"mean ion mobility array\"/>";
  const std::string nonStandard = "<cvParam accession=\"MS:1000786\" name=\"non-standard data array\" value=\"noise\"/>";
  struct Case {
    const char* name;
    std::string extra;
  };
  const std::vector<Case> cases = {
      {"ion mobility, other length", array(ionMobility, {1.0, 2.0, 3.0}, kF64, true)},
      {"non-standard, broken base64", badArray(nonStandard, "", "<cvParam accession=\"MS:1000523\"/>", "**")},
      {"charge, unsupported compression", badArray("<cvParam accession=\"MS:1000516\" name=\"charge array\"/>", "",
                                                  "<cvParam accession=\"MS:1009999\" name=\"some later compression\"/>", "AAAA")},
      {"no type, broken zlib", badArray(nonStandard, " arrayLength=\"99999999999\"", "<cvParam accession=\"MS:1000574\"/>", "AAAA")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpectrumText s = ms1("more", 1.0);
    s.arrays = array(kMzParam, {100.0, 200.0}, kF64, true) + c.extra + array(kIntParam, {1.0, 2.0}, kF32, false);
    auto f = openText("more-arrays.mzML", document({s}));
    EXPECT_EQ(f->spectrumPoints(0), (std::vector<Point>{{100.0, 1.0}, {200.0, 2.0}}));
  }
}

TEST(MzmlFile, NonFinitePointsAreDroppedAndCountedAndUnsortedScansSortedStably) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  SpectrumText odd = ms1("odd", 1.0);
  // Read the two lists in pairs, counting from 0: points 1 and 7 fail by m/z, points 3 and 5 by
  // intensity. What remains is 300 with 1 and three points at 100 with 3, 5 and 7, whose sum is
  // the 16 expected as total ion current.
  odd.mz = {300.0, nan, 100.0, 200.0, 100.0, 250.0, 100.0, inf};
  odd.intensity = {1.0, 2.0, 3.0, -inf, 5.0, nan, 7.0, 8.0};
  SpectrumText plain = ms2("plain", 1.1, 400.0);
  // Already in order, with two equal m/z whose intensities fall; a sort that also looked at
  // intensity would swap them.
  plain.mz = {100.0, 100.0, 150.0};
  plain.intensity = {2.0, 1.0, 3.0};
  SpectrumText descending = ms2("descending", 1.2, 500.0);
  descending.mz = {300.0, 200.0, 100.0};
  descending.intensity = {3.0, 2.0, 1.0};
  descending.zlib = true;
  descending.mzType = kF32;
  // In order, with only an intensity that is no measurement.
  SpectrumText loud = ms2("loud", 1.3, 600.0);
  loud.mz = {100.0, 200.0, 300.0};
  loud.intensity = {1.0, inf, 3.0};
  auto f = openText("odd-points.mzML", document({odd, plain, descending, loud}));
  EXPECT_EQ(f->droppedPoints(), 0u);  // nothing decoded yet
  // Equal m/z keep the file's order (intensities 3, 5, 7).
  EXPECT_EQ(f->scanPoints(1, 0, 0, 0), (std::vector<Point>{{100.0, 3.0}, {100.0, 5.0}, {100.0, 7.0}, {300.0, 1.0}}));
  EXPECT_EQ(f->droppedPoints(), 4u);
  f->scanPoints(1, 0, 0, 0);
  EXPECT_EQ(f->droppedPoints(), 4u);  // a scan counts once
  const ScanInfo info = f->scanInfo(1, 0, 0, 0);
  EXPECT_EQ(info.pointCount, 4u);
  EXPECT_EQ(info.tic, 16.0);  // the sum of what is kept
  EXPECT_EQ(f->scanPoints(1, 0, 1, 0), (std::vector<Point>{{100.0, 2.0}, {100.0, 1.0}, {150.0, 3.0}}));
  EXPECT_EQ(f->scanPoints(1, 0, 2, 0), (std::vector<Point>{{100.0, 1.0}, {200.0, 2.0}, {300.0, 3.0}}));
  // plain and descending lose nothing, so the counter, which adds up over the whole file, stays at
  // 4 until loud makes it 5.
  EXPECT_EQ(f->droppedPoints(), 4u);
  EXPECT_EQ(f->scanPoints(1, 0, 3, 0), (std::vector<Point>{{100.0, 1.0}, {300.0, 3.0}}));
  EXPECT_EQ(f->droppedPoints(), 5u);
  // A scan sum sees sorted, finite points only.
  for (const Point& p : f->scanPoints(1, 0, 0, 0)) EXPECT_TRUE(std::isfinite(p.mz) && std::isfinite(p.intensity));
}

// Without dependent scans no product experiment is added, and the sample does not count as data
// dependent. The last cycle lies at 3.0 * 60 = 180 seconds.
TEST(MzmlFile, RunOfSurveyScansOnlyIsOneExperiment) {
  auto f = openText("ms1-only.mzML", document({ms1("a", 1.0), ms1("b", 2.0), ms1("c", 3.0)}));
  EXPECT_EQ(f->indexSource(), MzmlIndexSource::OffsetIndex);
  ASSERT_EQ(f->experimentCount(1, 0), 1);
  EXPECT_EQ(f->experiment(1, 0, 0), (Experiment{8, 0.0}));
  EXPECT_EQ(f->cycleCount(1, 0), 3);
  EXPECT_EQ(f->scanCount(1, 0, 0), 3);
  EXPECT_FALSE(isDataDependentSample(*f, 1));
  EXPECT_EQ(f->cycleTime(1, 0, 0, 2), 180.0);
}

// How a gzip file is read: inflated into an unnamed file in the temporary folder, or, when that
// folder is missing, through the inflate stream. The temporary folder is one of the test's own.
enum class GzipForm { Inflated, Stream };
// This changes TMPDIR for the whole process, so an object must exist before the file is opened.
// The destructor restores the old value, also when a failed ASSERT leaves the test early.
class ScopedGzipForm {
 public:
  explicit ScopedGzipForm(GzipForm form) : m_folder(testing::testFolder("mzml-temporary")) {
    // Emptied first, so that no files of an earlier run and no folder called missing can be there;
    // the Stream form depends on that path not existing.
    std::filesystem::remove_all(m_folder);
    std::filesystem::create_directories(m_folder);
    // Copied into a string at once, since the pointer from getenv may no longer be valid after
    // setenv.
    if (const char* old = std::getenv("TMPDIR")) m_old = old;
    ::setenv("TMPDIR", (form == GzipForm::Inflated ? m_folder : m_folder / "missing").c_str(), 1);
  }
  ~ScopedGzipForm() {
    if (m_old)
      ::setenv("TMPDIR", m_old->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  // Looks at the folder itself, which exists in both forms, so it shows for the Stream form too
  // that nothing was left there.
  bool temporaryFolderIsEmpty() const { return std::filesystem::is_empty(m_folder); }

 private:
  std::filesystem::path m_folder;
  std::optional<std::string> m_old;
};

TEST(MzmlFile, GzipCompressedRunReadsLikeItsPlainText) {
  std::vector<SpectrumText> spectra = {ms1("a", 1.0), ms2("b", 1.1, 400.0), ms2("c", 1.2, 500.0, 3), ms1("d", 2.0)};
  spectra[0].mz = someValues(3000);
  spectra[0].intensity = someValues(3000);
  spectra[0].zlib = true;
  spectra[3].mz = {300.0, 100.0, 200.0};
  spectra[3].intensity = {3.0, 1.0, 2.0};
  struct Case {
    const char* name;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"indexed", document(spectra)},
      {"plain mzML", document(spectra, Wrap::Plain)},
      {"stale index", document(spectra, Wrap::Indexed, IndexTweak::onOffsets([](auto& o) { o[1] += 3; }))},
  };
  for (const Case& c : cases)
  for (const GzipForm form : {GzipForm::Inflated, GzipForm::Stream}) {
    SCOPED_TRACE(std::string(c.name) + (form == GzipForm::Inflated ? ", inflated into a file" : ", through the stream"));
    auto plain = openText("run_x.mzML", c.text);
    // Declared before packed and so destroyed after it: TMPDIR stays as set for as long as the
    // compressed file is open.
    const ScopedGzipForm reading(form);
    // Decoded ahead on threads when inflated into a file, as a plain file is.
    MzmlFile::setDecodeThreads(form == GzipForm::Inflated ? 3 : 0);
    auto packed = openText("run_x.mzML.gz", testing::gzipped(c.text));
    EXPECT_TRUE(reading.temporaryFolderIsEmpty());  // the inflated file has no name
    // Offsets count bytes of the inflated text, not of the gzip file, so an index must be accepted
    // or refused alike in both, and for the same reason.
    EXPECT_EQ(packed->indexSource(), plain->indexSource());
    EXPECT_EQ(packed->indexRejection(), plain->indexRejection());
    EXPECT_EQ(packed->sampleName(1), plain->sampleName(1));
    ASSERT_EQ(packed->spectrumCount(), plain->spectrumCount());
    EXPECT_EQ(packed->cycleCount(1, 0), plain->cycleCount(1, 0));
    EXPECT_EQ(packed->experimentCount(1, 0), plain->experimentCount(1, 0));
    // Decoded backwards and forwards: every access point and restart gives the same points.
    for (std::size_t i = packed->spectrumCount(); i-- > 0;) EXPECT_EQ(packed->spectrumPoints(i), plain->spectrumPoints(i));
    for (std::size_t i = 0; i < packed->spectrumCount(); ++i) EXPECT_EQ(packed->spectrumPoints(i), plain->spectrumPoints(i));
    EXPECT_EQ(packed->droppedPoints(), plain->droppedPoints());
    // Put back before the next round, which opens its plain file ahead of making the setting
    // again.
    MzmlFile::setDecodeThreads(0);
  }
  // Without a run id the sample is named from the file without .mzML.gz; a gzip file is told by
  // its bytes, whatever its name.
  std::string unnamed = document(spectra);
  // Taking the id out shortens the text by 22 - 5 = 17 bytes in front of the spectra, so the
  // offsets in this index are 17 too large, and the files have to open regardless.
  unnamed.replace(unnamed.find("<run id=\"run_x0020_1\">"), 22, "<run>");
  EXPECT_EQ(openText("sample7.mzML.gz", testing::gzipped(unnamed))->sampleName(1), "sample7");
  EXPECT_EQ(openDataFile(writeFile("sample8.MZML.GZ", testing::gzipped(unnamed)))->sampleName(1), "sample8");
  EXPECT_EQ(openDataFile(writeFile("misnamed.mzML", testing::gzipped(unnamed)))->cycleCount(1, 0), 2);
}

TEST(MzmlFile, DamagedGzipRunGivesClearErrors) {
  const std::string text = document({ms1("a", 1.0), ms2("b", 1.1, 400.0)});
  const std::string packed = testing::gzipped(text);
  std::string damaged = packed;
  // XOR with a mask other than 0 is sure to change the byte, and the middle of the file is
  // compressed data rather than header or trailer.
  damaged[packed.size() / 2] = static_cast<char>(damaged[packed.size() / 2] ^ 0x55);
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  // A gzip member ends in an 8-byte trailer, so removing 20 bytes also takes some of the
  // compressed data. In the second case the gzip layer is complete and the text in it stops
  // halfway, so the complaint must come from the XML side.
  const std::vector<Case> cases = {
      {"gzip cut short", packed.substr(0, packed.size() - 20), "the gzip file ends early (truncated?)"},
      {"inflated text cut short", testing::gzipped(text.substr(0, text.size() / 2)), "(the file ends early: truncated?)"},
      {"damaged", damaged, "the gzip data is damaged"},
      {"gzip of something else", testing::gzipped("{\"not\": \"xml\"}"), "XML error at line 1"},
  };
  for (const Case& c : cases)
  for (const GzipForm form : {GzipForm::Inflated, GzipForm::Stream}) {
    SCOPED_TRACE(std::string(c.name) + (form == GzipForm::Inflated ? ", inflated into a file" : ", through the stream"));
    const ScopedGzipForm reading(form);
    const auto path = writeFile("broken.mzML.gz", c.bytes);
    EXPECT_THAT([&] { MzmlFile::open(path); }, ::testing::ThrowsMessage<DataFileError>(
                                                   ::testing::AllOf(HasSubstr(path.string() + ": "), HasSubstr(c.message))));
    // A failed open must not leave a file behind either.
    EXPECT_TRUE(reading.temporaryFolderIsEmpty());
  }
}

}  // namespace
}  // namespace lumeris

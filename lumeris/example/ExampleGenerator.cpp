/*
 * Makes a synthetic LC-MS/MS run in mzML from the tryptic peptides of a protein list, with a table
 * of those peptides beside it. makeExample digests the proteins, draws simulated peptides, decides
 * which ones are fragmented in each cycle, and then writes survey and product scans through
 * Output. One Random, seeded from the options, is passed through these steps, so the number and
 * order of draws shape the file: an extra draw changes what follows it. Both files are written
 * under .part names and renamed at the end. readPeptideTable reads the table back and accepts only
 * the layout written here.
 */
#include "ExampleGenerator.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Base64.h"
#include "DataFile.h"
#include "Peptides.h"
#include "Sha1.h"

namespace lumeris {

namespace {

// Own generator and distributions: the standard ones differ between libraries, and the same seed
// must give the same file everywhere.
class Random {
 public:
  // Unsigned arithmetic wraps modulo 2^64, so any seed is valid, and seed 0 still starts from a
  // nonzero state.
  explicit Random(std::uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
  // A SplitMix64 step: the state moves on by a fixed odd constant, so it visits all 2^64 values
  // before it repeats, and the shifts and multiplications scramble the value returned.
  std::uint64_t next() {
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Takes the top 53 bits and divides by 2^53, as many bits as a double holds exactly. The result
  // can be 0 but never 1.
  double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
  double uniform(double a, double b) { return a + (b - a) * uniform(); }
  // Both ends are included: for integer(0, 4) a uniform value of 0.99 gives 4.95, cut to 4. Needs
  // a <= b and a range that fits in an int.
  int integer(int a, int b) { return a + static_cast<int>(uniform() * (b - a + 1)); }
  // Box-Muller with the cosine half only. Each call makes exactly two draws and keeps nothing for
  // the next one. The lower bound on u1 avoids log(0).
  double normal() {
    const double u1 = std::max(uniform(), 1e-300);
    const double u2 = uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
  }

 private:
  std::uint64_t m_state;
};

// Mass added per isotope step, in Da. In m/z the peaks lie this far apart divided by the charge,
// about 0.502 at 2+.
constexpr double kIsotopeStep = 1.0033548378;

// One simulated peptide at one charge. The same sequence can occur in several entries, at another
// charge or another time. The last three fields are cycle numbers and counts for the precursor
// selection, which changes them in a copy.
struct Peptide {
  std::string sequence;
  std::string protein;           // accession of the first protein that holds it
  double mass = 0.0;             // monoisotopic, neutral
  int charge = 2;
  double apex = 0.0;             // seconds
  double width = 5.0;            // Gaussian sigma of elution, seconds
  double abundance = 0.0;        // at apex, most intense isotope
  std::vector<double> isotopes;  // relative abundances, max 1
  double drift = 0.0;            // ppm offset at apex
  int consecutive = 0;
  // Last cycle that picked it; the start value lies far before cycle 0, so a first pick begins a
  // new count.
  int lastSelected = -1000;
  // Last cycle in which it may not be picked, that cycle included; -1 leaves cycle 0 open.
  int excludedUntil = -1;
};

// TOF-like grid: flight time grows with sqrt(m/z), so bins are even in sqrt(m/z).
constexpr double kGridStart = 300.0;
constexpr double kGridEnd = 1650.0;
constexpr double kGridStep = 9.4e-5;  // in sqrt(m/z) units: about 0.0046 m/z at m/z 600
// Peak width at half height is m/z divided by this: 0.03 at m/z 600, or about 6.5 grid bins.
constexpr double kResolution = 20000.0;

// Inverse of gridIndex. Bin 0 lies at kGridStart, and the bin at kGridEnd has an index of about
// 247,900.
double gridMz(std::int64_t i) {
  const double r = std::sqrt(kGridStart) + static_cast<double>(i) * kGridStep;
  return r * r;
}
// Nearest bin, not limited to the grid: an m/z below kGridStart gives a negative index, so callers
// clamp.
std::int64_t gridIndex(double mz) {
  return static_cast<std::int64_t>(std::llround((std::sqrt(mz) - std::sqrt(kGridStart)) / kGridStep));
}

// The shortest text that reads back as the same double, with "." whatever the locale. to_chars
// writes no terminating zero, so the length comes from r.ptr.
std::string number(double v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Gives a binary array the form mzML expects: little-endian 64-bit floats, compressed with zlib,
// then written as Base64.
std::string encodeArray(const std::vector<double>& values) {
  std::vector<std::uint8_t> raw(values.size() * 8);
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::uint64_t bits;
    std::memcpy(&bits, &values[i], 8);
    // Shifting out the low byte first gives little-endian order on any host: 1.0 becomes six zero
    // bytes, then F0 3F.
    for (int b = 0; b < 8; ++b) raw[i * 8 + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(bits >> (8 * b));
  }
  // Goes into compress2 as the room available and comes back as the bytes used, so the Base64 step
  // must take size and not packed.size().
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(size);
  if (compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) {
    throw DataFileError("example generator: zlib compression failed");
  }
  return detail::encodeBase64(packed.data(), size);
}

// A file being written that also tracks its length and SHA-1, which the offset index needs. Call
// close() when done: the destructor closes too, but cannot report a failure.
class Output {
 public:
  explicit Output(const std::filesystem::path& path) : m_path(path) {
    m_file = std::fopen(path.c_str(), "wb");
    if (!m_file) throw DataFileError(path.string() + ": cannot create: " + std::strerror(errno));
  }
  ~Output() {
    if (m_file) std::fclose(m_file);
  }
  // A copy would close the same FILE a second time.
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void write(std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), m_file) != text.size()) {
      throw DataFileError(m_path.string() + ": write failed: " + std::strerror(errno));
    }
    if (!m_digested) m_sha.update(text.data(), text.size());
    // Counts the bytes written after digest() as well, so it stays the true position in the file.
    m_offset += text.size();
  }
  std::uint64_t offset() const { return m_offset; }
  // SHA-1 of everything written so far; later writes are not hashed.
  std::string digest() {
    m_digested = true;
    return m_sha.hexDigest();
  }
  void close() {
    // Buffered bytes may reach the disk only here, so a full disk can show up as late as this
    // call. The pointer is cleared before the throw, which keeps the destructor from closing it
    // again.
    const int rc = std::fclose(m_file);
    m_file = nullptr;
    if (rc != 0) throw DataFileError(m_path.string() + ": write failed: " + std::strerror(errno));
  }

 private:
  std::filesystem::path m_path;
  std::FILE* m_file = nullptr;
  detail::Sha1 m_sha;
  bool m_digested = false;
  std::uint64_t m_offset = 0;
};

std::string binaryArray(const std::vector<double>& values, bool mz) {
  const std::string encoded = encodeArray(values);
  // encodedLength counts Base64 characters, not the bytes before encoding.
  std::string s = "          <binaryDataArray encodedLength=\"" + std::to_string(encoded.size()) + "\">\n";
  s += "            <cvParam cvRef=\"MS\" accession=\"MS:1000523\" name=\"64-bit float\" value=\"\"/>\n";
  s += "            <cvParam cvRef=\"MS\" accession=\"MS:1000574\" name=\"zlib compression\" value=\"\"/>\n";
  if (mz) {
    s += "            <cvParam cvRef=\"MS\" accession=\"MS:1000514\" name=\"m/z array\" value=\"\" unitCvRef=\"MS\" "
         "unitAccession=\"MS:1000040\" unitName=\"m/z\"/>\n";
  } else {
    s += "            <cvParam cvRef=\"MS\" accession=\"MS:1000515\" name=\"intensity array\" value=\"\" unitCvRef=\"MS\" "
         "unitAccession=\"MS:1000131\" unitName=\"number of detector counts\"/>\n";
  }
  s += "            <binary>" + encoded + "</binary>\n";
  s += "          </binaryDataArray>\n";
  return s;
}

struct SpectrumText {
  std::string id;
  std::string text;
};

// Writes one spectrum element, computing its total and base peak from the points. mz and intensity
// must have the same length. The precursor arguments are read only at MS level 2, so survey scans
// pass zeros and an empty reference.
std::string spectrumXml(std::size_t index, const std::string& id, int msLevel, bool centroid, double timeSeconds,
                        const std::vector<double>& mz, const std::vector<double>& intensity, double precursorMz,
                        int charge, double precursorIntensity, const std::string& precursorRef) {
  double tic = 0.0, basePeak = 0.0, basePeakMz = 0.0;
  for (std::size_t i = 0; i < intensity.size(); ++i) {
    tic += intensity[i];
    // The first of equally high points wins. With no point above 0, the base peak stays at m/z 0
    // and intensity 0.
    if (intensity[i] > basePeak) {
      basePeak = intensity[i];
      basePeakMz = mz[i];
    }
  }
  std::string s = "        <spectrum index=\"" + std::to_string(index) + "\" id=\"" + id + "\" defaultArrayLength=\"" +
                  std::to_string(mz.size()) + "\">\n";
  s += "          <cvParam cvRef=\"MS\" accession=\"MS:1000511\" name=\"ms level\" value=\"" + std::to_string(msLevel) + "\"/>\n";
  s += msLevel == 1 ? "          <cvParam cvRef=\"MS\" accession=\"MS:1000579\" name=\"MS1 spectrum\" value=\"\"/>\n"
                    : "          <cvParam cvRef=\"MS\" accession=\"MS:1000580\" name=\"MSn spectrum\" value=\"\"/>\n";
  s += "          <cvParam cvRef=\"MS\" accession=\"MS:1000130\" name=\"positive scan\" value=\"\"/>\n";
  s += centroid ? "          <cvParam cvRef=\"MS\" accession=\"MS:1000127\" name=\"centroid spectrum\" value=\"\"/>\n"
                : "          <cvParam cvRef=\"MS\" accession=\"MS:1000128\" name=\"profile spectrum\" value=\"\"/>\n";
  s += "          <cvParam cvRef=\"MS\" accession=\"MS:1000504\" name=\"base peak m/z\" value=\"" + number(basePeakMz) +
       "\" unitCvRef=\"MS\" unitAccession=\"MS:1000040\" unitName=\"m/z\"/>\n";
  s += "          <cvParam cvRef=\"MS\" accession=\"MS:1000505\" name=\"base peak intensity\" value=\"" + number(basePeak) +
       "\" unitCvRef=\"MS\" unitAccession=\"MS:1000131\" unitName=\"number of detector counts\"/>\n";
  s += "          <cvParam cvRef=\"MS\" accession=\"MS:1000285\" name=\"total ion current\" value=\"" + number(tic) + "\"/>\n";
  s += "          <scanList count=\"1\">\n";
  s += "            <cvParam cvRef=\"MS\" accession=\"MS:1000795\" name=\"no combination\" value=\"\"/>\n";
  s += "            <scan>\n";
  // Callers pass seconds and the file holds minutes, as the unit term says: 30 seconds is written
  // as 0.5.
  s += "              <cvParam cvRef=\"MS\" accession=\"MS:1000016\" name=\"scan start time\" value=\"" +
       number(timeSeconds / 60.0) + "\" unitCvRef=\"UO\" unitAccession=\"UO:0000031\" unitName=\"minute\"/>\n";
  s += "            </scan>\n";
  s += "          </scanList>\n";
  if (msLevel == 2) {
    s += "          <precursorList count=\"1\">\n";
    s += "            <precursor spectrumRef=\"" + precursorRef + "\">\n";
    s += "              <isolationWindow>\n";
    s += "                <cvParam cvRef=\"MS\" accession=\"MS:1000827\" name=\"isolation window target m/z\" value=\"" +
         number(precursorMz) + "\" unitCvRef=\"MS\" unitAccession=\"MS:1000040\" unitName=\"m/z\"/>\n";
    s += "                <cvParam cvRef=\"MS\" accession=\"MS:1000828\" name=\"isolation window lower offset\" value=\"1\" "
         "unitCvRef=\"MS\" unitAccession=\"MS:1000040\" unitName=\"m/z\"/>\n";
    s += "                <cvParam cvRef=\"MS\" accession=\"MS:1000829\" name=\"isolation window upper offset\" value=\"1\" "
         "unitCvRef=\"MS\" unitAccession=\"MS:1000040\" unitName=\"m/z\"/>\n";
    s += "              </isolationWindow>\n";
    s += "              <selectedIonList count=\"1\">\n";
    s += "                <selectedIon>\n";
    s += "                  <cvParam cvRef=\"MS\" accession=\"MS:1000744\" name=\"selected ion m/z\" value=\"" +
         number(precursorMz) + "\" unitCvRef=\"MS\" unitAccession=\"MS:1000040\" unitName=\"m/z\"/>\n";
    s += "                  <cvParam cvRef=\"MS\" accession=\"MS:1000041\" name=\"charge state\" value=\"" +
         std::to_string(charge) + "\"/>\n";
    s += "                  <cvParam cvRef=\"MS\" accession=\"MS:1000042\" name=\"peak intensity\" value=\"" +
         number(precursorIntensity) + "\" unitCvRef=\"MS\" unitAccession=\"MS:1000131\" unitName=\"number of detector counts\"/>\n";
    s += "                </selectedIon>\n";
    s += "              </selectedIonList>\n";
    s += "              <activation>\n";
    s += "                <cvParam cvRef=\"MS\" accession=\"MS:1000133\" name=\"collision-induced dissociation\" value=\"\"/>\n";
    s += "                <cvParam cvRef=\"MS\" accession=\"MS:1000045\" name=\"collision energy\" value=\"30\" "
         "unitCvRef=\"UO\" unitAccession=\"UO:0000266\" unitName=\"electronvolt\"/>\n";
    s += "              </activation>\n";
    s += "            </precursor>\n";
    s += "          </precursorList>\n";
  }
  s += "          <binaryDataArrayList count=\"2\">\n";
  s += binaryArray(mz, true);
  s += binaryArray(intensity, false);
  s += "          </binaryDataArrayList>\n";
  s += "        </spectrum>\n";
  return s;
}

// A tryptic peptide of the proteins, a candidate for the run.
struct Candidate {
  std::string sequence;
  std::string protein;
  double mass = 0.0;
  int missedCleavages = 0;
};

// Peptides of 7 to 25 residues, at most one missed cleavage, 700 to 3500 Da: the range a
// data-dependent run of a digest mostly fragments. A sequence found in several proteins is kept
// once, with the first.
std::vector<Candidate> candidatesOf(const std::vector<Protein>& proteins, const std::string& source) {
  std::vector<Candidate> candidates;
  std::set<std::string> seen;
  for (const Protein& protein : proteins) {
    for (DigestPeptide& d : trypticDigest(protein.sequence, DigestOptions{1, 7, 25})) {
      const std::optional<double> mass = peptideMass(d.sequence);
      // A sequence whose mass cannot be computed is skipped like one outside the range.
      if (!mass || *mass < 700.0 || *mass > 3500.0) continue;
      // The set takes its copy of the sequence here, before the next line moves the string away;
      // swapping the two would record emptied strings.
      if (!seen.insert(d.sequence).second) continue;
      candidates.push_back(Candidate{std::move(d.sequence), protein.accession, *mass, d.missedCleavages});
    }
  }
  // CandidateDraw relies on this check, as it falls back to entry 0 of the list.
  if (candidates.empty()) {
    throw DataFileError(source + ": no tryptic peptide of 7 to 25 residues between 700 and 3500 Da");
  }
  return candidates;
}

// Draws candidates in a random order, fully cleaved ones about three times as often as those with
// a missed cleavage; starts over (the same sequences at other times) once all are used.
class CandidateDraw {
 public:
  // Holds references to the list and the generator, so both must outlive it.
  CandidateDraw(const std::vector<Candidate>& candidates, Random& rng) : m_candidates(candidates), m_rng(rng) {}
  const Candidate& next() {
    // Both are 0 at the start, so the first call fills the order too.
    if (m_next == m_order.size()) refill();
    return m_candidates[m_order[m_next++]];
  }

 private:
  void refill() {
    m_order.clear();
    for (std::size_t i = 0; i < m_candidates.size(); ++i) {
      // A number is drawn only for candidates with a missed cleavage. They are chosen anew at each
      // refill, so the length of a round varies.
      if (m_candidates[i].missedCleavages == 0 || m_rng.uniform() < 0.3) m_order.push_back(i);
    }
    // With only missed cleavages in the list, the draw may leave none; one entry keeps next()
    // inside the vector.
    if (m_order.empty()) m_order.push_back(0);
    // Fisher-Yates shuffle: position i - 1 swaps with any position from 0 to i - 1, itself
    // included, which makes all orders equally likely.
    for (std::size_t i = m_order.size(); i > 1; --i) {
      std::swap(m_order[i - 1], m_order[static_cast<std::size_t>(m_rng.integer(0, static_cast<int>(i) - 1))]);
    }
    m_next = 0;
  }
  const std::vector<Candidate>& m_candidates;
  Random& m_rng;
  std::vector<std::size_t> m_order;
  std::size_t m_next = 0;
};

// Keeps the monoisotopic m/z inside the survey range.
void fitCharge(Peptide& p) {
  while ((p.mass + p.charge * kProtonMass) / p.charge > kGridEnd - 10.0 && p.charge < 4) ++p.charge;
  while ((p.mass + p.charge * kProtonMass) / p.charge < kGridStart + 5.0 && p.charge > 1) --p.charge;
}

// Electrospray charge of a tryptic peptide: mostly 2+ (the N-terminus and the C-terminal K or R),
// 3+ and 4+ for long peptides or those with more basic residues, 1+ now and then for small ones.
int chargeOf(Random& rng, const Candidate& c) {
  int basic = 0;
  for (char r : c.sequence) basic += r == 'K' || r == 'R' || r == 'H';
  // One draw decides between 1+, 2+ and 3+, and the order of the tests matters. A long or basic
  // peptide of 1100 Da or more gets 3+ with a chance of 0.6; below 1100 Da the first 0.12 goes to
  // 1+ instead.
  const double u = rng.uniform();
  int z = 2;
  if (c.mass < 1100.0 && u < 0.12)
    z = 1;
  else if ((c.sequence.size() >= 16 || basic >= 3) && u < 0.6)
    z = 3;
  // Draws a second number only for peptides that pass the other tests; 30 percent of those become
  // 4+.
  if (z == 3 && c.sequence.size() >= 20 && basic >= 4 && rng.uniform() < 0.3) z = 4;
  return z;
}

// The draws below run in a fixed order, charge first and drift last; reordering them gives a
// different run for the same seed.
Peptide makePeptide(Random& rng, const Candidate& c, double runSeconds) {
  Peptide p;
  p.sequence = c.sequence;
  p.protein = c.protein;
  p.mass = c.mass;
  p.charge = chargeOf(rng, c);
  fitCharge(p);
  p.apex = rng.uniform(0.0, runSeconds);
  p.width = rng.uniform(3.0, 9.0);
  // Even on a logarithmic scale, from about 3,200 to 3.2 million, so weak and strong peptides are
  // equally common per decade.
  p.abundance = std::pow(10.0, rng.uniform(3.5, 6.5));
  p.drift = rng.normal() * 3.0;
  // Averagine-like isotope abundances: Poisson in the number of heavy atoms.
  const double lambda = p.mass / 1800.0;
  // Builds the Poisson terms one from the other, without factorials. At 1800 Da lambda is 1, and
  // the terms scaled to their maximum are 1, 1, 0.5, 0.167, 0.042 and 0.008; the sixth and those
  // after it fall below 0.02 and are cut, leaving five peaks.
  double term = std::exp(-lambda), best = 0.0;
  std::vector<double> iso;
  for (int k = 0; k < 8; ++k) {
    if (k > 0) term *= lambda / k;
    iso.push_back(term);
    best = std::max(best, term);
  }
  // With the highest term at 1, abundance is the height of the most intense isotope.
  for (double& v : iso) v /= best;
  while (!iso.empty() && iso.back() < 0.02) iso.pop_back();
  p.isotopes = iso;
  return p;
}

double elution(const Peptide& p, double t) {
  const double d = (t - p.apex) / p.width;
  return std::exp(-0.5 * d * d);
}

// Observed m/z of isotope k at time t: a calibration drift over the run plus the peptide's own
// drift across its elution.
double observedMz(const Peptide& p, int k, double t, double runSeconds) {
  const double mz = (p.mass + k * kIsotopeStep + p.charge * kProtonMass) / p.charge;
  // Adds the peptide's fixed offset, up to 4 ppm over the run, and 1.5 ppm per width from the
  // apex. The max keeps the divisor at 1 second or more in very short runs.
  const double ppm = p.drift + 4.0 * (t / std::max(runSeconds, 1.0)) + 1.5 * (t - p.apex) / p.width;
  return mz * (1.0 + ppm * 1e-6);
}

struct Signal {
  double mz, height;
};

// The isotope peaks of the peptides eluting at time t (survey m/z range, heights of 30 and more).
std::vector<Signal> surveyPeaks(Random& rng, const std::vector<Peptide>& peptides, double t, double runSeconds) {
  std::vector<Signal> peaks;
  for (const Peptide& p : peptides) {
    const double e = elution(p, t);
    // Leaves before any draw, so the random numbers used by a survey depend on how many peptides
    // are eluting.
    if (e < 1e-3) continue;
    for (std::size_t k = 0; k < p.isotopes.size(); ++k) {
      // About 3 percent of random variation per isotope peak, drawn even when the peak is then
      // dropped for its height or m/z.
      const double height = p.abundance * e * p.isotopes[k] * (1.0 + 0.03 * rng.normal());
      if (height < 30.0) continue;
      const double mz = observedMz(p, static_cast<int>(k), t, runSeconds);
      if (mz < kGridStart || mz > kGridEnd) continue;
      peaks.push_back(Signal{mz, height});
    }
  }
  return peaks;
}

// The profile form's grids: a fixed number of bins even in sqrt(m/z), as a TOF digitiser gives
// them, every bin written (the noise floor too), at a resolution that spreads a peak over a few bins.
struct ProfileGrid {
  // Both ends are bins themselves: mzAt(0) is start and mzAt(bins - 1) is end. The step divides by
  // bins - 1, so a grid needs at least 2 bins.
  double start, end;
  int bins;
  double mzAt(int i) const {
    const double step = (std::sqrt(end) - std::sqrt(start)) / (bins - 1);
    const double r = std::sqrt(start) + i * step;
    return r * r;
  }
  int binOf(double mz) const {
    const double step = (std::sqrt(end) - std::sqrt(start)) / (bins - 1);
    // An m/z outside the grid goes to the nearest end bin, so the result is always a valid index.
    return static_cast<int>(std::clamp<double>(std::round((std::sqrt(mz) - std::sqrt(start)) / step), 0, bins - 1));
  }
};
constexpr ProfileGrid kProfileSurveyGrid{kGridStart, kGridEnd, kProfileSurveyPoints};
// Covers the same m/z range that productScan keeps.
constexpr ProfileGrid kProfileProductGrid{100.0, 2000.0, kProfileProductPoints};
constexpr double kProfileResolution = 8000.0;

// Every bin of the grid: the peaks' Gaussian shapes over a noise floor of a few counts.
void profileScan(Random& rng, const ProfileGrid& grid, const std::vector<Signal>& peaks, std::vector<double>& mzOut,
                 std::vector<double>& intensityOut) {
  std::vector<double> level(static_cast<std::size_t>(grid.bins));
  // Draws one number per bin before any peak is added, so the draw count of a profile scan depends
  // on the grid alone.
  for (double& v : level) v = rng.integer(0, 4);
  for (const Signal& peak : peaks) {
    const double fwhm = peak.mz / kProfileResolution;
    const double sigma = fwhm / 2.3548;
    // At 2.5 half-height widths the Gaussian is down to about 3e-8 of its height, so cutting it
    // there leaves no visible step.
    const int a = grid.binOf(peak.mz - 2.5 * fwhm), b = grid.binOf(peak.mz + 2.5 * fwhm);
    for (int i = a; i <= b; ++i) {
      const double d = (grid.mzAt(i) - peak.mz) / sigma;
      level[static_cast<std::size_t>(i)] += peak.height * std::exp(-0.5 * d * d);
    }
  }
  // The outputs are filled after the peaks have been read, and they are resized to the grid
  // whatever they held before.
  mzOut.resize(level.size());
  intensityOut.resize(level.size());
  for (int i = 0; i < grid.bins; ++i) {
    mzOut[static_cast<std::size_t>(i)] = grid.mzAt(i);
    intensityOut[static_cast<std::size_t>(i)] = std::round(level[static_cast<std::size_t>(i)] * 100.0) / 100.0;
  }
}

void surveyScan(Random& rng, const std::vector<Peptide>& peptides, double t, double runSeconds,
                std::vector<double>& mzOut, std::vector<double>& intensityOut) {
  // One peak's or spike's share of one bin. They are collected in any order, with repeats, and
  // merged by index at the end, so memory follows the signal and not the size of the grid.
  struct Contribution {
    std::int64_t index;
    double intensity;
  };
  std::vector<Contribution> points;
  const std::int64_t lastIndex = gridIndex(kGridEnd);
  auto addPeak = [&](double mz, double height) {
    const double fwhm = mz / kResolution;
    const double sigma = fwhm / 2.3548;
    // Clamped to the grid, so a peak near an edge loses its outer flank instead of adding bins
    // that do not exist.
    const std::int64_t a = std::max<std::int64_t>(0, gridIndex(mz - 2.5 * fwhm));
    const std::int64_t b = std::min(lastIndex, gridIndex(mz + 2.5 * fwhm));
    for (std::int64_t i = a; i <= b; ++i) {
      const double d = (gridMz(i) - mz) / sigma;
      points.push_back(Contribution{i, height * std::exp(-0.5 * d * d)});
    }
    // Zero-compressed profile data keep a zero on each side of a signal.
    if (a > 0) points.push_back(Contribution{a - 1, 0.0});
    if (b < lastIndex) points.push_back(Contribution{b + 1, 0.0});
  };
  for (const Signal& peak : surveyPeaks(rng, peptides, t, runSeconds)) addPeak(peak.mz, peak.height);
  // Chemical and electronic noise: isolated single-bin spikes.
  const int noise = 150 + rng.integer(0, 100);
  for (int n = 0; n < noise; ++n) {
    // Keeps clear of the first and last bin, because the zeros at i - 1 and i + 1 must also lie in
    // the grid.
    const std::int64_t i = rng.integer(1, static_cast<int>(lastIndex - 1));
    points.push_back(Contribution{i - 1, 0.0});
    // At least 20 counts plus an exponential tail that averages 60, so most spikes are low and a
    // few are high. The lower bound avoids log(0).
    points.push_back(Contribution{i, 20.0 + 60.0 * -std::log(std::max(rng.uniform(), 1e-12))});
    points.push_back(Contribution{i + 1, 0.0});
  }
  std::sort(points.begin(), points.end(), [](const Contribution& a, const Contribution& b) { return a.index < b.index; });
  mzOut.clear();
  intensityOut.clear();
  // The inner loop moves i past all entries of one bin, so each bin gives one point and m/z
  // strictly rises. A bracketing zero that falls on another peak's signal simply adds nothing: 0
  // and 35 at one index give 35.
  for (std::size_t i = 0; i < points.size();) {
    const std::int64_t index = points[i].index;
    double sum = 0.0;
    for (; i < points.size() && points[i].index == index; ++i) sum += points[i].intensity;
    mzOut.push_back(gridMz(index));
    intensityOut.push_back(std::round(std::max(0.0, sum) * 100.0) / 100.0);
  }
}

// A centroided product spectrum of the peptide as a collision cell gives it: y ions stronger than
// b ions, cleavage before proline enhanced, b1 and most y1 missing, fragments at charge 2 when the
// precursor carries 2 or more (weak for 2+ precursors), each fragment with its first isotope peak,
// some water losses, some fragments not seen at all, a little of the unfragmented precursor, a
// few ppm of mass error and noise peaks.
void productScan(Random& rng, const Peptide& p, double precursorAbundance, double precursorMz,
                 std::vector<double>& mzOut, std::vector<double>& intensityOut) {
  struct Peak {
    double mz, intensity;
  };
  std::vector<Peak> peaks;
  // Fragments scale with 5 percent of the precursor, and the floor of 50 applies below an
  // abundance of 1000.
  const double scale = std::max(50.0, precursorAbundance * 0.05);
  const std::string& seq = p.sequence;
  const int n = static_cast<int>(seq.size());
  for (const FragmentIon& ion : fragmentIons(seq, p.charge >= 2 ? 2 : 1)) {
    // Residues on either side of the cleavage that made the ion.
    const int cut = ion.series == 'b' ? ion.number : n - ion.number;
    const char before = seq[static_cast<std::size_t>(cut - 1)], after = seq[static_cast<std::size_t>(cut)];
    double level = 0.0;
    double seen = 0.0;  // chance the ion is observed
    if (ion.series == 'y') {
      level = rng.uniform(0.25, 1.0) * (ion.number <= 2 ? 0.3 : 1.0);
      seen = ion.number == 1 ? 0.3 : 0.8;
    } else {
      level = rng.uniform(0.08, 0.5) * (ion.number == 2 ? 2.0 : 1.0);
      // A chance of 0 rules b1 out for certain, since the test further down skips the ion when the
      // draw is at or above it.
      seen = ion.number == 1 ? 0.0 : 0.7;
    }
    // The two factors multiply: a break between D and P is 5.4 times as strong.
    if (after == 'P') level *= 3.0;
    if (before == 'D') level *= 1.8;
    if (ion.charge == 2) {
      // Fragments of one or two residues are not given a second charge.
      if (ion.number < 3) continue;
      level *= p.charge == 2 ? 0.15 : 0.6;
      seen *= p.charge == 2 ? 0.5 : 0.9;
    }
    if (rng.uniform() >= seen) continue;
    const double mz = ion.mz * (1.0 + 3e-6 * rng.normal());
    const double height = scale * level;
    peaks.push_back(Peak{mz, height});
    // The mass without its protons, taken from the exact m/z and not from the one with the error
    // added.
    const double neutral = ion.mz * ion.charge - ion.charge * kProtonMass;
    // The ratio of the first two isotopes follows the mass / 1800 rule of makePeptide: 0.5 for a
    // fragment of 900 Da, capped at 0.9.
    peaks.push_back(Peak{mz + kIsotopeStep / ion.charge, height * std::min(0.9, neutral / 1800.0)});
    if (rng.uniform() < 0.15) peaks.push_back(Peak{mz - kWaterMass / ion.charge, height * 0.1});
  }
  peaks.push_back(Peak{precursorMz, scale * rng.uniform(0.05, 0.3)});
  // Noise reaches 5 percent past the singly charged precursor; what lies above m/z 2000 is removed
  // below.
  const double top = (p.mass + kProtonMass) * 1.05;
  const int noise = rng.integer(20, 60);
  // Braces evaluate their values from left to right, so m/z is drawn before intensity with any
  // compiler. Function arguments would not promise that, and the same seed could give different
  // files.
  for (int k = 0; k < noise; ++k) peaks.push_back(Peak{rng.uniform(100.0, top), scale * rng.uniform(0.005, 0.05)});
  std::erase_if(peaks, [](const Peak& q) { return q.mz < 100.0 || q.mz > 2000.0; });
  std::sort(peaks.begin(), peaks.end(), [](const Peak& a, const Peak& b) { return a.mz < b.mz; });
  mzOut.clear();
  intensityOut.clear();
  for (const Peak& q : peaks) {
    // Peaks closer than 1e-4 join the one before, which keeps its m/z. Together with rounding to
    // 1e-5 this leaves m/z strictly rising.
    if (!mzOut.empty() && q.mz - mzOut.back() < 1e-4) {
      intensityOut.back() += q.intensity;
      continue;
    }
    mzOut.push_back(std::round(q.mz * 1e5) / 1e5);
    intensityOut.push_back(std::round(q.intensity * 10.0) / 10.0);
  }
}

// Shared by writer and reader. The reader wants this exact line and eight cells per row, so a
// change of columns has to be made here, in writePeptideTable and in readPeptideTable.
constexpr const char* kTableHeader =
    "sequence\tcharge\tprecursor_mz\tretention_time\tproduct_scans\tfirst_product_time\tlast_product_time\tprotein";

// The product scans taken of one peptide: how many, and the times of the first and last.
struct ProductScanTimes {
  int count = 0;
  double first = 0.0, last = 0.0;  // seconds
  // Must be called in order of time, as the last call sets last. A single scan is both first and
  // last.
  void add(double seconds) {
    if (count++ == 0) first = seconds;
    last = seconds;
  }
};

// One row per peptide in order of elution: the theoretical monoisotopic precursor m/z, the apex
// time in minutes (as the run's scan start times), the number of product scans taken of it and
// the start times of the first and last of them (empty when there are none).
void writePeptideTable(const std::filesystem::path& temp, const std::vector<Peptide>& peptides,
                       const std::vector<ProductScanTimes>& productScans, double startSeconds) {
  // Sorts indexes and not the peptides, because productScans is matched to them by position.
  std::vector<std::size_t> order(peptides.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // A peptide and its copy at another charge share one apex; the stable sort keeps them in the
  // order they were made.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return peptides[a].apex < peptides[b].apex; });
  std::string text = std::string(kTableHeader) + "\n";
  // "." as the decimal point whatever the locale.
  auto fixed = [](double v, int decimals) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
  };
  for (std::size_t i : order) {
    const Peptide& p = peptides[i];
    const ProductScanTimes& scans = productScans[i];
    // Simulated times count from 0, while the file's times begin at startSeconds: an apex at 60
    // with a start of 30 is written as 1.5000.
    const auto minutes = [&](double seconds) { return fixed((startSeconds + seconds) / 60.0, 4); };
    // Without scans the stored times are 0, and writing those would look like a real scan at the
    // start of the run.
    const auto scanMinutes = [&](double seconds) { return scans.count > 0 ? minutes(seconds) : std::string(); };
    text += p.sequence + "\t" + std::to_string(p.charge) + "\t" + fixed((p.mass + p.charge * kProtonMass) / p.charge, 5) +
            "\t" + minutes(p.apex) + "\t" + std::to_string(scans.count) + "\t" + scanMinutes(scans.first) + "\t" +
            scanMinutes(scans.last) + "\t" + p.protein + "\n";
  }
  Output out(temp);
  out.write(text);
  out.close();
}

// The indexedmzML tail: the offset index of every spectrum, indexListOffset and the SHA-1 of
// everything before the checksum's own value.
void writeOffsetIndex(Output& out, const std::vector<std::pair<std::string, std::uint64_t>>& offsets) {
  // The 2 skips the indentation, so the offset points at the "<" of indexList. It has to be taken
  // before that line is written.
  const std::uint64_t indexListOffset = out.offset() + 2;
  out.write("  <indexList count=\"1\">\n    <index name=\"spectrum\">\n");
  for (const auto& [id, offset] : offsets) {
    out.write("      <offset idRef=\"" + id + "\">" + std::to_string(offset) + "</offset>\n");
  }
  out.write("    </index>\n  </indexList>\n");
  out.write("  <indexListOffset>" + std::to_string(indexListOffset) + "</indexListOffset>\n");
  out.write("  <fileChecksum>");
  // The hash must include the opening fileChecksum tag just written and nothing after it, so this
  // call stays between the two writes.
  const std::string digest = out.digest();
  out.write(digest + "</fileChecksum>\n</indexedmzML>\n");
}

// Ends inside the open mzML element; makeExample writes the run and the closing tags. It also cuts
// the text at "<indexedmzML" and at "  <mzML" with its two spaces, so both must stay findable. The
// ids IC1 and generation are used again by the run and the spectrum list.
const char* kHeader = R"(<?xml version="1.0" encoding="utf-8"?>
<indexedmzML xmlns="http://psi.hupo.org/ms/mzml" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:schemaLocation="http://psi.hupo.org/ms/mzml http://psidev.info/files/ms/mzML/xsd/mzML1.1.2_idx.xsd">
  <mzML xmlns="http://psi.hupo.org/ms/mzml" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:schemaLocation="http://psi.hupo.org/ms/mzml http://psidev.info/files/ms/mzML/xsd/mzML1.1.0.xsd" id="lumeris_example" version="1.1.0">
    <cvList count="2">
      <cv id="MS" fullName="Proteomics Standards Initiative Mass Spectrometry Ontology" version="4.1.0" URI="https://raw.githubusercontent.com/HUPO-PSI/psi-ms-CV/master/psi-ms.obo"/>
      <cv id="UO" fullName="Unit Ontology" version="09:04:2014" URI="https://raw.githubusercontent.com/bio-ontology-research-group/unit-ontology/master/unit.obo"/>
    </cvList>
    <fileDescription>
      <fileContent>
        <cvParam cvRef="MS" accession="MS:1000579" name="MS1 spectrum" value=""/>
        <cvParam cvRef="MS" accession="MS:1000580" name="MSn spectrum" value=""/>
      </fileContent>
    </fileDescription>
    <softwareList count="1">
      <software id="lumeris_example_generator" version="1.0">
        <cvParam cvRef="MS" accession="MS:1000799" name="custom unreleased software tool" value="Lumeris example generator"/>
      </software>
    </softwareList>
    <instrumentConfigurationList count="1">
      <instrumentConfiguration id="IC1">
        <cvParam cvRef="MS" accession="MS:1000031" name="instrument model" value=""/>
        <componentList count="3">
          <source order="1">
            <cvParam cvRef="MS" accession="MS:1000073" name="electrospray ionization" value=""/>
          </source>
          <analyzer order="2">
            <cvParam cvRef="MS" accession="MS:1000084" name="time-of-flight" value=""/>
          </analyzer>
          <detector order="3">
            <cvParam cvRef="MS" accession="MS:1000114" name="microchannel plate detector" value=""/>
          </detector>
        </componentList>
      </instrumentConfiguration>
    </instrumentConfigurationList>
    <dataProcessingList count="1">
      <dataProcessing id="generation">
        <processingMethod order="0" softwareRef="lumeris_example_generator">
          <cvParam cvRef="MS" accession="MS:1000544" name="Conversion to mzML" value=""/>
        </processingMethod>
      </dataProcessing>
    </dataProcessingList>
)";

}  // namespace

// The short form; the other options keep the defaults of ExampleOptions.
ExampleSummary makeExample(const std::filesystem::path& outPath, int cycles, std::uint32_t seed) {
  ExampleOptions options;
  options.cycles = cycles;
  options.seed = seed;
  return makeExample(outPath, options);
}

// Throws DataFileError for bad options before any file is created. The random draws come in a
// fixed order: the peptides first, then the scans in the order they are written.
ExampleSummary makeExample(const std::filesystem::path& outPath, const ExampleOptions& options) {
  if (options.cycles < 1) throw DataFileError(outPath.string() + ": an example needs at least 1 cycle");
  if (options.productsPerCycle < 0 || options.productsPerCycle > 50) {
    throw DataFileError(outPath.string() + ": products per cycle must lie between 0 and 50");
  }
  Random rng(options.seed);
  // 0.3 seconds for the survey and 0.15 for each product scan: 10 products make a cycle of 1.8
  // seconds. The cycle keeps this length when fewer precursors are found.
  const double cycleSeconds = 0.3 + 0.15 * options.productsPerCycle;
  const double runSeconds = options.cycles * cycleSeconds;
  const double startSeconds = 30.0;
  const int peptideCount = std::max(10, static_cast<int>(options.cycles * 0.6));
  const std::vector<Protein> proteins = options.fasta.empty() ? parseFasta(exampleProteinsFasta(), "example proteins")
                                                              : readFasta(options.fasta);
  const std::vector<Candidate> pool = candidatesOf(proteins, options.fasta.empty() ? "example proteins" : options.fasta.string());
  CandidateDraw draw(pool, rng);
  std::vector<Peptide> peptides;
  peptides.reserve(static_cast<std::size_t>(peptideCount));
  // Ends with exactly peptideCount entries, since a copy at another charge is added only while
  // there is room for it.
  while (peptides.size() < static_cast<std::size_t>(peptideCount)) {
    peptides.push_back(makePeptide(rng, draw.next(), runSeconds));
    // A fifth of the peptides also appear one charge higher, co-eluting and weaker.
    if (peptides.size() < static_cast<std::size_t>(peptideCount) && rng.uniform() < 0.2) {
      Peptide other = peptides.back();
      other.charge += 1;
      fitCharge(other);
      other.abundance *= rng.uniform(0.15, 0.5);
      // fitCharge may take the extra charge back, and the copy would then repeat the peptide. At
      // 700 Da and 2+, 3+ would lie at m/z 234, below the survey range, so it returns to 2+ and is
      // dropped.
      if (other.charge != peptides.back().charge) peptides.push_back(other);
    }
  }

  const std::filesystem::path temp = outPath.string() + ".part";
  const std::filesystem::path table = peptideTablePath(outPath);
  const std::filesystem::path tableTemp = table.string() + ".part";
  ExampleSummary summary;
  summary.cycles = options.cycles;
  summary.peptideTable = table;
  // Runs parallel to peptides: the same index means the same peptide here, in selections and in
  // the table.
  std::vector<ProductScanTimes> productScans(peptides.size());
  // The Output lives inside this block, so the file is already closed when the handler removes it.
  try {
    Output out(temp);
    // The profile form is plain mzML: the declaration, then the mzML element without the wrapper
    // that carries the offset index.
    const std::string_view header(kHeader);
    const std::size_t wrapper = header.find("<indexedmzML"), mzml = header.find("  <mzML");
    out.write(options.profile ? std::string(header.substr(0, wrapper)) + std::string(header.substr(mzml)) : std::string(header));
    // The spectrum count goes into the run header before the spectra, so the precursor selection
    // runs over the whole run first. It draws no random numbers: the scans' stream stays the same.
    std::vector<std::vector<std::size_t>> selections(static_cast<std::size_t>(options.cycles));
    {
      // A copy takes the selection counters, so the peptides used for the scans and the table stay
      // unchanged.
      std::vector<Peptide> state = peptides;
      for (int c = 0; c < options.cycles; ++c) {
        const double t = c * cycleSeconds;
        std::vector<std::pair<double, std::size_t>> candidates;
        for (std::size_t i = 0; i < state.size(); ++i) {
          Peptide& p = state[i];
          if (p.excludedUntil >= c) continue;
          // The level without noise, which is why this pass needs no random numbers.
          const double level = p.abundance * elution(p, t);
          if (level < 2000.0) continue;
          candidates.emplace_back(level, i);
        }
        // Strongest first. Equal levels are ordered by index, so the result does not depend on how
        // the library sorts.
        std::sort(candidates.begin(), candidates.end(),
                  [](const auto& a, const auto& b) { return a.first > b.first || (a.first == b.first && a.second < b.second); });
        for (std::size_t k = 0; k < candidates.size() && k < static_cast<std::size_t>(options.productsPerCycle); ++k) {
          Peptide& p = state[candidates[k].second];
          // A pick counts on only if the cycle just before also picked the peptide; any gap
          // restarts the count at 1.
          p.consecutive = p.lastSelected == c - 1 ? p.consecutive + 1 : 1;
          p.lastSelected = c;
          // Picked in 3 consecutive cycles, then kept out for 20 cycles.
          if (p.consecutive >= 3) p.excludedUntil = c + 20;
          selections[static_cast<std::size_t>(c)].push_back(candidates[k].second);
        }
      }
    }
    std::size_t spectrumCount = 0;
    // One survey per cycle plus its product scans; it must match the spectra written below, as the
    // list states this count up front.
    for (const auto& s : selections) spectrumCount += 1 + s.size();

    out.write("    <run id=\"lumeris_example\" defaultInstrumentConfigurationRef=\"IC1\">\n");
    out.write("      <spectrumList count=\"" + std::to_string(spectrumCount) + "\" defaultDataProcessingRef=\"generation\">\n");
    std::vector<std::pair<std::string, std::uint64_t>> offsets;
    offsets.reserve(spectrumCount);
    std::vector<double> mz, intensity;
    std::size_t index = 0;
    int scanNumber = 1;
    for (int c = 0; c < options.cycles; ++c) {
      const double t = c * cycleSeconds;
      if (options.profile)
        profileScan(rng, kProfileSurveyGrid, surveyPeaks(rng, peptides, t, runSeconds), mz, intensity);
      else
        surveyScan(rng, peptides, t, runSeconds, mz, intensity);
      const std::string surveyId = "scan=" + std::to_string(scanNumber++);
      // The position has to be taken before the spectrum is written.
      offsets.emplace_back(surveyId, out.offset() + 8);  // 8 spaces of indentation
      out.write(spectrumXml(index++, surveyId, 1, false, startSeconds + t, mz, intensity, 0.0, 0, 0.0, ""));
      ++summary.surveyScans;
      int k = 0;
      for (std::size_t which : selections[static_cast<std::size_t>(c)]) {
        const Peptide& p = peptides[which];
        ++k;
        // Product scans follow the survey one after another: the third starts at t + 0.3 + 2 *
        // 0.15 = t + 0.6.
        const double tk = t + 0.3 + 0.15 * (k - 1);
        // Level and m/z are taken at the survey's time t, not at tk, so they agree with the
        // selection and with the survey that the product scan refers to.
        const double level = p.abundance * elution(p, t);
        const double precursor = observedMz(p, 0, t, runSeconds);
        productScan(rng, p, level, precursor, mz, intensity);
        if (options.profile) {
          // Copies the peaks out first, because profileScan replaces mz and intensity with the
          // values of the whole grid.
          std::vector<Signal> sticks(mz.size());
          for (std::size_t s = 0; s < mz.size(); ++s) sticks[s] = Signal{mz[s], intensity[s]};
          profileScan(rng, kProfileProductGrid, sticks, mz, intensity);
        }
        const std::string id = "scan=" + std::to_string(scanNumber++);
        offsets.emplace_back(id, out.offset() + 8);
        out.write(spectrumXml(index++, id, 2, !options.profile, startSeconds + tk, mz, intensity, std::round(precursor * 1e5) / 1e5,
                              p.charge, std::round(level), surveyId));
        // The time goes in without startSeconds, which writePeptideTable adds later.
        productScans[which].add(tk);
        ++summary.productScans;
      }
    }
    out.write("      </spectrumList>\n    </run>\n  </mzML>\n");
    if (!options.profile) writeOffsetIndex(out, offsets);
    // Read after the index has been written, so it is the full size of the file.
    summary.bytes = out.offset();
    out.close();
    // Comes after the scans, because the table needs the finished counts and times.
    writePeptideTable(tableTemp, peptides, productScans, startSeconds);
  } catch (...) {
    std::error_code ec;
    // The error_code form does not throw, so a failed removal cannot replace the error that is
    // passed on.
    std::filesystem::remove(temp, ec);
    std::filesystem::remove(tableTemp, ec);
    throw;
  }
  summary.peptides = static_cast<int>(peptides.size());
  // The table first: a run in place always has its table beside it.
  for (const auto& [from, to] : {std::pair{tableTemp, table}, std::pair{temp, outPath}}) {
    std::error_code ec;
    // Replaces an earlier file of that name. The .part file lies in the same folder as its target,
    // so the rename stays within one file system.
    std::filesystem::rename(from, to, ec);
    if (ec) {
      std::filesystem::remove(temp, ec);
      std::filesystem::remove(tableTemp, ec);
      throw DataFileError(to.string() + ": cannot write: " + ec.message());
    }
  }
  return summary;
}

std::filesystem::path peptideTablePath(const std::filesystem::path& runPath) {
  std::filesystem::path table = runPath;
  // Replaces the last extension: run.mzML gives run.peptides.tsv.
  table.replace_extension(".peptides.tsv");
  return table;
}

std::vector<ExamplePeptide> readPeptideTable(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DataFileError(path.string() + ": cannot open");
  std::string line;
  std::vector<ExamplePeptide> rows;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    if (lineNumber == 1) {
      // The match is exact, so a carriage return at the end of the line is refused too.
      if (line != kTableHeader) throw DataFileError(path.string() + ": not a peptide table (first line \"" + line + "\")");
      continue;
    }
    // Blank lines are skipped but still counted, so the line numbers in errors match the file.
    if (line.empty()) continue;
    std::vector<std::string> cells;
    for (std::size_t from = 0;;) {
      const std::size_t tab = line.find('\t', from);
      // On the last cell tab is npos, and substr then takes what is left of the line. Empty cells
      // are kept, so two tabs in a row give an empty cell between them.
      cells.push_back(line.substr(from, tab - from));
      if (tab == std::string::npos) break;
      from = tab + 1;
    }
    ExamplePeptide row;
    bool ok = cells.size() == 8;
    // Clears ok and never sets it again, so one check after all the cells is enough. The whole
    // cell must be a number: "2x" is refused, as is an empty cell.
    auto number = [&](const std::string& text, auto& value) {
      const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
      ok = ok && !text.empty() && ec == std::errc() && ptr == text.data() + text.size();
    };
    if (ok) {
      row.sequence = cells[0];
      number(cells[1], row.charge);
      number(cells[2], row.precursorMz);
      number(cells[3], row.retentionTime);
      number(cells[4], row.productScans);
      // Mirrors the writer: scan times must be there when scans were counted and must be empty
      // when there were none.
      if (row.productScans > 0) {
        number(cells[5], row.firstProductTime);
        number(cells[6], row.lastProductTime);
      } else {
        ok = ok && cells[5].empty() && cells[6].empty();
      }
      row.protein = cells[7];
    }
    if (!ok || row.sequence.empty()) {
      throw DataFileError(path.string() + ": line " + std::to_string(lineNumber) + ": not a peptide row");
    }
    rows.push_back(std::move(row));
  }
  // A file without a single line is an error, while one with just the header gives an empty list.
  if (lineNumber == 0) throw DataFileError(path.string() + ": empty peptide table");
  return rows;
}

}  // namespace lumeris

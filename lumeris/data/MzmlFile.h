#pragma once
// Reader of HUPO-PSI mzML 1.1 runs, plain or wrapped in indexedmzML.
//
// Opening builds an index once and keeps only per-spectrum metadata (a few dozen bytes each);
// points are decoded on demand by reading the spectrum's byte range again, so memory grows with
// the number of spectra, not with the file size.
//
// Index. When the file carries an offset index (indexedmzML), the reader takes it only if every
// spectrum offset points (after optional whitespace) at a <spectrum> element with the id the index
// names and the index attribute in sequence, the offsets increase, lie inside the spectrumList and
// the number of entries matches the spectrumList count, and the spectrumList holds no comment,
// CDATA section or processing instruction (inside which an offset could name a <spectrum> that
// is no element: finding out needs one pass over the list's bytes, not a parse). It then reads each spectrum's metadata from its offset up to its
// binary arrays. Any doubt (indexListOffset not pointing at <indexList>, a stale or partial index)
// makes it fall back to one streaming pass over the whole file with expat. indexSource() tells
// which was used. The streaming pass hands expat the markup only, not the base64 text inside
// <binary> elements. With decoding threads (setDecodeThreads), the spectra of an offset index are
// read in stretches on those threads, and spectra are decoded ahead of the caller on them.
//
// Markup. The heads of spectra and their binary arrays are read by a plain-markup reader when they
// are plain markup (elements, quoted attributes, whitespace between them), and by expat whenever
// anything else appears (comments, CDATA, references, text, bytes outside ASCII); both call the
// same handlers, so the result is the same. Arrays are inflated by libdeflate in one call; a
// stream it refuses goes to zlib, whose verdict and message stand.
//
// gzip. A gzip-compressed file (.mzML.gz, told by its magic bytes) is inflated once, on opening
// (with the integrity checks of gzip), into an unnamed file in the temporary folder, and read from
// there as a plain file is, decoding ahead included: its offsets are those of the inflated text
// and the index rules above are the same. Where that file cannot be written (no room), it is read
// through GzipRandomAccess instead: the inflated text is never held, and a spectrum is decoded by
// inflating from the nearest access point before it, or taken from the last 8 MiB inflated
// (memory: 8 MiB plus about 32 KiB per 4 MiB of inflated text), on the calling thread only.
//
// Mapping to the workstation model:
//   - One sample, named from the run's id (with the _xHHHH_ escapes of XML ids undone), else the
//     file name without its extension (without .mzML.gz for a compressed file); one period.
//   - ms level comes from "ms level" (MS:1000511), else "MS1 spectrum" (MS:1000579) gives 1 and
//     "MSn spectrum" (MS:1000580) gives 2. Spectra with no level at all (not mass spectra) are
//     counted in skippedSpectra() and left out of the model.
//   - A file with MS1 scans: every MS1 scan opens a cycle and is experiment 0 ("TOF MS", code 8).
//     The k-th MS2 scan after it is experiment k ("TOF Product", code 9, fixed mass 0, so the file
//     is data-dependent). Scans of level 3 and above take their own experiments after the MS2
//     ones (the j-th such scan of a cycle is experiment 1 + maxMS2 + j - 1, "MS/MS/MS", code 13,
//     fixed mass 0). MS2/MSn scans before the first MS1 scan form a leading cycle without a survey
//     scan; its time is that of its first scan. Nothing is dropped.
//   - A file without MS1 scans: its MS2 scans are experiment 0 ("TOF Product", code 9, fixed
//     mass 0, so the file is data-dependent without a survey scan) and, when there are any, scans
//     of level 3 and above experiment 1 ("MS/MS/MS", code 13, fixed mass 0). Every scan is a
//     cycle of its own, with the scan's time: nothing else marks a cycle in such a file, and so
//     every product scan with a precursor is grouped by its precursor like those of a survey run.
//   - Cycles keep the file's order; times are not re-sorted (cycleAtTime copes with unsorted
//     times).
//   - Time: the first scan's "scan start time" (MS:1000016) in its unit (UO:0000031 minute,
//     UO:0000010 second, UO:0000028 millisecond, UO:0000032 hour; minute when the unit is missing or
//     unknown). A spectrum
//     without a start time takes the time of the spectrum before it (0 for the first one).
//   - Centroided from the spectrum's own flags: "centroid spectrum" (MS:1000127) or "profile
//     spectrum" (MS:1000128); with neither, MS1 counts as profile and other levels as centroided.
//   - Polarity: "negative scan" (MS:1000129) gives "-", otherwise "+" (MS:1000130 or none).
//   - Precursor m/z and charge from the first selected ion of the first precursor ("selected ion
//     m/z" MS:1000744, "charge state" MS:1000041); the precursor m/z falls back to the isolation
//     window target (MS:1000827) when the selected ion gives none.
//   - TIC: "total ion current" (MS:1000285) when present, otherwise the sum of the decoded
//     intensities, computed (and kept) the first time it is asked for; scanInfo may therefore
//     decode and fail like scanPoints for files without TIC values.
//   - Titles are the workstation's (ScanTypes.h: scanTitle), not the file's "spectrum title",
//     because the host's callers read the precursor from the title.
//   - Parameters of referenceableParamGroupRef count as if written in place. Chromatograms are
//     ignored.
//
// Binary arrays: 32- and 64-bit float, 32- and 64-bit integer; no compression, zlib, or MS-Numpress
// linear, pic and slof, each with or without zlib after it (decoded with libmsnumpress; the values
// are 64-bit floats whatever data type is declared). Every other compression (truncation and its
// combinations) gives, when the spectrum is decoded, a DataFileError naming the compression's
// accession and name. The decoded length must match the array's arrayLength (else the spectrum's
// defaultArrayLength), the m/z and intensity arrays must have equal lengths, and encodedLength,
// when given, must match the base64 text length. An empty <binary/> with a length of 0 is an empty
// array, whatever its compression. Arrays other than m/z and intensity are skipped undecoded. A
// declared length more than the array's bytes can hold is refused before anything is allocated.
//
// Values no instrument writes (PlausibleValues.h): a precursor m/z, scan start time or charge
// outside its bounds is read as missing (no precursor, the time of the spectrum before, charge
// unknown) and counted when the file is indexed; points whose m/z or intensity is NaN, infinite
// or outside its bounds are dropped and counted when the scan is first decoded
// (implausibleValues). A scan whose m/z values do not increase is sorted by m/z with a stable sort
// (points of equal m/z keep the file's order). ScanInfo::pointCount is the declared length, less
// the dropped points once the scan has been decoded.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DataFile.h"
#include "PlausibleValues.h"

namespace lumeris {

enum class MzmlIndexSource { OffsetIndex, StreamingPass };

class MzmlFile final : public DataFile {
 public:
  // Opens and indexes the file. Throws DataFileError naming the file and the problem (not found,
  // not XML, not mzML, XML error with line and column, no spectra list...).
  static std::unique_ptr<MzmlFile> open(const std::filesystem::path& path);
  ~MzmlFile() override;

  // Worker threads that decode the spectra after the one asked for (DecodeAhead.h), taken by
  // each file when it first decodes a spectrum (0, the default: every spectrum is decoded when
  // asked for, on the caller's thread). The answers are the same either way.
  static void setDecodeThreads(unsigned threads);

  MzmlIndexSource indexSource() const;
  // Why the offset index was not used ("" when it was, or when there was none).
  const std::string& indexRejection() const;

  // Spectra of the run in file order (mass spectra and skipped ones alike).
  std::size_t spectrumCount() const;
  // Number of spectra of that ms level (level 0: the skipped spectra without a level).
  std::size_t spectraOfLevel(int msLevel) const;
  std::size_t skippedSpectra() const { return spectraOfLevel(0); }
  std::string spectrumId(std::size_t index) const;
  int spectrumMsLevel(std::size_t index) const;
  // Decodes spectrum `index` (file order). Throws DataFileError.
  std::vector<Point> spectrumPoints(std::size_t index) const;
  ImplausibleValues implausibleValues() const override;
  // With decoding threads set, the workers start on the first spectra.
  void startReadingAhead() const override;

  struct Impl;

 protected:
  int doSampleCount() const override;
  std::string doSampleName(int sample) const override;
  int doPeriodCount(int sample) const override;
  int doExperimentCount(int sample, int period) const override;
  Experiment doExperiment(int sample, int period, int experiment) const override;
  int doCycleCount(int sample, int period) const override;
  double doCycleTime(int sample, int period, int experiment, int cycle) const override;
  bool doHasScan(int sample, int period, int experiment, int cycle) const override;
  ScanInfo doScanInfo(int sample, int period, int experiment, int cycle) const override;
  double doScanTic(int sample, int period, int experiment, int cycle) const override;
  std::vector<Point> doScanPoints(int sample, int period, int experiment, int cycle) const override;
  int doScanCount(int sample, int period, int experiment) const override;

 private:
  MzmlFile(std::filesystem::path path, std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> m_impl;
};

}  // namespace lumeris

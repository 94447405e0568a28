// mzML reader. The mapping of mzML spectra onto samples, periods, experiments and cycles, and
// every choice made for missing or odd values, is documented at the top of MzmlFile.h; the
// comments here say how the index and the decoding work.
#include "MzmlFile.h"

#include <expat.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <libdeflate.h>
#include <libmsnumpress/MSNumpress.hpp>
#include <zlib.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <span>
#include <thread>
#include <unordered_map>
#include <utility>

#include "Base64.h"
#include "DecodeAhead.h"
#include "GzipRandomAccess.h"
#include "PlausibleValues.h"
#include "ScanTypes.h"
#include "mzml/CvTerms.h"
#include "mzml/FileHandle.h"
#include "mzml/SpectrumMeta.h"
#include "platform/system/RegularFile.h"

namespace lumeris {

using namespace mzml;

namespace {

// MzmlFile::setDecodeThreads: the threads that decode ahead and read an offset index.
std::atomic<unsigned> decodeThreadsSetting{0};

// ---- small helpers ---------------------------------------------------------------------------

// An attribute as the element handlers get it: its name as written, and its value.
struct AttributeView {
  std::string_view name, value;
};
using Attributes = std::span<const AttributeView>;

// a == b, for the short names and accessions of markup: the length and the first and last bytes
// mostly decide, and a library call would cost more than the comparison.
inline bool equalText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return a.empty() || (a.front() == b.front() && a.back() == b.back() && a == b);
}

// The part of a name after its last ':' (the whole name without one).
std::string_view localName(std::string_view name) {
  // Most names have no prefix: one forward search settles those.
  if (name.find(':') == std::string_view::npos) return name;
  return name.substr(name.rfind(':') + 1);
}

// Whether localName(name) is `key`, a name without ':': the name is the key, or ends in ':' and
// the key.
bool hasLocalName(std::string_view name, std::string_view key) {
  if (name.size() == key.size()) return equalText(name, key);
  return name.size() > key.size() && name[name.size() - key.size() - 1] == ':' && name.ends_with(key);
}

// The values of the attributes whose local names are `keys` (names without ':'; none for one not
// there, the first of a repeated name), in one pass over the attributes.
template <std::size_t N>
std::array<std::optional<std::string_view>, N> attributes(Attributes atts, const std::array<std::string_view, N>& keys) {
  std::array<std::optional<std::string_view>, N> values{};
  for (const AttributeView& a : atts) {
    for (std::size_t k = 0; k < N; ++k) {
      if (!values[k] && hasLocalName(a.name, keys[k])) {
        values[k] = a.value;
        break;
      }
    }
  }
  return values;
}
std::optional<std::string_view> attribute(Attributes atts, std::string_view key) { return attributes<1>(atts, {key})[0]; }

// expat's attribute list as views, in a buffer of the thread (valid until the next call).
Attributes attributeViews(const XML_Char** atts) {
  thread_local std::vector<AttributeView> views;
  views.clear();
  for (int i = 0; atts[i]; i += 2) views.push_back({atts[i], atts[i + 1]});
  return views;
}

std::optional<double> parseDouble(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double v = 0.0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

std::optional<std::int64_t> parseInteger(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\n' || text.front() == '\r' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  std::int64_t v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

// XML ids cannot hold spaces and some other characters; writers escape them as _xHHHH_.
std::string unescapeXmlId(std::string_view id) {
  std::string out;
  for (std::size_t i = 0; i < id.size();) {
    if (id[i] == '_' && i + 7 <= id.size() && id[i + 1] == 'x' && id[i + 6] == '_') {
      unsigned code = 0;
      auto r = std::from_chars(id.data() + i + 2, id.data() + i + 6, code, 16);
      if (r.ec == std::errc() && r.ptr == id.data() + i + 6 && code >= 0x20 && code < 0x80) {
        out.push_back(static_cast<char>(code));
        i += 7;
        continue;
      }
    }
    out.push_back(id[i++]);
  }
  return out;
}

struct CvParam {
  std::string accession;
  std::string name;
  std::string value;
  std::string unitAccession;
};

using ParamGroups = std::unordered_map<std::string, std::vector<CvParam>>;

}  // namespace

// ---- per-spectrum metadata ---------------------------------------------------------------------

namespace {

// Precursor m/z, time and charge that no instrument writes become missing, as NaN does, and are
// flagged for the count.
void screenImplausibleMetadata(SpectrumMeta& m) {
  const auto screen = [&m](auto& value, auto missing, bool plausible, std::uint8_t flag) {
    if (plausible || value == missing) return;
    value = missing;
    m.implausible |= flag;
  };
  screen(m.selectedMz, 0.0, isPlausiblePrecursorMz(m.selectedMz), kImplausiblePrecursor);
  screen(m.isolationTarget, 0.0, isPlausiblePrecursorMz(m.isolationTarget), kImplausiblePrecursor);
  screen(m.time, std::numeric_limits<double>::quiet_NaN(), std::isnan(m.time) || isPlausibleSeconds(m.time),
         kImplausibleTime);
  screen(m.charge, 0, isPlausibleCharge(m.charge), kImplausibleCharge);
}

// Element context while reading a spectrum's metadata.
enum class Ctx : std::uint8_t {
  Other,
  Spectrum,
  ScanList,
  FirstScan,
  OtherScan,
  PrecursorList,
  FirstPrecursor,
  OtherPrecursor,
  IsolationWindow,
  SelectedIonList,
  FirstSelectedIon,
  OtherSelectedIon,
  Skip  // inside something the metadata does not need (binary arrays, products, ...)
};

}  // namespace

struct MzmlFile::Impl {
  std::filesystem::path path;
  FileHandle fd;
  std::unique_ptr<GzipRandomAccess> gzip;  // a gzip-compressed file: offsets are into the inflated text
  bool compressed = false;  // a gzip file, read through `gzip` or inflated into `fd`
  std::uint64_t fileSize = 0;              // of the (inflated) text
  std::string encoding;  // from the XML declaration, for parsing fragments
  ParamGroups groups;
  std::string runId;
  std::optional<std::int64_t> declaredSpectrumCount;
  bool indexedRoot = false;
  std::uint64_t spectrumListStart = 0;  // the '<' of <spectrumList, as the header parse found it

  std::vector<SpectrumMeta> spectra;
  std::string ids;  // all spectrum ids, back to back
  std::size_t levelCounts[4] = {0, 0, 0, 0};  // [0] no level, [1] MS1, [2] MS2, [3] MS3 and above

  MzmlIndexSource source = MzmlIndexSource::StreamingPass;
  std::string indexRejection;

  // Model
  std::string sampleName;
  std::vector<Experiment> experiments;
  struct Slot {
    std::int32_t experiment;
    std::uint32_t spectrum;
  };
  std::vector<double> cycleTimes;
  std::vector<std::uint32_t> cycleBegin;  // into slots; cycleBegin[c]..cycleBegin[c+1]
  std::vector<Slot> slots;               // per cycle sorted by experiment
  std::vector<int> scansPerExperiment;

  std::string where() const { return path.string(); }
  [[noreturn]] void fail(const std::string& what) const { throw DataFileError(where() + ": " + what); }

  std::string_view id(std::size_t i) const {
    return std::string_view(ids).substr(spectra[i].idStart, spectra[i].idLength);
  }
  std::string describe(std::size_t i) const {
    return "spectrum " + std::to_string(i) + " (id \"" + std::string(id(i)) + "\")";
  }

  std::uint64_t inflatedLength() const {
    try {
      return gzip->length();
    } catch (const std::runtime_error& e) {
      fail(e.what());
    }
  }

  // Threads that may read the file besides the caller's: none for a gzip file, whose reads go
  // through one inflate stream.
  unsigned readerThreads() const { return gzip ? 0 : decodeThreadsSetting.load(); }

  std::size_t pread(std::uint64_t offset, char* buffer, std::size_t size) const {
    if (gzip) {
      try {
        return gzip->read(offset, buffer, size);
      } catch (const std::runtime_error& e) {
        fail(e.what());
      }
    }
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::pread(fd.get(), buffer + done, size - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        fail(std::string("read failed: ") + std::strerror(errno));
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

  void index();
  bool tryOffsetIndex(std::string& why);
  // Whether the offsets first..last (increasing) lie in the spectrum list, before the index at
  // `listOffset`, with no comment, CDATA section or processing instruction there that could hide
  // an element; else `why`.
  bool offsetsInsideSpectrumList(std::uint64_t first, std::uint64_t last, std::uint64_t listOffset,
                                 std::string& why) const;
  void streamingPass();
  void parseHeader();
  void finishSpectra();
  void buildModel();
  const Slot* findSlot(int experiment, int cycle) const;
  // Decodes one spectrum; changes nothing, so it runs on any thread.
  DecodedSpectrum decodeSpectrum(std::size_t spectrum) const;
  // The points of one spectrum, from the workers when they decode ahead; counts its dropped points.
  std::vector<Point> decode(std::size_t spectrum) const;
  // The decoding ahead, started on first use when decoding threads are set; null without them.
  DecodeAhead* decodeAhead() const;
  double ticOf(std::size_t spectrum) const;
  mutable std::vector<double> ticCache;  // lazily filled sums for spectra without a TIC value
  mutable std::vector<std::int64_t> droppedPoints;  // points left out per decoded spectrum, -1 before
  ImplausibleValues metadataLeftOut;                // of every spectrum, counted when indexing
  mutable ImplausibleValues pointsLeftOut;          // of the spectra decoded so far, each once
  // Started on the first decode (or startReadingAhead) when decoding threads are set; the last
  // member but one, so that its workers stop before anything they read goes.
  mutable std::unique_ptr<DecodeAhead> ahead;
  mutable bool aheadChecked = false;
};

namespace {

// Where the bytes handed to a parser lie in the file when stretches of it were left out: a
// parser offset at or after a stretch lies that stretch's length further on in the file.
class SkippedStretches {
 public:
  // `length` bytes were left out just before parser offset `at`.
  void add(std::uint64_t at, std::uint64_t length) { m_ahead.push_back(Stretch{at, length}); }
  // Asked for offsets that never decrease (the parser reports positions in order).
  std::uint64_t fileOffset(std::uint64_t parserOffset) {
    while (!m_ahead.empty() && m_ahead.front().at <= parserOffset) {
      m_behind += m_ahead.front().length;
      m_ahead.pop_front();
    }
    return parserOffset + m_behind;
  }

 private:
  struct Stretch {
    std::uint64_t at;
    std::uint64_t length;
  };
  std::deque<Stretch> m_ahead;
  std::uint64_t m_behind = 0;
};

// ---- metadata parser ---------------------------------------------------------------------------
// One expat handler set serves three uses: the header (stops at <spectrumList>), the whole-file
// streaming pass, and the fragment parse of one spectrum found through the offset index (stops at
// its binary arrays).

enum class MetaMode { Header, Stream, Fragment };

struct MetaParser {
  MzmlFile::Impl& file;
  MetaMode mode;
  XML_Parser parser = nullptr;
  std::uint64_t base = 0;  // file offset of the first byte fed to the parser
  SkippedStretches* skipped = nullptr;  // stretches of the file the parser was not given

  std::vector<Ctx> stack;  // context of each open element inside a spectrum
  bool inSpectrum = false;
  bool inRun = false;
  bool seenRoot = false;
  bool stoppedOnPurpose = false;
  std::string error;  // set by a handler; the parse is then stopped
  std::string currentGroupId;
  bool inGroup = false;
  SpectrumMeta current;
  std::string currentId;
  std::optional<std::int64_t> currentIndexAttr;
  bool firstScanSeen = false, firstPrecursorSeen = false, firstSelectedIonSeen = false;
  std::string timeUnit;
  double rawTime = std::numeric_limits<double>::quiet_NaN();
  bool timeSet = false;
  double selectedMz = 0.0;
  bool selectedMzSet = false;

  // Fragment results
  bool fragmentDone = false;
  std::string fragmentId;
  std::optional<std::int64_t> fragmentIndex;

  std::uint64_t fileOffset(std::uint64_t parserOffset) {
    return base + (skipped ? skipped->fileOffset(parserOffset) : parserOffset);
  }

  void stop(bool purposeful) {
    stoppedOnPurpose = purposeful;
    XML_StopParser(parser, XML_FALSE);
  }

  void applyParam(Ctx ctx, std::string_view accession, std::string_view value, std::string_view unit) {
    switch (ctx) {
      case Ctx::Spectrum:
        if (equalText(accession, kMsLevel)) {
          if (auto v = parseInteger(value)) current.msLevel = static_cast<std::int8_t>(std::clamp<std::int64_t>(*v, 0, 100));
        } else if (equalText(accession, kMs1Spectrum)) {
          current.spectrumTypeMs1 = true;
        } else if (equalText(accession, kMsnSpectrum)) {
          current.spectrumTypeMsn = true;
        } else if (equalText(accession, kCentroid)) {
          current.mode = kModeCentroid;
        } else if (equalText(accession, kProfile)) {
          current.mode = kModeProfile;
        } else if (equalText(accession, kNegative)) {
          current.negative = true;
        } else if (equalText(accession, kPositive)) {
          current.negative = false;
        } else if (equalText(accession, kTic)) {
          if (auto v = parseDouble(value); v && std::isfinite(*v)) current.tic = *v;
        }
        break;
      case Ctx::FirstScan:
        if (equalText(accession, kScanStartTime)) {
          if (auto v = parseDouble(value); v && std::isfinite(*v)) {
            rawTime = *v;
            timeUnit = unit;
            timeSet = true;
          }
        }
        break;
      case Ctx::IsolationWindow:
        if (equalText(accession, kIsolationTarget)) {
          if (auto v = parseDouble(value); v && std::isfinite(*v)) current.isolationTarget = *v;
        }
        break;
      case Ctx::FirstSelectedIon:
        if (equalText(accession, kSelectedIonMz)) {
          if (auto v = parseDouble(value); v && std::isfinite(*v)) {
            selectedMz = *v;
            selectedMzSet = true;
          }
        } else if (equalText(accession, kChargeState)) {
          if (auto v = parseInteger(value)) current.charge = static_cast<std::int32_t>(std::clamp<std::int64_t>(*v, -1000, 1000));
        }
        break;
      default:
        break;
    }
  }

  void startSpectrum(Attributes atts) {
    inSpectrum = true;
    stack.clear();
    stack.push_back(Ctx::Spectrum);
    current = SpectrumMeta{};
    current.offset = fileOffset(static_cast<std::uint64_t>(XML_GetCurrentByteIndex(parser)));
    const auto [id, idx, len] = attributes<3>(atts, {"id", "index", "defaultArrayLength"});
    currentId = id.value_or("");
    currentIndexAttr.reset();
    if (idx) currentIndexAttr = parseInteger(*idx);
    if (len) {
      if (auto v = parseInteger(*len); v && *v >= 0) current.defaultArrayLength = *v;
    }
    firstScanSeen = firstPrecursorSeen = firstSelectedIonSeen = false;
    timeSet = false;
    timeUnit.clear();
    selectedMzSet = false;
    selectedMz = 0.0;
  }

  void endSpectrum() {
    if (timeSet) {
      if (timeUnit == kSecond) {
        current.time = rawTime;
      } else if (timeUnit == kMillisecond) {
        current.time = rawTime / 1000.0;
      } else if (timeUnit == kHour) {
        current.time = rawTime * 3600.0;
      } else {
        current.time = rawTime * 60.0;  // UO:0000031 minute, also when the unit is missing or unknown
      }
    }
    current.selectedMz = selectedMzSet ? selectedMz : 0.0;
    screenImplausibleMetadata(current);
    if (current.msLevel == 0) {
      if (current.spectrumTypeMs1) {
        current.msLevel = 1;
      } else if (current.spectrumTypeMsn) {
        current.msLevel = 2;
      }
    }
    if (mode == MetaMode::Fragment) {
      fragmentDone = true;
      fragmentId = currentId;
      fragmentIndex = currentIndexAttr;
      return;
    }
    if (file.ids.size() + currentId.size() > std::numeric_limits<std::uint32_t>::max()) {
      error = "too many spectrum ids";
      stop(false);
      return;
    }
    current.idStart = static_cast<std::uint32_t>(file.ids.size());
    current.idLength = static_cast<std::uint32_t>(currentId.size());
    file.ids += currentId;
    file.spectra.push_back(current);
    inSpectrum = false;
  }

  void onStart(std::string_view rawName, Attributes atts) {
    const std::string_view name = localName(rawName);
    if (!seenRoot) {
      seenRoot = true;
      if (mode != MetaMode::Fragment) {
        if (equalText(name, "indexedmzML")) {
          file.indexedRoot = true;
        } else if (!equalText(name, "mzML")) {
          error = "not an mzML file (its root element is <" + std::string(rawName) + ">)";
          stop(false);
          return;
        }
      } else if (!equalText(name, "spectrum")) {
        error = "the offset does not point at a <spectrum> element";
        stop(false);
        return;
      }
    }
    if (inSpectrum) {
      const Ctx parent = stack.back();
      Ctx ctx = Ctx::Skip;
      if (parent == Ctx::Skip) {
        stack.push_back(Ctx::Skip);
        return;
      }
      if (equalText(name, "cvParam")) {
        const auto [acc, value, unit] = attributes<3>(atts, {"accession", "value", "unitAccession"});
        if (acc) applyParam(parent, *acc, value.value_or(""), unit.value_or(""));
      } else if (equalText(name, "referenceableParamGroupRef")) {
        if (const auto ref = attribute(atts, "ref")) {
          auto it = file.groups.find(std::string(*ref));
          if (it != file.groups.end()) {
            for (const CvParam& p : it->second) applyParam(parent, p.accession, p.value, p.unitAccession);
          }
        }
      } else if (parent == Ctx::Spectrum && equalText(name, "scanList")) {
        ctx = Ctx::ScanList;
      } else if (parent == Ctx::ScanList && equalText(name, "scan")) {
        ctx = firstScanSeen ? Ctx::OtherScan : Ctx::FirstScan;
        firstScanSeen = true;
      } else if (parent == Ctx::Spectrum && equalText(name, "precursorList")) {
        ctx = Ctx::PrecursorList;
      } else if (parent == Ctx::PrecursorList && equalText(name, "precursor")) {
        ctx = firstPrecursorSeen ? Ctx::OtherPrecursor : Ctx::FirstPrecursor;
        firstPrecursorSeen = true;
      } else if (parent == Ctx::FirstPrecursor && equalText(name, "isolationWindow")) {
        ctx = Ctx::IsolationWindow;
      } else if (parent == Ctx::FirstPrecursor && equalText(name, "selectedIonList")) {
        ctx = Ctx::SelectedIonList;
      } else if (parent == Ctx::SelectedIonList && equalText(name, "selectedIon")) {
        ctx = firstSelectedIonSeen ? Ctx::OtherSelectedIon : Ctx::FirstSelectedIon;
        firstSelectedIonSeen = true;
      } else if (parent == Ctx::Spectrum && equalText(name, "binaryDataArrayList")) {
        if (mode == MetaMode::Fragment) {
          endSpectrum();
          stop(true);
          return;
        }
      }
      stack.push_back(ctx);
      return;
    }
    if (equalText(name, "spectrum")) {
      if (mode == MetaMode::Header) {
        // A spectrum outside a spectrumList is not mzML; let the streaming pass report nothing
        // special and simply collect it.
        stop(true);
        return;
      }
      startSpectrum(atts);
      return;
    }
    if (mode == MetaMode::Fragment) return;
    if (equalText(name, "referenceableParamGroup")) {
      currentGroupId = attribute(atts, "id").value_or("");
      inGroup = true;
      file.groups[currentGroupId];
    } else if (inGroup && equalText(name, "cvParam")) {
      const auto [acc, nm, value, unit] = attributes<4>(atts, {"accession", "name", "value", "unitAccession"});
      if (acc)
        file.groups[currentGroupId].push_back(CvParam{std::string(*acc), std::string(nm.value_or("")),
                                                      std::string(value.value_or("")), std::string(unit.value_or(""))});
    } else if (equalText(name, "run")) {
      inRun = true;
      if (const auto id = attribute(atts, "id")) file.runId = *id;
    } else if (equalText(name, "spectrumList")) {
      if (const auto count = attribute(atts, "count")) file.declaredSpectrumCount = parseInteger(*count);
      if (mode == MetaMode::Header) {
        file.spectrumListStart = fileOffset(static_cast<std::uint64_t>(XML_GetCurrentByteIndex(parser)));
        stop(true);
      }
    }
  }

  void onEnd(std::string_view rawName) {
    const std::string_view name = localName(rawName);
    if (inSpectrum) {
      if (stack.size() == 1) {
        if (name == "spectrum") {
          if (mode == MetaMode::Stream) {
            current.end = fileOffset(static_cast<std::uint64_t>(XML_GetCurrentByteIndex(parser)) +
                                     static_cast<std::uint64_t>(std::max(0, XML_GetCurrentByteCount(parser))));
          }
          endSpectrum();
          inSpectrum = false;
          if (mode == MetaMode::Fragment) stop(true);
        }
        return;
      }
      stack.pop_back();
      return;
    }
    if (name == "referenceableParamGroup") inGroup = false;
  }

  // Runs a handler's work; an exception ends the parse with its message.
  template <class Work>
  static void guard(MetaParser* self, Work&& work) {
    try {
      work();
    } catch (const std::exception& e) {
      self->error = e.what();
      self->stop(false);
    }
  }
  static void XMLCALL startHandler(void* data, const XML_Char* name, const XML_Char** atts) {
    auto* self = static_cast<MetaParser*>(data);
    guard(self, [&] { self->onStart(name, attributeViews(atts)); });
  }
  static void XMLCALL endHandler(void* data, const XML_Char* name) {
    auto* self = static_cast<MetaParser*>(data);
    guard(self, [&] { self->onEnd(name); });
  }
  static void XMLCALL declHandler(void* data, const XML_Char*, const XML_Char* encoding, int) {
    auto* self = static_cast<MetaParser*>(data);
    if (encoding && self->mode != MetaMode::Fragment) self->file.encoding = encoding;
  }

  MetaParser(MzmlFile::Impl& f, MetaMode m) : file(f), mode(m) {
    const char* enc = (m == MetaMode::Fragment && !f.encoding.empty()) ? f.encoding.c_str() : nullptr;
    parser = XML_ParserCreate(enc);
    if (!parser) throw std::bad_alloc();
    setup();
  }
  ~MetaParser() { XML_ParserFree(parser); }
  MetaParser(const MetaParser&) = delete;
  MetaParser& operator=(const MetaParser&) = delete;

  void setup() {
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, startHandler, endHandler);
    XML_SetXmlDeclHandler(parser, declHandler);
  }

  // Prepares for the next fragment at `offset`.
  void reset(std::uint64_t offset) {
    const char* enc = !file.encoding.empty() ? file.encoding.c_str() : nullptr;
    XML_ParserReset(parser, enc);
    setup();
    resetState(offset);
  }
  // As reset, for handlers called without the parser (PlainFragmentReader).
  void resetState(std::uint64_t offset) {
    base = offset;
    stack.clear();
    inSpectrum = seenRoot = stoppedOnPurpose = fragmentDone = false;
    error.clear();
    fragmentId.clear();
    fragmentIndex.reset();
  }

  std::string xmlError() const {
    return "XML error at line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ", column " +
           std::to_string(XML_GetCurrentColumnNumber(parser) + 1) + ": " + XML_ErrorString(XML_GetErrorCode(parser));
  }
};

// Feeds the file from `offset` to the parser in chunks until the parser stops or the file ends.
// Returns the XML status of the last call; `isFinalReached` tells whether the end was fed.
XML_Status feedFile(const MzmlFile::Impl& file, XML_Parser parser, std::uint64_t offset, std::size_t chunk,
                    bool& isFinalReached) {
  isFinalReached = false;
  std::uint64_t at = offset;
  for (;;) {
    void* buffer = XML_GetBuffer(parser, static_cast<int>(chunk));
    if (!buffer) return XML_STATUS_ERROR;
    const std::size_t n = file.pread(at, static_cast<char*>(buffer), chunk);
    at += n;
    const bool last = n < chunk;
    isFinalReached = last;
    const XML_Status status = XML_ParseBuffer(parser, static_cast<int>(n), last ? XML_TRUE : XML_FALSE);
    if (status != XML_STATUS_OK || last) return status;
    XML_ParsingStatus ps;
    XML_GetParsingStatus(parser, &ps);
    if (ps.parsing == XML_FINISHED) return status;
  }
}

// The offset of the first "<!" or "<?" in [from, to) of the file, if any: the start of a comment,
// a CDATA section, a declaration or a processing instruction, inside which an offset index may
// name a <spectrum> that no parser sees. Outside those, XML allows '<' only where an element's
// tag begins, so a spectrum list without them holds no text that looks like a spectrum.
std::optional<std::uint64_t> findDeclarationMarkup(const MzmlFile::Impl& file, std::uint64_t from, std::uint64_t to) {
  constexpr std::size_t kChunk = 1 << 20;
  std::vector<char> buffer(kChunk);
  const auto opensHiddenText = [](char c) { return c == '!' || c == '?'; };
  char previous = '\0';  // the last byte of the chunk before, for a "<!" split between two chunks
  for (std::uint64_t at = from; at < to;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, to - at));
    const std::size_t n = file.pread(at, buffer.data(), want);
    if (n == 0) break;
    if (previous == '<' && opensHiddenText(buffer[0])) return at - 1;
    for (const char* p = buffer.data(); const void* hit = std::memchr(p, '<', n - static_cast<std::size_t>(p - buffer.data()));) {
      const char* lt = static_cast<const char*>(hit);
      if (lt + 1 < buffer.data() + n && opensHiddenText(lt[1])) return at + static_cast<std::uint64_t>(lt - buffer.data());
      p = lt + 1;
    }
    previous = buffer[n - 1];
    at += n;
  }
  return std::nullopt;
}

// The first of '<', '>' and a line feed in [from, end), or end.
const char* nextMarkupOrLine(const char* from, const char* end) {
  const char* stop = end;
  for (const char c : {'<', '>', '\n'}) {
    if (const void* hit = std::memchr(from, c, static_cast<std::size_t>(stop - from))) stop = static_cast<const char*>(hit);
  }
  return stop;
}

// Feeds the whole file to the parser as feedFile does, but without the text inside <binary>
// elements: the base64 arrays are most of a run's bytes and the index needs none of them. A
// stretch of text after "<binary>" is left out only when it holds neither '<' nor '>' and ends
// at a '<' or a line feed (base64 text ends at its "</binary>"): such text is plain character
// data, or the inside of a comment, CDATA section or processing instruction that quotes
// "<binary>" and goes on. A stretch that ends at a '>' may hold the end of one ("-->", "]]>",
// "?>") and is fed after all. Line feeds are always fed, so that the parser's line numbers stay
// the file's. What was left out is recorded in `skipped`, to map the parser's offsets to the
// file's.
XML_Status feedSkippingBinary(const MzmlFile::Impl& file, XML_Parser parser, SkippedStretches& skipped,
                              bool& isFinalReached) {
  constexpr std::size_t kChunk = 1 << 20;
  constexpr std::string_view kOpen = "<binary>";
  std::vector<char> buffer;
  std::size_t carried = 0;  // bytes at the buffer's start not yet fed (a possible "<binary>" start)
  std::uint64_t at = 0, fed = 0;
  bool inBinary = false;
  // The text inside <binary> since the last stop, neither fed nor left out yet: its file range.
  std::uint64_t pendingFrom = 0, pendingLength = 0;
  isFinalReached = false;
  XML_Status status = XML_STATUS_OK;
  // Hands bytes to the parser; false once it has failed, been stopped or finished.
  auto feed = [&](const char* data, std::size_t size, bool last) {
    fed += size;
    status = XML_Parse(parser, data, static_cast<int>(size), last ? XML_TRUE : XML_FALSE);
    if (status != XML_STATUS_OK) return false;
    XML_ParsingStatus ps;
    XML_GetParsingStatus(parser, &ps);
    return ps.parsing != XML_FINISHED;
  };
  // Feeds the pending text after all, read again from the file.
  auto feedPending = [&] {
    std::vector<char> text(static_cast<std::size_t>(std::min<std::uint64_t>(pendingLength, kChunk)));
    for (std::uint64_t done = 0; done < pendingLength;) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(pendingLength - done, text.size()));
      const std::size_t got = file.pread(pendingFrom + done, text.data(), want);
      if (got == 0 || !feed(text.data(), got, false)) return false;
      done += got;
    }
    pendingLength = 0;
    return true;
  };
  for (;;) {
    buffer.resize(carried + kChunk);
    const std::uint64_t bufferOffset = at - carried;  // the file offset of buffer[0]
    const std::size_t n = file.pread(at, buffer.data() + carried, kChunk);
    at += n;
    const bool last = n < kChunk;
    const char* const begin = buffer.data();
    const char* const end = begin + carried + n;
    const char* pos = begin;
    while (pos < end) {
      if (inBinary) {
        const char* const stop = nextMarkupOrLine(pos, end);
        if (pendingLength == 0) pendingFrom = bufferOffset + static_cast<std::uint64_t>(pos - begin);
        pendingLength += static_cast<std::uint64_t>(stop - pos);
        pos = stop;
        if (pos == end) break;
        if (*pos == '>') {
          if (!feedPending()) return status;
          inBinary = false;
          continue;
        }
        if (pendingLength > 0) skipped.add(fed, pendingLength);
        pendingLength = 0;
        if (*pos == '<') {
          inBinary = false;
          continue;
        }
        if (!feed(pos, 1, false)) return status;  // the line feed
        ++pos;
        continue;
      }
      const std::string_view rest(pos, static_cast<std::size_t>(end - pos));
      const auto open = rest.find(kOpen);
      if (open == std::string_view::npos) {
        // The last few bytes may begin a "<binary>" that the next chunk completes.
        const std::size_t keep = last ? 0 : std::min(rest.size(), kOpen.size() - 1);
        if (!feed(pos, rest.size() - keep, false)) return status;
        pos = end - keep;
        break;
      }
      if (!feed(pos, open + kOpen.size(), false)) return status;
      pos += open + kOpen.size();
      inBinary = true;
    }
    carried = static_cast<std::size_t>(end - pos);
    std::memmove(buffer.data(), pos, carried);
    if (last) {
      isFinalReached = true;
      // A file that ends inside <binary>: the parser sees its text and says what is wrong.
      if (pendingLength > 0 && !feedPending()) return status;
      feed(buffer.data(), carried, true);
      return status;
    }
  }
}

// ---- plain markup -------------------------------------------------------------------------------
// The head of a spectrum (its start tag and metadata, up to its binary arrays) is read for every
// spectrum of an offset index; writers give it as plain markup: elements with attributes in
// quotes, whitespace between them. PlainMarkupReader reads exactly that subset itself and hands
// the elements to the metadata parser's handlers, as expat would; it gives up (returns false)
// on anything else, which expat then reads from the start: character data, comments, CDATA,
// processing instructions, entity or character references, bytes outside ASCII, whitespace
// inside an attribute value (which expat normalises), a repeated attribute, a mismatched end
// tag, or a head that does not end within the text given.

constexpr std::size_t kFragmentHead = 4096;

// What each byte is to the plain reading, looked up once per byte.
enum PlainCharClass : std::uint8_t {
  kSpace = 1,           // XML whitespace
  kNameChar = 2,        // may be part of a plain name
  kNameStart = 4,       // may begin one (not a digit, '-' or '.')
  kValueStop = 8,       // ends or spoils a plain attribute value: a quote, '&', '<', whitespace other
                        // than ' ' (expat normalises it), any byte outside ASCII
};
constexpr std::array<std::uint8_t, 256> kPlainCharClasses = [] {
  std::array<std::uint8_t, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    std::uint8_t k = 0;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') k |= kSpace;
    if (letter || digit || c == '_' || c == ':' || c == '-' || c == '.') k |= kNameChar;
    if (letter || c == '_' || c == ':') k |= kNameStart;
    if (c == '"' || c == '\'' || c == '&' || c == '<' || c == '\t' || c == '\n' || c == '\r' || c >= 0x80) k |= kValueStop;
    classes[static_cast<std::size_t>(c)] = k;
  }
  return classes;
}();
bool hasClass(char c, PlainCharClass k) { return (kPlainCharClasses[static_cast<unsigned char>(c)] & k) != 0; }
bool isXmlSpace(char c) { return hasClass(c, kSpace); }

// Reads plain markup and calls the handlers of `Sink` as expat's handlers are called: start(name,
// attributes), end(name) and, for the text of an element the sink asks for (wantsText(name)),
// text(view), every name and value a view into the text read; after each it asks finished(). The
// open elements are kept from one read to the next, so a document may be read in pieces (the
// bytes between them left out); the texts of one document must stay alive until it is read.
template <class Sink>
class PlainMarkupReader {
 public:
  enum class Outcome { Finished, TextEnded, Unsupported };

  explicit PlainMarkupReader(Sink& sink) : m_sink(sink) {}

  // Forgets the open elements and an earlier failure, for a new document; the buffers stay.
  void restart() {
    m_open.clear();
    m_failed = false;
  }

  // Finished: the sink said so; TextEnded: the text ended between two tags; Unsupported:
  // anything plain markup does not hold (see above), or a tag cut off by the end of the text.
  Outcome read(std::string_view text) {
    m_text = text;
    m_pos = 0;
    for (;;) {
      skipSpace();
      if (m_pos == m_text.size()) return Outcome::TextEnded;
      if (m_pos + 1 >= m_text.size() || m_text[m_pos] != '<') return Outcome::Unsupported;
      ++m_pos;
      const bool finished = m_text[m_pos] == '/' ? endTag() : startTag();
      if (m_failed) return Outcome::Unsupported;
      if (finished) return Outcome::Finished;
    }
  }

 private:
  // The position of the first byte at or after `from` that is not of class `k` (the end if none).
  // The scan runs on locals, so that the position is not stored at every byte.
  std::size_t skipClass(std::size_t from, PlainCharClass k) const {
    const char* p = m_text.data() + from;
    const char* const end = m_text.data() + m_text.size();
    while (p != end && hasClass(*p, k)) ++p;
    return static_cast<std::size_t>(p - m_text.data());
  }
  // The position of the first byte at or after `from` of class `k` (the end if none).
  std::size_t findClass(std::size_t from, PlainCharClass k) const {
    const char* p = m_text.data() + from;
    const char* const end = m_text.data() + m_text.size();
    while (p != end && !hasClass(*p, k)) ++p;
    return static_cast<std::size_t>(p - m_text.data());
  }
  void skipSpace() { m_pos = skipClass(m_pos, kSpace); }
  // A name starts with a letter, '_' or ':' (digits, '-' and '.' may follow).
  std::string_view readName() {
    const std::size_t from = m_pos;
    if (m_pos >= m_text.size() || !hasClass(m_text[m_pos], kNameStart)) return {};
    m_pos = skipClass(m_pos + 1, kNameChar);
    return m_text.substr(from, m_pos - from);
  }
  bool fail() {
    m_failed = true;
    return false;
  }

  bool endTag() {
    ++m_pos;
    const std::string_view name = readName();
    skipSpace();
    if (name.empty() || m_pos >= m_text.size() || m_text[m_pos] != '>' || m_open.empty() || m_open.back() != name)
      return fail();
    ++m_pos;
    m_open.pop_back();
    m_sink.end(name);
    return m_sink.finished();
  }

  bool startTag() {
    const std::string_view name = readName();
    if (name.empty()) return fail();  // '!', '?' or something else
    m_attributes.clear();
    bool empty = false;
    for (;;) {
      const std::size_t before = m_pos;
      skipSpace();
      if (m_pos >= m_text.size()) return fail();
      if (m_text[m_pos] == '>') {
        ++m_pos;
        break;
      }
      if (m_text[m_pos] == '/') {
        if (m_pos + 1 >= m_text.size() || m_text[m_pos + 1] != '>') return fail();
        m_pos += 2;
        empty = true;
        break;
      }
      if (m_pos == before || !readAttribute()) return fail();  // attributes are separated by whitespace
    }
    m_sink.start(name, Attributes(m_attributes));
    if (m_sink.finished()) return true;
    if (empty) {
      m_sink.end(name);
      return m_sink.finished();
    }
    m_open.push_back(name);
    if (m_sink.wantsText(name)) {
      // Its text runs to the next '<', which must begin its end tag.
      const auto next = m_text.find('<', m_pos);
      if (next == std::string_view::npos || next + 1 >= m_text.size() || m_text[next + 1] != '/') return fail();
      const std::string_view text = m_text.substr(m_pos, next - m_pos);
      // References are expat's to resolve; any other byte is the sink's to judge (as base64).
      if (std::memchr(text.data(), '&', text.size())) return fail();
      m_sink.text(text);
      m_pos = next;
      return m_sink.finished();
    }
    return false;
  }

  bool readAttribute() {
    const std::string_view attribute = readName();
    skipSpace();
    if (attribute.empty() || m_pos >= m_text.size() || m_text[m_pos] != '=') return false;
    ++m_pos;
    skipSpace();
    if (m_pos >= m_text.size() || (m_text[m_pos] != '"' && m_text[m_pos] != '\'')) return false;
    const char quote = m_text[m_pos++];
    const std::size_t valueFrom = m_pos;
    // Entity and character references are expat's, and so are the whitespace characters it turns
    // into spaces and any byte whose meaning depends on the encoding. The other quote is plain.
    m_pos = findClass(m_pos, kValueStop);
    while (m_pos < m_text.size() && m_text[m_pos] != quote) {
      if (m_text[m_pos] != '"' && m_text[m_pos] != '\'') return false;
      m_pos = findClass(m_pos + 1, kValueStop);
    }
    if (m_pos >= m_text.size()) return false;
    const std::string_view value = m_text.substr(valueFrom, m_pos - valueFrom);
    ++m_pos;
    for (const AttributeView& earlier : m_attributes) {
      if (equalText(earlier.name, attribute)) return false;  // expat refuses a repeat
    }
    m_attributes.push_back({attribute, value});
    return true;
  }

  Sink& m_sink;
  std::string_view m_text;
  std::size_t m_pos = 0;
  bool m_failed = false;
  std::vector<std::string_view> m_open;    // names of the elements open
  std::vector<AttributeView> m_attributes;  // the current element's

};

// The metadata parser's handlers for PlainMarkupReader.
struct MetaSink {
  MetaParser& meta;
  void start(std::string_view name, Attributes atts) { MetaParser::guard(&meta, [&] { meta.onStart(name, atts); }); }
  void end(std::string_view name) { MetaParser::guard(&meta, [&] { meta.onEnd(name); }); }
  bool wantsText(std::string_view) const { return false; }
  void text(std::string_view) {}
  bool finished() const { return meta.fragmentDone || !meta.error.empty() || meta.stoppedOnPurpose; }
};

// Reads spectrum heads for one metadata parser by PlainMarkupReader, one head after another with
// the same buffers.
class PlainFragmentReader {
 public:
  explicit PlainFragmentReader(MetaParser& meta) : m_sink{meta}, m_reader(m_sink) {}
  // False when expat must read the head.
  bool read(std::string_view text) {
    m_reader.restart();
    return m_reader.read(text) == PlainMarkupReader<MetaSink>::Outcome::Finished;
  }

 private:
  MetaSink m_sink;
  PlainMarkupReader<MetaSink> m_reader;
};

bool truncationError(XML_Error code) {
  return code == XML_ERROR_NO_ELEMENTS || code == XML_ERROR_UNCLOSED_TOKEN || code == XML_ERROR_PARTIAL_CHAR ||
         code == XML_ERROR_UNCLOSED_CDATA_SECTION;
}

}  // namespace

void MzmlFile::Impl::parseHeader() {
  MetaParser meta(*this, MetaMode::Header);
  bool finalReached = false;
  const XML_Status status = feedFile(*this, meta.parser, 0, 64 * 1024, finalReached);
  if (!meta.error.empty()) fail(meta.error);
  if (status == XML_STATUS_ERROR && !(meta.stoppedOnPurpose && XML_GetErrorCode(meta.parser) == XML_ERROR_ABORTED)) {
    std::string what = meta.xmlError();
    if (finalReached && truncationError(XML_GetErrorCode(meta.parser))) what += " (the file ends early: truncated?)";
    fail(what);
  }
  if (!meta.seenRoot) fail("no XML element found");
}

void MzmlFile::Impl::streamingPass() {
  spectra.clear();
  ids.clear();
  groups.clear();
  runId.clear();
  declaredSpectrumCount.reset();
  MetaParser meta(*this, MetaMode::Stream);
  SkippedStretches skipped;
  meta.skipped = &skipped;
  bool finalReached = false;
  const XML_Status status = feedSkippingBinary(*this, meta.parser, skipped, finalReached);
  if (!meta.error.empty()) fail(meta.error);
  if (status == XML_STATUS_ERROR) {
    std::string what = meta.xmlError();
    if (finalReached && truncationError(XML_GetErrorCode(meta.parser))) what += " (the file ends early: truncated?)";
    fail(what);
  }
  if (!meta.seenRoot) fail("no XML element found");
  source = MzmlIndexSource::StreamingPass;
}

bool MzmlFile::Impl::offsetsInsideSpectrumList(std::uint64_t first, std::uint64_t last, std::uint64_t listOffset,
                                               std::string& why) const {
  if (first <= spectrumListStart || last >= listOffset) {
    why = "the index points outside the spectrum list";
    return false;
  }
  if (const auto at = findDeclarationMarkup(*this, spectrumListStart, listOffset)) {
    why = "the spectrum list holds a comment, CDATA section or processing instruction (at offset " + std::to_string(*at) +
          "), where an offset could name a spectrum that is not one";
    return false;
  }
  return true;
}

bool MzmlFile::Impl::tryOffsetIndex(std::string& why) {
  // indexListOffset sits in the last few hundred bytes.
  const std::size_t tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, 4096));
  std::string tail(tailSize, '\0');
  tail.resize(pread(fileSize - tailSize, tail.data(), tailSize));
  const auto open = tail.rfind("<indexListOffset>");
  const auto close = tail.rfind("</indexListOffset>");
  if (open == std::string::npos || close == std::string::npos || close < open) {
    why = "no indexListOffset at the end of the file";
    return false;
  }
  const auto listOffset = parseInteger(std::string_view(tail).substr(open + 17, close - open - 17));
  if (!listOffset || *listOffset < 0 || static_cast<std::uint64_t>(*listOffset) >= fileSize) {
    why = "indexListOffset lies outside the file";
    return false;
  }
  // Writers are known to point a few bytes early, at the whitespace before the element.
  char probe[64];
  const std::size_t got = pread(static_cast<std::uint64_t>(*listOffset), probe, sizeof probe);
  std::size_t skip = 0;
  while (skip < got && (probe[skip] == ' ' || probe[skip] == '\n' || probe[skip] == '\r' || probe[skip] == '\t')) ++skip;
  if (got - skip < 11 || std::memcmp(probe + skip, "<indexList", 10) != 0 ||
      !(probe[skip + 10] == ' ' || probe[skip + 10] == '>' || probe[skip + 10] == '\n' || probe[skip + 10] == '\r' ||
        probe[skip + 10] == '\t')) {
    why = "indexListOffset " + std::to_string(*listOffset) + " does not point at <indexList>";
    return false;
  }

  // Read the spectrum entries of the index: as plain markup when it is that (as writers give it),
  // else by expat.
  struct Entry {
    std::string id;
    std::uint64_t offset;
  };
  struct IndexParser {
    std::vector<Entry> entries;
    bool inSpectrumIndex = false, inOffset = false, bad = false, done = false;
    std::string idRef, text;
    XML_Parser parser = nullptr;

    // The handlers; a failure (no memory) ends the reading as a bad index.
    void onStart(std::string_view rawName, Attributes atts) noexcept {
      try {
        const auto name = localName(rawName);
        if (name == "index") {
          inSpectrumIndex = attribute(atts, "name") == std::optional<std::string_view>("spectrum");
        } else if (name == "offset" && inSpectrumIndex) {
          idRef = attribute(atts, "idRef").value_or("");
          text.clear();
          inOffset = true;
        }
      } catch (...) {
        stop(true);
      }
    }
    void onEnd(std::string_view rawName) noexcept {
      try {
        const auto name = localName(rawName);
        if (name == "offset" && inOffset) {
          inOffset = false;
          auto v = parseInteger(text);
          if (!v || *v < 0) return stop(true);
          entries.push_back(Entry{idRef, static_cast<std::uint64_t>(*v)});
        } else if (name == "index") {
          inSpectrumIndex = false;
        } else if (name == "indexList") {
          done = true;
          stop(false);
        }
      } catch (...) {
        stop(true);
      }
    }
    void stop(bool failed) {
      bad = bad || failed;
      if (parser) XML_StopParser(parser, XML_FALSE);
    }
    static void XMLCALL start(void* d, const XML_Char* n, const XML_Char** atts) {
      auto* self = static_cast<IndexParser*>(d);
      try {
        self->onStart(n, attributeViews(atts));
      } catch (...) {
        self->stop(true);
      }
    }
    static void XMLCALL end(void* d, const XML_Char* n) { static_cast<IndexParser*>(d)->onEnd(n); }
    static void XMLCALL chars(void* d, const XML_Char* s, int len) {
      auto* self = static_cast<IndexParser*>(d);
      if (self->inOffset && self->text.size() < 64) self->text.append(s, static_cast<std::size_t>(len));
    }
  };
  struct IndexSink {
    IndexParser& ip;
    void start(std::string_view name, Attributes atts) { ip.onStart(name, atts); }
    void end(std::string_view name) { ip.onEnd(name); }
    bool wantsText(std::string_view name) const { return localName(name) == "offset"; }
    void text(std::string_view content) {
      if (ip.inOffset) ip.text.assign(content.substr(0, std::min<std::size_t>(content.size(), 64)));
    }
    bool finished() const { return ip.done || ip.bad; }
  };
  const std::uint64_t listStart = static_cast<std::uint64_t>(*listOffset) + skip;
  IndexParser ip;
  {
    std::string listText(static_cast<std::size_t>(fileSize - listStart), '\0');
    listText.resize(pread(listStart, listText.data(), listText.size()));
    IndexSink sink{ip};
    PlainMarkupReader<IndexSink> reader(sink);
    reader.read(listText);
  }
  if (!ip.done || ip.bad) {  // not plain markup, or not what it should be: expat's verdict
    ip = IndexParser{};
    ip.parser = XML_ParserCreate(encoding.empty() ? nullptr : encoding.c_str());
    if (!ip.parser) throw std::bad_alloc();
    XML_SetUserData(ip.parser, &ip);
    XML_SetElementHandler(ip.parser, IndexParser::start, IndexParser::end);
    XML_SetCharacterDataHandler(ip.parser, IndexParser::chars);
    bool finalReached = false;
    feedFile(*this, ip.parser, listStart, 256 * 1024, finalReached);
    XML_ParserFree(ip.parser);
    ip.parser = nullptr;
  }
  if (!ip.done || ip.bad) {
    why = "the indexList cannot be read";
    return false;
  }
  if (!declaredSpectrumCount) {
    why = "the spectrumList has no count to check the index against";
    return false;
  }
  if (static_cast<std::int64_t>(ip.entries.size()) != *declaredSpectrumCount) {
    why = "the index lists " + std::to_string(ip.entries.size()) + " spectra but the spectrumList declares " +
          std::to_string(*declaredSpectrumCount);
    return false;
  }
  for (std::size_t i = 1; i < ip.entries.size(); ++i) {
    if (ip.entries[i].offset <= ip.entries[i - 1].offset) {
      why = "the index offsets do not increase";
      return false;
    }
  }

  // Read each spectrum's metadata from its offset, checking that the offset is right; with
  // decoding threads, consecutive stretches of the index at once. The first entry that fails
  // (in index order) gives the reason, as reading them one by one would.
  struct Stretch {
    std::size_t begin = 0, end = 0;
    std::vector<SpectrumMeta> found;
    std::string ids;
    std::string why;  // set when an entry failed; the entries after it were not read
  };
  auto readStretch = [&](Stretch& r) {
    r.found.reserve(r.end - r.begin);
    MetaParser meta(*this, MetaMode::Fragment);
    PlainFragmentReader plain(meta);
    std::string head;
    for (std::size_t i = r.begin; i < r.end; ++i) {
      const Entry& entry = ip.entries[i];
      if (entry.offset >= fileSize) {
        r.why = "the offset of spectrum \"" + entry.id + "\" lies outside the file";
        return;
      }
      // One read gives the whitespace writers put before the element and its head.
      head.resize(kFragmentHead);
      head.resize(pread(entry.offset, head.data(), head.size()));
      const std::size_t n = head.size();
      std::size_t lead = 0;
      while (lead < n && isXmlSpace(head[lead])) ++lead;
      if (n - lead < 10 || std::memcmp(head.data() + lead, "<spectrum", 9) != 0 || !isXmlSpace(head[lead + 9])) {
        r.why = "the offset " + std::to_string(entry.offset) + " of spectrum \"" + entry.id +
                "\" does not point at a <spectrum> element";
        return;
      }
      meta.resetState(entry.offset + lead);
      if (!plain.read(std::string_view(head).substr(lead))) {
        // Anything the plain reading does not take (or a head longer than it): expat reads it.
        meta.reset(entry.offset + lead);
        bool fin = false;
        feedFile(*this, meta.parser, entry.offset + lead, kFragmentHead, fin);
      }
      if (!meta.fragmentDone) {
        r.why = "the spectrum at offset " + std::to_string(entry.offset) + " cannot be read" +
                (meta.error.empty() ? "" : ": " + meta.error);
        return;
      }
      if (meta.fragmentId != entry.id) {
        r.why = "the offset " + std::to_string(entry.offset) + " points at spectrum \"" + meta.fragmentId +
                "\", not at \"" + entry.id + "\"";
        return;
      }
      if (meta.fragmentIndex && *meta.fragmentIndex != static_cast<std::int64_t>(i)) {
        r.why = "spectrum \"" + entry.id + "\" has index " + std::to_string(*meta.fragmentIndex) + " but is entry " +
                std::to_string(i) + " of the offset index";
        return;
      }
      SpectrumMeta m = meta.current;
      m.offset = entry.offset + lead;
      m.end = i + 1 < ip.entries.size() ? ip.entries[i + 1].offset : 0;
      m.idStart = static_cast<std::uint32_t>(std::min<std::size_t>(r.ids.size(), std::numeric_limits<std::uint32_t>::max()));
      m.idLength = static_cast<std::uint32_t>(std::min<std::size_t>(entry.id.size(), std::numeric_limits<std::uint32_t>::max()));
      r.ids += entry.id;
      r.found.push_back(m);
    }
  };
  // Stretches of at least a few hundred entries, so that a small file is read on this thread.
  constexpr std::size_t kMinStretch = 256;
  const std::size_t count = ip.entries.size();
  const std::size_t parts =
      std::clamp<std::size_t>(count / kMinStretch, 1, std::max<std::size_t>(1, readerThreads()));
  std::vector<Stretch> stretches(parts);
  for (std::size_t k = 0; k < parts; ++k) {
    stretches[k].begin = count * k / parts;
    stretches[k].end = count * (k + 1) / parts;
  }
  if (parts == 1) {
    readStretch(stretches.front());
  } else {
    std::vector<std::exception_ptr> failures(parts);
    auto guardedRead = [&](std::size_t k) {
      try {
        readStretch(stretches[k]);
      } catch (...) {
        failures[k] = std::current_exception();
      }
    };
    // The reader of stretch k starts those of stretches 2k + 1 and 2k + 2 before reading its own,
    // so that the threads are started by several threads at once (starting one takes a while),
    // not one after the other by this one. A stretch whose thread cannot be started is read by
    // its parent's thread.
    std::function<void(std::size_t)> readFrom = [&](std::size_t k) {
      std::array<std::thread, 2> children;
      for (std::size_t c = 0; c < children.size(); ++c) {
        const std::size_t child = 2 * k + 1 + c;
        if (child >= parts) break;
        try {
          children[c] = std::thread(std::ref(readFrom), child);
        } catch (...) {
          readFrom(child);
        }
      }
      guardedRead(k);
      for (std::thread& t : children)
        if (t.joinable()) t.join();
    };
    readFrom(0);
    for (std::size_t k = 0; k < parts; ++k) {
      if (!stretches[k].why.empty()) break;  // an earlier failure decides; later ones do not matter
      if (failures[k]) std::rethrow_exception(failures[k]);
    }
  }
  std::vector<SpectrumMeta> found;
  std::string foundIds;
  found.reserve(count);
  for (Stretch& r : stretches) {
    if (!r.why.empty()) {
      why = std::move(r.why);
      return false;
    }
    if (foundIds.size() + r.ids.size() > std::numeric_limits<std::uint32_t>::max()) {
      why = "too many spectrum ids";
      return false;
    }
    const auto base = static_cast<std::uint32_t>(foundIds.size());
    for (SpectrumMeta& m : r.found) m.idStart += base;
    found.insert(found.end(), r.found.begin(), r.found.end());
    foundIds += r.ids;
  }
  if (!found.empty() &&
      !offsetsInsideSpectrumList(found.front().offset, found.back().offset, static_cast<std::uint64_t>(*listOffset), why))
    return false;
  spectra = std::move(found);
  ids = std::move(foundIds);
  source = MzmlIndexSource::OffsetIndex;
  return true;
}

void MzmlFile::Impl::index() {
  parseHeader();
  // The offsets of a compressed file's index are into its inflated text, whose length (where the
  // index ends) is known only once it has been inflated to the end.
  if (gzip) fileSize = inflatedLength();
  bool indexed = false;
  if (indexedRoot) {
    std::string why;
    indexed = tryOffsetIndex(why);
    if (!indexed) indexRejection = why;
  }
  if (!indexed) {
    const std::string rejection = indexRejection;
    streamingPass();
    indexRejection = rejection;
  }
  finishSpectra();
  buildModel();
}

void MzmlFile::Impl::finishSpectra() {
  double previous = 0.0;
  for (SpectrumMeta& m : spectra) {
    if (std::isnan(m.time)) m.time = previous;
    previous = m.time;
    metadataLeftOut.precursorsOutside += (m.implausible & kImplausiblePrecursor) != 0;
    metadataLeftOut.timesOutside += (m.implausible & kImplausibleTime) != 0;
    metadataLeftOut.chargesOutside += (m.implausible & kImplausibleCharge) != 0;
    levelCounts[std::min<int>(m.msLevel, 3)]++;
  }
  ticCache.assign(spectra.size(), std::numeric_limits<double>::quiet_NaN());
  droppedPoints.assign(spectra.size(), -1);
}

void MzmlFile::Impl::buildModel() {
  sampleName = unescapeXmlId(runId);
  if (sampleName.empty()) {
    std::filesystem::path stem = path.stem();  // run.mzML.gz: run.mzML, then run
    std::string ext = stem.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (compressed && ext == ".mzml") stem = stem.stem();
    sampleName = stem.string();
  }

  // (cycle, experiment code) per spectrum in file order; codes are resolved to experiment numbers
  // once the number of MS2 slots is known.
  struct Raw {
    std::uint32_t cycle;
    std::int32_t code;  // MS1 file: 0 survey, k>0 k-th MS2, -j j-th MSn; no-MS1 file: experiment
    std::uint32_t spectrum;
  };
  std::vector<Raw> raw;
  raw.reserve(spectra.size());
  cycleTimes.clear();
  experiments.clear();

  if (levelCounts[1] > 0) {
    int k2 = 0, k3 = 0, maxMs2 = 0, maxMsn = 0;
    bool open = false;
    for (std::uint32_t i = 0; i < spectra.size(); ++i) {
      const SpectrumMeta& m = spectra[i];
      if (m.msLevel == 0) continue;
      if (m.msLevel == 1 || !open) {
        cycleTimes.push_back(m.time);
        open = true;
        k2 = k3 = 0;
      }
      const auto cycle = static_cast<std::uint32_t>(cycleTimes.size() - 1);
      if (m.msLevel == 1) {
        raw.push_back(Raw{cycle, 0, i});
      } else if (m.msLevel == 2) {
        raw.push_back(Raw{cycle, ++k2, i});
        maxMs2 = std::max(maxMs2, k2);
      } else {
        raw.push_back(Raw{cycle, -(++k3), i});
        maxMsn = std::max(maxMsn, k3);
      }
    }
    experiments.push_back(Experiment{scan_type::kTofMs, 0.0});
    for (int k = 0; k < maxMs2; ++k) experiments.push_back(Experiment{scan_type::kTofProduct, 0.0});
    for (int j = 0; j < maxMsn; ++j) experiments.push_back(Experiment{scan_type::kMsMsMs, 0.0});
    for (Raw& r : raw) {
      if (r.code < 0) r.code = maxMs2 - r.code;  // -j -> maxMs2 + j
    }
  } else {
    // Without survey scans nothing marks where a cycle ends: each scan is a cycle of its own, so
    // that every scan takes part in the grouping by precursor (a fixed-precursor experiment per
    // target would leave the first and last repetitions out of its sum).
    bool higherLevels = false;
    for (const SpectrumMeta& m : spectra) higherLevels = higherLevels || m.msLevel >= 3;
    experiments.push_back(Experiment{scan_type::kTofProduct, 0.0});
    if (higherLevels) experiments.push_back(Experiment{scan_type::kMsMsMs, 0.0});
    for (std::uint32_t i = 0; i < spectra.size(); ++i) {
      const SpectrumMeta& m = spectra[i];
      if (m.msLevel == 0) continue;
      cycleTimes.push_back(m.time);
      raw.push_back(Raw{static_cast<std::uint32_t>(cycleTimes.size() - 1), m.msLevel >= 3 ? 1 : 0, i});
    }
  }

  // Slots grouped per cycle (raw is already in cycle order), sorted by experiment within a cycle.
  slots.clear();
  slots.reserve(raw.size());
  cycleBegin.assign(cycleTimes.size() + 1, 0);
  scansPerExperiment.assign(experiments.size(), 0);
  std::size_t r = 0;
  for (std::uint32_t c = 0; c < cycleTimes.size(); ++c) {
    cycleBegin[c] = static_cast<std::uint32_t>(slots.size());
    const std::size_t first = slots.size();
    while (r < raw.size() && raw[r].cycle == c) {
      slots.push_back(Slot{raw[r].code, raw[r].spectrum});
      scansPerExperiment[static_cast<std::size_t>(raw[r].code)]++;
      ++r;
    }
    std::sort(slots.begin() + static_cast<std::ptrdiff_t>(first), slots.end(),
              [](const Slot& a, const Slot& b) { return a.experiment < b.experiment; });
  }
  cycleBegin[cycleTimes.size()] = static_cast<std::uint32_t>(slots.size());
}

const MzmlFile::Impl::Slot* MzmlFile::Impl::findSlot(int experiment, int cycle) const {
  const auto begin = slots.begin() + cycleBegin[static_cast<std::size_t>(cycle)];
  const auto end = slots.begin() + cycleBegin[static_cast<std::size_t>(cycle) + 1];
  auto it = std::lower_bound(begin, end, experiment, [](const Slot& s, int e) { return s.experiment < e; });
  if (it == end || it->experiment != experiment) return nullptr;
  return &*it;
}

// ---- decoding ----------------------------------------------------------------------------------

namespace {

enum class ArrayKind { Other, Mz, Intensity };
enum class Numpress { None, Linear, Pic, Slof };

// The most values an MS-Numpress stream of `bytes` bytes can decode to (each value takes at least
// half a byte after the 8-byte fixed point of linear and slof; slof takes exactly two bytes), and
// the most bytes the encoding of `values` values can take (linear and pic store at most 5 bytes a
// value).
std::uint64_t numpressMaxValues(Numpress n, std::uint64_t bytes) {
  switch (n) {
    case Numpress::Linear: return bytes < 8 ? 0 : 2 * (bytes - 8);
    case Numpress::Pic: return 2 * bytes;
    case Numpress::Slof: return bytes < 8 ? 0 : (bytes - 8) / 2;
    default: return 0;
  }
}
std::uint64_t numpressMaxBytes(Numpress n, std::uint64_t values) {
  switch (n) {
    case Numpress::Linear: return 8 + 5 * values;
    case Numpress::Pic: return 5 * values;
    case Numpress::Slof: return 8 + 2 * values;
    default: return 0;
  }
}

// zlib's own inflate of a zlib stream (RFC 1950) into out[0, room). Returns "" and the bytes
// produced, or why it failed: "full" when the output did not fit, else zlib's message (may be
// empty).
bool zlibInflate(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out, std::size_t room, std::size_t& produced,
                 bool& full, std::string& message) {
  full = false;
  if (inSize > std::numeric_limits<uInt>::max() || room > std::numeric_limits<uInt>::max()) {
    message = "the array is too large";
    return false;
  }
  z_stream z{};
  if (inflateInit(&z) != Z_OK) {
    message = "zlib cannot start";
    return false;
  }
  z.next_in = const_cast<std::uint8_t*>(in);
  z.avail_in = static_cast<uInt>(inSize);
  z.next_out = out;
  z.avail_out = static_cast<uInt>(room);
  const int rc = inflate(&z, Z_FINISH);
  produced = room - z.avail_out;
  message = z.msg ? z.msg : "";
  inflateEnd(&z);
  if (rc == Z_STREAM_END) return true;
  full = rc == Z_BUF_ERROR && z.avail_out == 0;
  return false;
}
enum class DataType { Unknown, Float32, Float64, Int32, Int64 };

std::size_t elementSize(DataType t) {
  switch (t) {
    case DataType::Float32:
    case DataType::Int32: return 4;
    case DataType::Float64:
    case DataType::Int64: return 8;
    default: return 0;
  }
}

const char* kindName(ArrayKind k) { return k == ArrayKind::Mz ? "m/z array" : "intensity array"; }

template <typename T>
T loadLittle(const std::uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) {
    auto* b = reinterpret_cast<std::uint8_t*>(&v);
    std::reverse(b, b + sizeof v);
  }
  return v;
}

// Working memory that is overwritten before it is read, so it is never zero-filled.
template <class T>
class Scratch {
 public:
  T* room(std::size_t size) {
    if (size > m_capacity) {
      m_data = std::make_unique_for_overwrite<T[]>(size);
      m_capacity = size;
    }
    return m_data.get();
  }

 private:
  std::unique_ptr<T[]> m_data;
  std::size_t m_capacity = 0;
};
using ScratchBytes = Scratch<std::uint8_t>;

// The values of an array as little-endian 64-bit floats: its bytes as they are, or numbers made
// of other types (stored so by asLittleEndian).
struct ArrayValues {
  const std::uint8_t* bytes = nullptr;
  double operator[](std::size_t i) const { return loadLittle<double>(bytes + 8 * i); }
};

// The bytes of `values` as little-endian 64-bit floats, in place.
ArrayValues asLittleEndian(double* values, std::size_t count) {
  if constexpr (std::endian::native == std::endian::big) {
    for (std::size_t i = 0; i < count; ++i) {
      auto* b = reinterpret_cast<std::uint8_t*>(values + i);
      std::reverse(b, b + sizeof(double));
    }
  }
  return ArrayValues{reinterpret_cast<const std::uint8_t*>(values)};
}

// The points of two arrays, made one at a time as a vector constructs its elements from a range:
// each point is written once, not zero-filled first and then field by field.
class PointsOfArrays {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = Point;
  using difference_type = std::ptrdiff_t;
  using pointer = const Point*;
  using reference = Point;

  PointsOfArrays(ArrayValues mz, ArrayValues intensity, std::size_t at) : m_mz(mz), m_intensity(intensity), m_at(at) {}
  Point operator*() const { return Point{m_mz[m_at], m_intensity[m_at]}; }
  Point operator[](difference_type n) const { return *(*this + n); }
  PointsOfArrays& operator++() { return *this += 1; }
  PointsOfArrays operator++(int) {
    auto before = *this;
    ++*this;
    return before;
  }
  PointsOfArrays& operator--() { return *this -= 1; }
  PointsOfArrays operator--(int) {
    auto before = *this;
    --*this;
    return before;
  }
  PointsOfArrays& operator+=(difference_type n) {
    m_at = static_cast<std::size_t>(static_cast<difference_type>(m_at) + n);
    return *this;
  }
  PointsOfArrays& operator-=(difference_type n) { return *this += -n; }
  friend PointsOfArrays operator+(PointsOfArrays i, difference_type n) { return i += n; }
  friend PointsOfArrays operator+(difference_type n, PointsOfArrays i) { return i += n; }
  friend PointsOfArrays operator-(PointsOfArrays i, difference_type n) { return i -= n; }
  friend difference_type operator-(const PointsOfArrays& a, const PointsOfArrays& b) {
    return static_cast<difference_type>(a.m_at) - static_cast<difference_type>(b.m_at);
  }
  friend bool operator==(const PointsOfArrays& a, const PointsOfArrays& b) { return a.m_at == b.m_at; }
  friend auto operator<=>(const PointsOfArrays& a, const PointsOfArrays& b) { return a.m_at <=> b.m_at; }

 private:
  ArrayValues m_mz;
  ArrayValues m_intensity;
  std::size_t m_at;
};

// One libdeflate decompressor per thread (it keeps its tables between calls; decoding runs on
// several threads at once).
libdeflate_decompressor* threadDecompressor() {
  struct Owner {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    ~Owner() { libdeflate_free_decompressor(d); }
  };
  thread_local Owner owner;
  if (!owner.d) throw std::bad_alloc();
  return owner.d;
}

// Text read from the file, in memory that is never zero-filled and keeps what it holds when it
// grows.
class TextBuffer {
 public:
  // Room for `size` bytes in all; the bytes held so far stay.
  char* room(std::size_t size) {
    if (size > m_capacity) {
      const std::size_t capacity = std::max(size, m_capacity * 2);
      std::unique_ptr<char[]> bigger(new char[capacity]);
      if (m_size > 0) std::memcpy(bigger.get(), m_data.get(), m_size);
      m_data = std::move(bigger);
      m_capacity = capacity;
    }
    return m_data.get();
  }
  void setSize(std::size_t size) { m_size = size; }
  void clear() { m_size = 0; }
  std::size_t size() const { return m_size; }
  std::string_view view() const { return std::string_view(m_data.get(), m_size); }

 private:
  std::unique_ptr<char[]> m_data;
  std::size_t m_capacity = 0;
  std::size_t m_size = 0;
};

// Whether every point is plausible (isPlausiblePoint), and whether the m/z never falls from one
// point to the next. A NaN m/z compares false both ways: it is not plausible, and not out of order
// (the order is looked at again once such points are gone).
struct PointChecks {
  bool plausible = true;
  bool sorted = true;
};
PointChecks checkPoints(std::span<const Point> points) {
#if defined(__SSE2__)
  // A point at a time, both of its values at once, without a branch: m/z in [0, kLargestMz),
  // intensity in [-kLargestIntensity, kLargestIntensity]; NaN fails every comparison.
  static_assert(sizeof(Point) == 2 * sizeof(double) && offsetof(Point, intensity) == sizeof(double));
  const __m128d above =
      _mm_set_pd(std::nextafter(-kLargestIntensity, -HUGE_VAL), -std::numeric_limits<double>::denorm_min());  // exclusive
  const __m128d below = _mm_set_pd(std::nextafter(kLargestIntensity, HUGE_VAL), kLargestMz);  // exclusive
  __m128d plausible = _mm_castsi128_pd(_mm_set1_epi64x(-1));
  __m128d falls = _mm_setzero_pd();  // the low lane: some m/z below the one before
  __m128d previous = _mm_set1_pd(-std::numeric_limits<double>::infinity());
  for (const Point& p : points) {
    const __m128d v = _mm_loadu_pd(reinterpret_cast<const double*>(&p));  // m/z, intensity
    plausible = _mm_and_pd(plausible, _mm_and_pd(_mm_cmpgt_pd(v, above), _mm_cmplt_pd(v, below)));
    falls = _mm_or_pd(falls, _mm_cmplt_sd(v, previous));
    previous = v;
  }
  return {_mm_movemask_pd(plausible) == 3, (_mm_movemask_pd(falls) & 1) == 0};
#else
  PointChecks checks;
  for (std::size_t i = 0; i < points.size(); ++i) {
    checks.plausible = checks.plausible && isPlausiblePoint(points[i]);
    checks.sorted = checks.sorted && (i == 0 || !(points[i].mz < points[i - 1].mz));
  }
  return checks;
#endif
}

// Inflates a zlib stream (RFC 1950) that must yield exactly `room - 1` bytes into `out`, in one
// call over the whole buffer with libdeflate. It is taken only when libdeflate consumed every
// byte of the input, the Adler-32 after the DEFLATE data matched the output (libdeflate checks
// it) and the length is the one expected; returns false for everything else (a header zlib would
// refuse or that asks for a dictionary, damage, a missing or wrong check value, bytes after the
// stream, another length). The caller then runs zlib's own inflate for its verdict and message.
// The header must declare the usual 32 KiB window, so that no window-dependent check of zlib's
// can tell the two apart.
bool inflateExactly(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out, std::size_t room) {
  if (inSize < 2 + 4 || room == 0) return false;
  const unsigned cmf = in[0], flg = in[1];
  if ((cmf * 256 + flg) % 31 != 0 || cmf != 0x78 || (flg & 0x20) != 0) return false;  // deflate, 32K; no dictionary
  std::size_t consumed = 0, produced = 0;
  const libdeflate_result rc =
      libdeflate_zlib_decompress_ex(threadDecompressor(), in, inSize, out, room, &consumed, &produced);
  return rc == LIBDEFLATE_SUCCESS && consumed == inSize && produced == room - 1;
}

struct DecodeParser {
  DecodeParser(const MzmlFile::Impl& f, std::size_t index) : file(f), spectrumIndex(index) {}
  ~DecodeParser() {
    if (parser) XML_ParserFree(parser);
  }
  DecodeParser(const DecodeParser&) = delete;
  DecodeParser& operator=(const DecodeParser&) = delete;
  const MzmlFile::Impl& file;
  std::size_t spectrumIndex;
  XML_Parser parser = nullptr;
  std::string error;
  bool done = false;
  int depth = 0;
  std::int64_t defaultArrayLength = -1;

  bool inArray = false, inBinary = false;
  ArrayKind kind = ArrayKind::Other;
  DataType type = DataType::Unknown;
  bool zlib = false;
  Numpress numpress = Numpress::None;
  std::string unsupported;  // "MS:1003089 (truncation ...)"
  std::optional<std::int64_t> arrayLength, encodedLength;
  std::string base64;             // character data of <binary>, when expat delivers it
  std::string_view pendingBinary;  // the text of the <binary> element expat is about to close
  bool havePending = false;
  std::string_view binaryView;     // the current array's text when handed over directly
  bool useView = false;

  bool haveMz = false, haveIntensity = false;
  std::vector<Point> points;  // made once both arrays are decoded
  std::size_t firstCount = 0;  // the values of the array decoded first, which wait in its own buffers
  ArrayValues firstArray;
  // Decoded base64 (2 * slot) and inflated bytes (2 * slot + 1) of the first array (slot 0) and
  // of the second (slot 1), kept by the thread.
  static ScratchBytes& threadScratch(int which) {
    thread_local ScratchBytes scratch[4];
    return scratch[which];
  }
  static Scratch<double>& threadValues(int which) {
    thread_local Scratch<double> values[2];
    return values[which];
  }
  std::vector<double> decoded[2];  // the values of an MS-Numpress array, first and second

  void fail(std::string what) {
    if (error.empty()) error = std::move(what);
    if (parser) XML_StopParser(parser, XML_FALSE);
  }

  void param(std::string_view acc, std::string_view name) {
    if (acc == kMzArray) {
      kind = ArrayKind::Mz;
    } else if (acc == kIntensityArray) {
      kind = ArrayKind::Intensity;
    } else if (acc == kFloat32) {
      type = DataType::Float32;
    } else if (acc == kFloat64) {
      type = DataType::Float64;
    } else if (acc == kInt32) {
      type = DataType::Int32;
    } else if (acc == kInt64) {
      type = DataType::Int64;
    } else if (acc == kZlib) {
      zlib = true;
    } else if (acc == kNumpressLinear || acc == kNumpressLinearZlib) {
      numpress = Numpress::Linear;
      zlib = zlib || acc == kNumpressLinearZlib;
    } else if (acc == kNumpressPic || acc == kNumpressPicZlib) {
      numpress = Numpress::Pic;
      zlib = zlib || acc == kNumpressPicZlib;
    } else if (acc == kNumpressSlof || acc == kNumpressSlofZlib) {
      numpress = Numpress::Slof;
      zlib = zlib || acc == kNumpressSlofZlib;
    } else if (acc == kNoCompression) {
      // nothing to undo
    } else if (isOtherCompression(acc, name)) {
      unsupported = std::string(acc) + " \"" + std::string(name) + "\"";
    }
  }

  void onStart(std::string_view rawName, Attributes atts) {
    ++depth;
    const auto name = localName(rawName);
    if (depth == 1) {
      if (const auto len = attribute(atts, "defaultArrayLength")) {
        if (auto v = parseInteger(*len); v && *v >= 0) defaultArrayLength = *v;
      }
      return;
    }
    if (name == "binaryDataArray") {
      inArray = true;
      kind = ArrayKind::Other;
      type = DataType::Unknown;
      zlib = false;
      numpress = Numpress::None;
      unsupported.clear();
      base64.clear();
      useView = false;
      arrayLength.reset();
      encodedLength.reset();
      const auto [length, encoded] = attributes<2>(atts, {"arrayLength", "encodedLength"});
      if (length) arrayLength = parseInteger(*length);
      if (encoded) {
        encodedLength = parseInteger(*encoded);
        if (encodedLength && *encodedLength > 0 && static_cast<std::uint64_t>(*encodedLength) < (1ull << 32)) {
          base64.reserve(static_cast<std::size_t>(*encodedLength));
        }
      }
      return;
    }
    if (!inArray) return;
    if (name == "cvParam") {
      const auto [acc, nm] = attributes<2>(atts, {"accession", "name"});
      if (acc) param(*acc, nm.value_or(""));
    } else if (name == "referenceableParamGroupRef") {
      if (const auto ref = attribute(atts, "ref")) {
        auto it = file.groups.find(std::string(*ref));
        if (it != file.groups.end()) {
          for (const CvParam& p : it->second) param(p.accession, p.name);
        }
      }
    } else if (name == "binary") {
      inBinary = kind != ArrayKind::Other;
    }
  }

  void finishArray() {
    inArray = false;
    // Arrays other than m/z and intensity (ion mobility, charge, noise, non-standard arrays) are
    // never decoded: their content, compression and length do not matter here.
    if (kind == ArrayKind::Other) return;
    const std::string what = kindName(kind);
    if ((kind == ArrayKind::Mz && haveMz) || (kind == ArrayKind::Intensity && haveIntensity)) {
      fail("it has two " + what + "s");
      return;
    }
    if (!unsupported.empty()) {
      fail("its " + what + " uses the compression " + unsupported +
           ", which is not supported (supported: zlib, MS-Numpress linear, pic or slof, with or without zlib, or none)");
      return;
    }
    // MS-Numpress always decodes to 64-bit floats, whatever binary data type is declared.
    const std::size_t size = elementSize(type);
    if (size == 0 && numpress == Numpress::None) {
      fail("its " + what + " has no supported binary data type (32- or 64-bit float or integer)");
      return;
    }
    const std::int64_t expected = arrayLength ? *arrayLength : defaultArrayLength;
    if (expected < 0) {
      fail("its " + what + " has no array length (neither arrayLength nor defaultArrayLength)");
      return;
    }
    const auto declared = static_cast<std::uint64_t>(expected);
    const std::string_view text = useView ? binaryView : std::string_view(base64);
    std::size_t rawSize = 0;
    const bool first = !haveMz && !haveIntensity;
    const int slot = first ? 0 : 1;
    std::uint8_t* const rawData = threadScratch(2 * slot).room(detail::base64DecodeCapacity(text.size()));
    const auto b64 = detail::decodeBase64Into(text, rawData, rawSize);
    if (!b64.problem.empty()) {
      fail("its " + what + " holds broken base64: " + b64.problem);
      return;
    }
    if (encodedLength && static_cast<std::int64_t>(b64.characters) != *encodedLength) {
      fail("its " + what + " declares encodedLength " + std::to_string(*encodedLength) + " but holds " +
           std::to_string(b64.characters) + " base64 characters");
      return;
    }
    const std::uint8_t* bytes = rawData;
    std::size_t byteCount = rawSize;
    const bool empty = rawSize == 0 && declared == 0;  // an empty <binary/>: no stream at all
    if (zlib && !empty) {
      // zlib cannot expand beyond about 1032:1; a larger claim is a broken length, not a reason
      // to allocate. Compared by division, so that no declared length can overflow.
      const std::uint64_t capacity = static_cast<std::uint64_t>(rawSize) * 1032u + 1024u;
      if (numpress == Numpress::None ? declared > capacity / size : declared > numpressMaxValues(numpress, capacity)) {
        fail("its " + what + " declares " + std::to_string(expected) + " values, more than its " +
             std::to_string(rawSize) + " compressed bytes can hold");
        return;
      }
      // One byte more than the stream may give, so that zlib can tell a longer stream from one
      // that fits.
      const bool exact = numpress == Numpress::None;
      const std::size_t room =
          static_cast<std::size_t>(exact ? declared * size : std::min(numpressMaxBytes(numpress, declared), capacity)) + 1;
      std::uint8_t* const out = threadScratch(2 * slot + 1).room(room);
      if (exact && inflateExactly(rawData, rawSize, out, room)) {
        bytes = out;
        byteCount = room - 1;
      } else {
        std::size_t produced = 0;
        bool full = false;
        std::string zmsg;
        if (!zlibInflate(rawData, rawSize, out, room, produced, full, zmsg)) {
          if (full) {
            fail("its " + what + " inflates to more than the " + std::to_string(expected) + " values declared");
          } else {
            fail("its " + what + " is not valid zlib data" + (zmsg.empty() ? "" : " (" + zmsg + ")"));
          }
          return;
        }
        bytes = out;
        byteCount = produced;
      }
    }
    double* numbers = nullptr;     // the values of a numpress array
    if (numpress != Numpress::None && !empty) {
      if (declared > numpressMaxValues(numpress, byteCount)) {
        fail("its " + what + " declares " + std::to_string(expected) + " values, more than its " +
             std::to_string(byteCount) + " MS-Numpress bytes can hold");
        return;
      }
      // The decoders write without bounds: room for the most any stream of this size gives.
      const auto most = static_cast<std::size_t>(numpressMaxValues(numpress, byteCount)) + 2;
      if (decoded[slot].size() < most) decoded[slot].resize(most);
      double* const values = decoded[slot].data();
      std::size_t got = 0;
      try {
        namespace np = ms::numpress::MSNumpress;
        got = numpress == Numpress::Linear ? np::decodeLinear(bytes, byteCount, values)
              : numpress == Numpress::Pic  ? np::decodePic(bytes, byteCount, values)
                                           : np::decodeSlof(bytes, byteCount, values);
      } catch (const char* why) {
        fail("its " + what + " is not valid MS-Numpress data (" + std::string(why ? why : "corrupt") + ")");
        return;
      } catch (...) {
        fail("its " + what + " is not valid MS-Numpress data");
        return;
      }
      if (got > most) {
        fail("its " + what + " is not valid MS-Numpress data");
        return;
      }
      if (got != declared) {
        fail("its " + what + " holds " + std::to_string(got) + " values where " + std::to_string(expected) +
             " are declared (" + (arrayLength ? "arrayLength" : "defaultArrayLength") + ")");
        return;
      }
      numbers = values;
    } else if (!empty && (byteCount % size != 0 || byteCount / size != declared)) {
      const bool whole = byteCount % size == 0;
      fail("its " + what + " holds " + (whole ? std::to_string(byteCount / size) + " values" :
                                                std::to_string(byteCount) + " bytes") +
           " where " + std::to_string(expected) + " are declared (" +
           (arrayLength ? "arrayLength" : "defaultArrayLength") + ")");
      return;
    }
    const auto count = static_cast<std::size_t>(declared);
    if (!first && firstCount != count) {
      fail(std::string("its ") + kindName(kind == ArrayKind::Mz ? ArrayKind::Intensity : ArrayKind::Mz) + " holds " +
           std::to_string(firstCount) + " values but its " + what + " " + std::to_string(count));
      return;
    }
    // 64-bit floats are read where they are; other types are made numbers first.
    ArrayValues values{bytes};
    if (numbers) {
      values = asLittleEndian(numbers, count);
    } else if (type != DataType::Float64) {
      double* const made = threadValues(slot).room(count);
      readValues(made, count, bytes);
      values = asLittleEndian(made, count);
    }
    (kind == ArrayKind::Mz ? haveMz : haveIntensity) = true;
    if (first) {
      firstCount = count;
      firstArray = values;
      return;
    }
    const ArrayValues mz = kind == ArrayKind::Mz ? values : firstArray;
    const ArrayValues intensity = kind == ArrayKind::Mz ? firstArray : values;
    points.assign(PointsOfArrays(mz, intensity, 0), PointsOfArrays(mz, intensity, count));
  }

  // The array's `count` values of a type other than 64-bit floats, as numbers.
  void readValues(double* out, std::size_t count, const std::uint8_t* p) const {
    switch (type) {
      case DataType::Float32:
        for (std::size_t i = 0; i < count; ++i) out[i] = loadLittle<float>(p + 4 * i);
        break;
      case DataType::Int32:
        for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<double>(loadLittle<std::int32_t>(p + 4 * i));
        break;
      case DataType::Int64:
        for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<double>(loadLittle<std::int64_t>(p + 8 * i));
        break;
      default:
        std::fill_n(out, count, 0.0);
        break;
    }
  }

  void onEnd(std::string_view rawName) {
    const auto name = localName(rawName);
    --depth;
    if (depth == 0) {
      done = true;
      if (parser) XML_StopParser(parser, XML_FALSE);
      return;
    }
    if (name == "binary") {
      inBinary = false;
      if (havePending) {
        binaryView = pendingBinary;
        useView = true;
        havePending = false;
      }
    } else if (name == "binaryDataArray" && inArray) {
      finishArray();
    }
  }

  // Runs a handler's work; an exception ends the parse with its message.
  template <class Work>
  static void guard(DecodeParser* self, Work&& work) {
    try {
      work();
    } catch (const std::exception& e) {
      self->fail(e.what());
    }
  }
  static void XMLCALL start(void* d, const XML_Char* n, const XML_Char** a) {
    auto* self = static_cast<DecodeParser*>(d);
    guard(self, [&] { self->onStart(n, attributeViews(a)); });
  }
  static void XMLCALL end(void* d, const XML_Char* n) {
    auto* self = static_cast<DecodeParser*>(d);
    guard(self, [&] { self->onEnd(n); });
  }
  static void XMLCALL chars(void* d, const XML_Char* s, int len) {
    auto* self = static_cast<DecodeParser*>(d);
    if (!self->inBinary) return;
    try {
      self->base64.append(s, static_cast<std::size_t>(len));
    } catch (const std::exception& e) {
      self->fail(e.what());
    }
  }
};

// The decoding parser's handlers for PlainMarkupReader: the text of every <binary> is handed
// over as it is, as the expat path hands it over.
struct DecodeSink {
  DecodeParser& dp;
  void start(std::string_view name, Attributes atts) { DecodeParser::guard(&dp, [&] { dp.onStart(name, atts); }); }
  void end(std::string_view name) { DecodeParser::guard(&dp, [&] { dp.onEnd(name); }); }
  bool wantsText(std::string_view name) const { return localName(name) == "binary"; }
  void text(std::string_view content) {
    dp.pendingBinary = content;
    dp.havePending = true;
  }
  bool finished() const { return dp.done || !dp.error.empty(); }
};

}  // namespace

void MzmlFile::setDecodeThreads(unsigned threads) { decodeThreadsSetting = threads; }

DecodeAhead* MzmlFile::Impl::decodeAhead() const {
  if (!aheadChecked) {
    aheadChecked = true;
    unsigned threads = readerThreads();
    if (threads > 0 && spectra.size() > 1) {
      // Bounded in points too: a window of long profile scans would otherwise hold hundreds of MB.
      constexpr std::size_t kMaxPointsAhead = 1'000'000;
      // A decoding thread keeps its buffers (text, inflated bytes, points: about kBytesPerPoint a
      // point of the spectra it decodes) from one spectrum to the next: long profile scans get
      // fewer threads, so that their buffers together stay near kDecodeBytes.
      constexpr std::size_t kBytesPerPoint = 48, kDecodeBytes = std::size_t{16} << 20;
      std::size_t points = 0;
      for (const SpectrumMeta& m : spectra) points += static_cast<std::size_t>(std::max<std::int64_t>(m.defaultArrayLength, 0));
      const std::size_t mean = std::max<std::size_t>(1, points / spectra.size());
      threads = static_cast<unsigned>(std::min<std::size_t>(threads, std::max<std::size_t>(2, kDecodeBytes / (kBytesPerPoint * mean))));
      ahead = std::make_unique<DecodeAhead>(
          [this](std::size_t i) { return decodeSpectrum(i); }, spectra.size(), threads, std::size_t{4} * threads + 2,
          [this](std::size_t i) { return static_cast<std::size_t>(std::max<std::int64_t>(spectra[i].defaultArrayLength, 0)); },
          kMaxPointsAhead);
    }
  }
  return ahead.get();
}

void MzmlFile::startReadingAhead() const {
  if (DecodeAhead* workers = m_impl->decodeAhead()) workers->prefetchFrom(0);
}

std::vector<Point> MzmlFile::Impl::decode(std::size_t index) const {
  DecodeAhead* workers = decodeAhead();
  DecodedSpectrum decoded = workers ? workers->take(index) : decodeSpectrum(index);
  if (droppedPoints[index] < 0) pointsLeftOut += decoded.dropped;
  droppedPoints[index] = static_cast<std::int64_t>(decoded.dropped.points());
  return std::move(decoded.points);
}

namespace {
// Whether `text` holds `tag`. A spectrum read over its known range ends with its end tag, so the
// last bytes are looked at first.
bool holdsEndTag(std::string_view text, std::string_view tag) {
  constexpr std::size_t kTail = 256;
  const std::size_t from = text.size() > kTail ? text.size() - kTail : 0;
  return text.find(tag, from) != std::string_view::npos || text.substr(0, from + tag.size()).find(tag) != std::string_view::npos;
}
}  // namespace

DecodedSpectrum MzmlFile::Impl::decodeSpectrum(std::size_t index) const {
  const SpectrumMeta& m = spectra[index];

  // The spectrum's bytes: its known range, else read on until its end tag (or the file's end),
  // into memory the thread keeps from one spectrum to the next.
  thread_local TextBuffer spectrumText;
  TextBuffer& text = spectrumText;
  text.clear();
  constexpr std::string_view kEndTag = "</spectrum>";
  if (m.end > m.offset) {
    const auto size = static_cast<std::size_t>(m.end - m.offset);
    text.setSize(pread(m.offset, text.room(size), size));
  }
  if (!holdsEndTag(text.view(), kEndTag)) {
    constexpr std::size_t kChunk = 256 * 1024;
    for (std::uint64_t at = m.offset + text.size(); at < fileSize;) {
      const std::size_t old = text.size();
      const std::size_t n = pread(at, text.room(old + kChunk) + old, kChunk);
      text.setSize(old + n);
      at += n;
      if (n == 0 || text.view().find(kEndTag, old >= kEndTag.size() ? old - kEndTag.size() : 0) != std::string_view::npos)
        break;
    }
  }
  const std::string_view bytes = text.view();

  // Expat sees the markup only: the base64 text of each <binary> element is handed over directly,
  // and the metadata between the spectrum's start tag and its binary arrays (read when indexing)
  // is skipped. Should that shortcut meet anything unusual, the whole element is parsed instead.
  auto attempt = [&](bool skipMetadata, XML_Status& status) {
    auto dp = std::make_unique<DecodeParser>(*this, index);
    dp->parser = XML_ParserCreate(encoding.empty() ? nullptr : encoding.c_str());
    if (!dp->parser) throw std::bad_alloc();
    XML_SetUserData(dp->parser, dp.get());
    XML_SetElementHandler(dp->parser, DecodeParser::start, DecodeParser::end);
    XML_SetCharacterDataHandler(dp->parser, DecodeParser::chars);
    status = XML_STATUS_OK;
    auto parse = [&](const char* data, std::size_t size, bool last) {
      status = XML_Parse(dp->parser, data, static_cast<int>(size), last ? XML_TRUE : XML_FALSE);
      return status == XML_STATUS_OK && !dp->done && dp->error.empty();
    };
    std::size_t pos = 0;
    if (skipMetadata) {
      const auto rootEnd = bytes.find('>');
      const auto list = rootEnd == std::string::npos ? std::string::npos : bytes.find("<binaryDataArrayList", rootEnd);
      if (list != std::string::npos && bytes[rootEnd - 1] != '/') {
        if (!parse(bytes.data(), rootEnd + 1, false)) return dp;
        pos = list;
      }
    }
    constexpr std::string_view kOpen = "<binary>", kClose = "</binary>";
    for (;;) {
      const auto open = bytes.find(kOpen, pos);
      const auto close = open == std::string::npos ? std::string::npos : bytes.find(kClose, open + kOpen.size());
      if (close == std::string::npos) {
        parse(bytes.data() + pos, bytes.size() - pos, true);
        break;
      }
      const std::size_t contentStart = open + kOpen.size();
      const std::string_view content = std::string_view(bytes).substr(contentStart, close - contentStart);
      if (std::memchr(content.data(), '<', content.size()) || std::memchr(content.data(), '&', content.size())) {
        // Markup or references inside (a CDATA section, a comment, &#...;): the text is expat's.
        if (!parse(bytes.data() + pos, close - pos, false)) break;
        pos = close;
        continue;
      }
      if (!parse(bytes.data() + pos, contentStart - pos, false)) break;
      dp->pendingBinary = content;
      dp->havePending = true;
      pos = close;
    }
    return dp;
  };
  // Writers give the arrays as plain markup: read so, without expat, when it is (the spectrum's
  // start tag, then its binary arrays); anything else goes to expat as above.
  auto plainAttempt = [&]() -> std::unique_ptr<DecodeParser> {
    const auto rootEnd = bytes.find('>');
    const auto list = rootEnd == std::string::npos ? std::string::npos : bytes.find("<binaryDataArrayList", rootEnd);
    if (list == std::string::npos || bytes[rootEnd - 1] == '/') return nullptr;
    auto dp = std::make_unique<DecodeParser>(*this, index);
    DecodeSink sink{*dp};
    PlainMarkupReader<DecodeSink> reader(sink);
    using Outcome = PlainMarkupReader<DecodeSink>::Outcome;
    if (reader.read(bytes.substr(0, rootEnd + 1)) != Outcome::TextEnded) return nullptr;
    if (reader.read(bytes.substr(list)) != Outcome::Finished) return nullptr;
    return dp;
  };
  XML_Status status = XML_STATUS_OK;
  auto dp = plainAttempt();
  if (!dp) {
    dp = attempt(true, status);
    if (!dp->done && dp->error.empty()) dp = attempt(false, status);
  }
  if (!dp->error.empty()) fail(describe(index) + ": " + dp->error);
  if (!dp->done) {
    if (status == XML_STATUS_ERROR) {
      fail(describe(index) + ": XML error at line " + std::to_string(XML_GetCurrentLineNumber(dp->parser)) +
           " of the spectrum: " + XML_ErrorString(XML_GetErrorCode(dp->parser)));
    }
    fail(describe(index) + ": the file ends inside the spectrum");
  }
  if (!dp->haveMz || !dp->haveIntensity) {
    if (dp->defaultArrayLength <= 0 && dp->firstCount == 0) return {};
    fail(describe(index) + ": it has no " + (dp->haveMz ? "intensity array" : "m/z array"));
  }
  std::vector<Point> points = std::move(dp->points);
  // Points no instrument writes (NaN, infinite, outside PlausibleValues.h's bounds) are no
  // measurement: left out, and counted. Then the order the workstation's algorithms assume:
  // increasing m/z, points of equal m/z in the file's order.
  auto [plausible, sorted] = checkPoints(points);
  ImplausibleValues dropped;
  if (!plausible) {
    dropImplausiblePoints(points, dropped);
    sorted = std::is_sorted(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.mz < b.mz; });
  }
  if (!sorted) {
    std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.mz < b.mz; });
  }
  return DecodedSpectrum{std::move(points), dropped};
}

double MzmlFile::Impl::ticOf(std::size_t spectrum) const {
  const SpectrumMeta& m = spectra[spectrum];
  if (!std::isnan(m.tic)) return m.tic;
  if (std::isnan(ticCache[spectrum])) {
    double sum = 0.0;
    for (const Point& p : decode(spectrum)) sum += p.intensity;
    ticCache[spectrum] = sum;
  }
  return ticCache[spectrum];
}

// ---- MzmlFile ----------------------------------------------------------------------------------

MzmlFile::MzmlFile(std::filesystem::path path, std::unique_ptr<Impl> impl)
    : DataFile(std::move(path)), m_impl(std::move(impl)) {}

MzmlFile::~MzmlFile() = default;

std::unique_ptr<MzmlFile> MzmlFile::open(const std::filesystem::path& path) {
  auto impl = std::make_unique<Impl>();
  std::error_code ec;
  auto absolute = std::filesystem::absolute(path, ec);
  impl->path = ec ? path : absolute.lexically_normal();
  std::string why;
  const int fd = quorvex::system::openRegularFileForReading(path, why);
  if (fd < 0) throw DataFileError(impl->where() + ": cannot open: " + why);
  impl->fd = FileHandle(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw DataFileError(impl->where() + ": cannot read: " + std::strerror(errno));
  impl->fileSize = static_cast<std::uint64_t>(st.st_size);
  if (impl->fileSize == 0) throw DataFileError(impl->where() + ": the file is empty");
  if (GzipRandomAccess::isGzip(fd)) {
    impl->compressed = true;
    // Inflated once into a file of its own, which is then read (and decoded ahead) as a plain file
    // is; without room for it, through the inflate stream.
    int inflated = -1;
    try {
      inflated = inflateToUnnamedFile(fd);
    } catch (const std::runtime_error& e) {
      impl->fail(e.what());
    }
    if (inflated >= 0) {
      impl->fd = FileHandle(inflated);
      if (::fstat(inflated, &st) != 0) throw DataFileError(impl->where() + ": cannot read: " + std::strerror(errno));
      impl->fileSize = static_cast<std::uint64_t>(st.st_size);
    } else {
      impl->gzip = std::make_unique<GzipRandomAccess>(fd);
    }
  }
  impl->index();
  auto p = impl->path;
  return std::unique_ptr<MzmlFile>(new MzmlFile(std::move(p), std::move(impl)));
}

MzmlIndexSource MzmlFile::indexSource() const { return m_impl->source; }
const std::string& MzmlFile::indexRejection() const { return m_impl->indexRejection; }
std::size_t MzmlFile::spectrumCount() const { return m_impl->spectra.size(); }

std::size_t MzmlFile::spectraOfLevel(int msLevel) const {
  if (msLevel < 0) return 0;
  if (msLevel < 3) return m_impl->levelCounts[msLevel];
  std::size_t n = 0;
  for (const auto& s : m_impl->spectra) n += s.msLevel == msLevel ? 1 : 0;
  return n;
}

std::string MzmlFile::spectrumId(std::size_t index) const {
  if (index >= m_impl->spectra.size()) fail("spectrum " + std::to_string(index) + " does not exist");
  return std::string(m_impl->id(index));
}

int MzmlFile::spectrumMsLevel(std::size_t index) const {
  if (index >= m_impl->spectra.size()) fail("spectrum " + std::to_string(index) + " does not exist");
  return m_impl->spectra[index].msLevel;
}

std::vector<Point> MzmlFile::spectrumPoints(std::size_t index) const {
  if (index >= m_impl->spectra.size()) fail("spectrum " + std::to_string(index) + " does not exist");
  return m_impl->decode(index);
}

int MzmlFile::doSampleCount() const { return 1; }
std::string MzmlFile::doSampleName(int) const { return m_impl->sampleName; }
int MzmlFile::doPeriodCount(int) const { return 1; }
int MzmlFile::doExperimentCount(int, int) const { return static_cast<int>(m_impl->experiments.size()); }
Experiment MzmlFile::doExperiment(int, int, int experiment) const {
  return m_impl->experiments[static_cast<std::size_t>(experiment)];
}
int MzmlFile::doCycleCount(int, int) const { return static_cast<int>(m_impl->cycleTimes.size()); }

double MzmlFile::doCycleTime(int, int, int experiment, int cycle) const {
  if (const auto* slot = m_impl->findSlot(experiment, cycle)) return m_impl->spectra[slot->spectrum].time;
  return m_impl->cycleTimes[static_cast<std::size_t>(cycle)];
}

bool MzmlFile::doHasScan(int, int, int experiment, int cycle) const {
  return m_impl->findSlot(experiment, cycle) != nullptr;
}

ScanInfo MzmlFile::doScanInfo(int, int, int experiment, int cycle) const {
  const auto* slot = m_impl->findSlot(experiment, cycle);
  const SpectrumMeta& m = m_impl->spectra[slot->spectrum];
  const Experiment& x = m_impl->experiments[static_cast<std::size_t>(experiment)];
  ScanInfo info;
  info.time = m.time;
  info.centroided = m.mode == kModeCentroid || (m.mode == kModeUnknown && m.msLevel != 1);
  info.precursorMz = m.selectedMz > 0.0 ? m.selectedMz : m.isolationTarget;
  if (m.msLevel == 1) info.precursorMz = 0.0;
  info.charge = m.charge;
  info.polarity = m.negative ? Polarity::Negative : Polarity::Positive;
  info.title = scanTitle(info.polarity, x.scanType, titlePrecursor(x, info.precursorMz), info.time);
  info.tic = m_impl->ticOf(slot->spectrum);
  if (m.defaultArrayLength >= 0) {
    const std::int64_t dropped = std::max<std::int64_t>(0, m_impl->droppedPoints[slot->spectrum]);
    info.pointCount = static_cast<std::size_t>(std::max<std::int64_t>(0, m.defaultArrayLength - dropped));
  }
  return info;
}

double MzmlFile::doScanTic(int, int, int experiment, int cycle) const {
  return m_impl->ticOf(m_impl->findSlot(experiment, cycle)->spectrum);
}

std::vector<Point> MzmlFile::doScanPoints(int, int, int experiment, int cycle) const {
  return m_impl->decode(m_impl->findSlot(experiment, cycle)->spectrum);
}

ImplausibleValues MzmlFile::implausibleValues() const {
  ImplausibleValues values = m_impl->metadataLeftOut;
  values += m_impl->pointsLeftOut;
  return values;
}

int MzmlFile::doScanCount(int, int, int experiment) const {
  return m_impl->scansPerExperiment[static_cast<std::size_t>(experiment)];
}

}  // namespace lumeris

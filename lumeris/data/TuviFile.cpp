/*
 * Converts between .tuvi JSON text and the data model, in both directions. Reading passes the text
 * through a nesting check, the JSON parser and then Reader, which walks the parsed tree from the
 * top and reports a misplaced or mistyped value as a DataFileError naming its place. parseTuvi
 * screens and validates the resulting model itself, whereas readTuviFile leaves both to the
 * MemoryDataFile it creates. Writing builds a JSON tree from a DataModel; a general DataFile is
 * first copied into a DataModel, so both overloads of toTuviJson share one writer.
 */
#include "TuviFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "ScanTypes.h"
#include "platform/system/RegularFile.h"

namespace lumeris {

namespace {

using nlohmann::json;

// The texts carry their article because they complete messages of the form "expected an array,
// found a string". Signed and unsigned integers share one text, as the difference is only how the
// parser stores them.
const char* typeName(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::object: return "an object";
    case json::value_t::array: return "an array";
    case json::value_t::string: return "a string";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "an integer";
    case json::value_t::number_float: return "a number";
    default: return "an unknown value";
  }
}

// Checked access to a parsed document. Each level extends the `where` path before it descends, for
// example from samples[0] to samples[0].periods[1], so an error names the exact element. Only
// shape, types and number ranges are judged here, not whether values fit together.
class Reader {
 public:
  explicit Reader(const std::string& origin) : m_origin(origin) {}

  // Never returns, which is why callers use the value right after their check without an else
  // branch. An empty `where` stands for the root and prints as "document".
  [[noreturn]] void fail(const std::string& where, const std::string& what) const {
    throw DataFileError(m_origin + ": " + (where.empty() ? std::string("document") : where) + ": " + what);
  }

  // Refusing unknown keys turns a misspelt optional key such as "fixedmass" into an error instead
  // of a silent default. The returned reference points into `v`, so it is valid only as long as
  // the parsed document is.
  const json::object_t& object(const json& v, const std::string& where,
                               std::initializer_list<const char*> allowed) const {
    if (!v.is_object()) fail(where, std::string("expected an object, found ") + typeName(v));
    for (const auto& [key, value] : v.items()) {
      bool known = false;
      for (const char* k : allowed) known = known || key == k;
      if (!known) {
        std::string list;
        for (const char* k : allowed) list += std::string(list.empty() ? "" : ", ") + k;
        fail(where, "unknown key \"" + key + "\" (allowed: " + list + ")");
      }
    }
    return v.get_ref<const json::object_t&>();
  }

  // Null means the key is absent. A key written with the value null is still found, and the type
  // check that follows then refuses it, so null cannot be used to ask for a default.
  static const json* find(const json::object_t& o, const char* key) {
    auto it = o.find(key);
    return it == o.end() ? nullptr : &it->second;
  }

  const json& required(const json::object_t& o, const char* key, const std::string& where) const {
    const json* v = find(o, key);
    if (!v) fail(where, std::string("the key \"") + key + "\" is missing");
    return *v;
  }

  const json::array_t& array(const json& v, const std::string& where) const {
    if (!v.is_array()) fail(where, std::string("expected an array, found ") + typeName(v));
    return v.get_ref<const json::array_t&>();
  }

  // Integers pass too, so "time": 12 and "time": 12.5 are both accepted.
  double number(const json& v, const std::string& where) const {
    if (!v.is_number()) fail(where, std::string("expected a number, found ") + typeName(v));
    const double d = v.get<double>();
    if (!std::isfinite(d)) fail(where, "is not a finite number");
    return d;
  }

  // A number written as 8.0 is stored as floating point and is refused here, even though its value
  // is whole.
  int integer(const json& v, const std::string& where) const {
    if (!v.is_number_integer()) fail(where, std::string("expected an integer, found ") + typeName(v));
    // The parser stores non-negative integers as unsigned, so they are compared as unsigned; read
    // as signed, one above the int64 range could turn negative and pass for a small number.
    // Without the limit, 4294967304 (2^32 + 8) would narrow to 8.
    if (v.is_number_unsigned()) {
      const auto u = v.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) fail(where, "is too large");
      return static_cast<int>(u);
    }
    const auto i = v.get<std::int64_t>();
    if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) fail(where, "is too large");
    return static_cast<int>(i);
  }

  bool boolean(const json& v, const std::string& where) const {
    if (!v.is_boolean()) fail(where, std::string("expected true or false, found ") + typeName(v));
    return v.get<bool>();
  }

  std::string string(const json& v, const std::string& where) const {
    if (!v.is_string()) fail(where, std::string("expected a string, found ") + typeName(v));
    return v.get<std::string>();
  }

  // A key that is left out keeps the value ScanData starts with; for title, tic and time that is
  // an unset optional, which the writer later leaves out again. Whether the experiment index
  // exists in the period, or the m/z values ascend, is not checked here.
  ScanData scan(const json& v, const std::string& where) const {
    const auto& o = object(v, where, {"experiment", "points", "centroided", "title", "tic", "precursorMz",
                                       "charge", "polarity", "time"});
    ScanData s;
    s.experiment = integer(required(o, "experiment", where), where + ".experiment");
    if (const json* p = find(o, "points")) {
      const auto& points = array(*p, where + ".points");
      s.points.reserve(points.size());
      for (std::size_t i = 0; i < points.size(); ++i) {
        const std::string at = where + ".points[" + std::to_string(i) + "]";
        const auto& pair = array(points[i], at);
        if (pair.size() != 2) fail(at, "expected [m/z, intensity], found " + std::to_string(pair.size()) + " values");
        s.points.push_back(Point{number(pair[0], at + "[0]"), number(pair[1], at + "[1]")});
      }
    }
    if (const json* c = find(o, "centroided")) s.centroided = boolean(*c, where + ".centroided");
    if (const json* t = find(o, "title")) s.title = string(*t, where + ".title");
    if (const json* t = find(o, "tic")) s.tic = number(*t, where + ".tic");
    if (const json* m = find(o, "precursorMz")) s.precursorMz = number(*m, where + ".precursorMz");
    if (const json* z = find(o, "charge")) s.charge = integer(*z, where + ".charge");
    if (const json* pol = find(o, "polarity")) {
      const std::string text = string(*pol, where + ".polarity");
      if (text == "+") {
        s.polarity = Polarity::Positive;
      } else if (text == "-") {
        s.polarity = Polarity::Negative;
      } else {
        fail(where + ".polarity", "expected \"+\" or \"-\", found \"" + text + "\"");
      }
    }
    if (const json* t = find(o, "time")) s.time = number(*t, where + ".time");
    return s;
  }

  // The position of an entry in "experiments" is the number by which scans refer to it, so the
  // order of the array must be kept.
  PeriodData period(const json& v, const std::string& where) const {
    const auto& o = object(v, where, {"experiments", "cycles"});
    PeriodData p;
    const auto& experiments = array(required(o, "experiments", where), where + ".experiments");
    for (std::size_t e = 0; e < experiments.size(); ++e) {
      const std::string at = where + ".experiments[" + std::to_string(e) + "]";
      const auto& x = object(experiments[e], at, {"scanType", "fixedMass"});
      Experiment experiment;
      experiment.scanType = integer(required(x, "scanType", at), at + ".scanType");
      if (const json* m = find(x, "fixedMass")) experiment.fixedMass = number(*m, at + ".fixedMass");
      p.experiments.push_back(experiment);
    }
    if (const json* c = find(o, "cycles")) {
      const auto& cycles = array(*c, where + ".cycles");
      p.cycles.reserve(cycles.size());
      for (std::size_t i = 0; i < cycles.size(); ++i) {
        const std::string at = where + ".cycles[" + std::to_string(i) + "]";
        const auto& co = object(cycles[i], at, {"time", "scans"});
        CycleData cycle;
        cycle.time = number(required(co, "time", at), at + ".time");
        if (const json* s = find(co, "scans")) {
          const auto& scans = array(*s, at + ".scans");
          cycle.scans.reserve(scans.size());
          for (std::size_t k = 0; k < scans.size(); ++k) {
            cycle.scans.push_back(scan(scans[k], at + ".scans[" + std::to_string(k) + "]"));
          }
        }
        p.cycles.push_back(std::move(cycle));
      }
    }
    return p;
  }

  // The root has an empty path, so the paths below it start at "samples" without a leading dot.
  // These indices count from 0 while DataFile numbers samples from 1: samples[0] is sample 1.
  DataModel document(const json& v) const {
    const auto& o = object(v, "", {"samples"});
    DataModel model;
    const auto& samples = array(required(o, "samples", ""), "samples");
    for (std::size_t s = 0; s < samples.size(); ++s) {
      const std::string at = "samples[" + std::to_string(s) + "]";
      const auto& so = object(samples[s], at, {"name", "periods"});
      SampleData sample;
      if (const json* n = find(so, "name")) sample.name = string(*n, at + ".name");
      const auto& periods = array(required(so, "periods", at), at + ".periods");
      for (std::size_t p = 0; p < periods.size(); ++p) {
        sample.periods.push_back(period(periods[p], at + ".periods[" + std::to_string(p) + "]"));
      }
      model.samples.push_back(std::move(sample));
    }
    return model;
  }

 private:
  // A reference, not a copy: the string passed to the constructor must outlive the Reader.
  const std::string& m_origin;
};

std::string lineAndColumn(std::string_view text, std::size_t byte) {
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

json pointsJson(const std::vector<Point>& points) {
  // Starts as an explicit array because a default json is null: a scan without points must be
  // written as [], and reading would refuse null.
  json a = json::array();
  for (const Point& p : points) a.push_back(json::array({p.mz, p.intensity}));
  return a;
}

void writeTextFile(const std::string& text, const std::filesystem::path& path) {
  // The temporary file sits beside the target (run.tuvi.part for run.tuvi), which keeps the rename
  // within one folder, where it can replace an existing file in one step.
  const std::filesystem::path temp = path.string() + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) throw DataFileError(temp.string() + ": cannot create: " + std::strerror(errno));
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Pushes out what the stream still buffers, so that a full disk shows in the check below; an
    // error first met in the destructor would go unnoticed. The enclosing block then closes the
    // file before it is renamed.
    out.flush();
    if (!out) {
      std::error_code ec;
      std::filesystem::remove(temp, ec);
      throw DataFileError(temp.string() + ": write failed");
    }
  }
  std::error_code ec;
  // The error_code overloads keep a failure from leaving as a filesystem_error, so callers need to
  // catch only DataFileError for it.
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    throw DataFileError(path.string() + ": cannot write: " + ec.message());
  }
}

// The deepest nesting of arrays and objects a document may have. A .tuvi document nests 11 deep
// (its points' pairs); a parser gives each level it opens memory of its own, so a file of
// nothing but brackets would cost many times its size without this bound.
constexpr std::size_t kMaxTuviNesting = 32;

// The first byte at which arrays and objects nest deeper than `limit`, if any. Brackets inside
// strings do not count; the text need not be valid JSON (the parser judges that).
std::optional<std::size_t> nestingBeyond(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // Skips the escaped character, so that the \" in "a\"[" does not end the string and the
      // bracket after it is not counted.
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // With a limit of 32, the 33rd bracket open at once is the one reported.
      if (++depth > limit) return i;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // The count is unsigned and would wrap below zero, so a stray closing bracket is ignored
      // here and left for the parser to report.
      --depth;
    }
  }
  return std::nullopt;
}

// The model a document describes, neither screened nor validated.
DataModel parseDocument(std::string_view text, const std::string& origin) {
  // The 11 levels are the root object, samples, a sample, periods, a period, cycles, a cycle,
  // scans, a scan, points and one pair. A new level in the format raises that number, which the
  // message also states.
  if (const auto at = nestingBeyond(text, kMaxTuviNesting))
    throw DataFileError(origin + ": arrays and objects nest more than " + std::to_string(kMaxTuviNesting) +
                        " deep at " + lineAndColumn(text, *at) + " (a .tuvi document nests 11 deep)");
  json document;
  try {
    document = json::parse(text.begin(), text.end());
  } catch (const json::parse_error& e) {
    // e.byte is 1-based and points just past the offending character.
    const std::size_t at = e.byte > 0 ? e.byte - 1 : 0;
    // The library's text opens with its own error id and position. Cutting it at "syntax error"
    // avoids giving the position twice; if the phrase is absent, the whole text is kept.
    std::string what = e.what();
    const auto pos = what.find("syntax error");
    throw DataFileError(origin + ": not a valid JSON document at " + lineAndColumn(text, at) + ": " +
                        (pos == std::string::npos ? what : what.substr(pos)));
  } catch (const json::exception& e) {
    // Numbers beyond the range of a double ("1e999") come as out_of_range, without a position.
    std::string what = e.what();
    // Drops the bracketed error id at the front of the library's message and keeps the explanation
    // after it.
    const auto pos = what.find("] ");
    throw DataFileError(origin + ": not a valid JSON document: " + (pos == std::string::npos ? what : what.substr(pos + 2)));
  }
  // The model holds its own copies of the strings and numbers, so it stays valid when the JSON
  // tree is destroyed on return.
  return Reader(origin).document(document);
}

}  // namespace

DataModel parseTuvi(std::string_view text, const std::string& origin) {
  DataModel model = parseDocument(text, origin);
  // Screening comes first because it may change values; validation then judges the model in the
  // form the caller receives.
  screenImplausibleValues(model);
  validateModel(model, origin);
  return model;
}

std::unique_ptr<MemoryDataFile> readTuviFile(const std::filesystem::path& path) {
  std::string why;
  // Nothing closes this descriptor automatically, so any exit added below must close it before
  // throwing.
  const int fd = quorvex::system::openRegularFileForReading(path, why);
  if (fd < 0) throw DataFileError(path.string() + ": cannot open: " + why);
  // Builds the exception without throwing it, so that the callers can close the descriptor first.
  // The shift converts bytes to MiB: 268435456 >> 20 = 256.
  const auto tooLarge = [&] {
    return DataFileError(path.string() + ": the document is larger than the " + std::to_string(kMaxTuviBytes >> 20) +
                         " MiB a .tuvi document may hold (write large runs as mzML)");
  };
  std::string text;
  struct stat st {};
  // An early refusal that saves reading a file already known to be too large. It asks the open
  // descriptor, not the path, so the size belongs to the file being read. If fstat fails, the
  // check in the loop still holds the limit.
  if (::fstat(fd, &st) == 0 && static_cast<std::uintmax_t>(st.st_size) > kMaxTuviBytes) {
    ::close(fd);
    throw tooLarge();
  }
  // Read to the end, never beyond the limit, should the file grow meanwhile.
  char chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    // A signal interrupted the read before any data arrived, so it is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because close may overwrite errno.
      const int error = errno;
      ::close(fd);
      throw DataFileError(path.string() + ": read failed: " + std::strerror(error));
    }
    if (n == 0) break;
    // Tested before appending, so the text never grows past the limit; a file of exactly
    // kMaxTuviBytes is accepted.
    if (text.size() + static_cast<std::size_t>(n) > kMaxTuviBytes) {
      ::close(fd);
      throw tooLarge();
    }
    text.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (text.empty()) throw DataFileError(path.string() + ": the file is empty");
  // The file screens and validates the model, and keeps the count of what the screening changed.
  return std::make_unique<MemoryDataFile>(parseDocument(text, path.string()), path);
}

// A precursor or charge of 0 and a positive polarity are left out, since the reader's defaults
// restore them. Any new key written here must also be added to the allowed list in Reader, or the
// document cannot be read back.
std::string toTuviJson(const DataModel& model) {
  json samples = json::array();
  for (const SampleData& sample : model.samples) {
    json periods = json::array();
    for (const PeriodData& period : sample.periods) {
      json experiments = json::array();
      for (const Experiment& x : period.experiments) {
        // nlohmann turns a brace list whose entries are all pairs starting with a string into an
        // object, so these inner braces are keys with values, not nested arrays.
        experiments.push_back({{"scanType", x.scanType}, {"fixedMass", x.fixedMass}});
      }
      json cycles = json::array();
      for (const CycleData& cycle : period.cycles) {
        json scans = json::array();
        for (const ScanData& s : cycle.scans) {
          json scan = {{"experiment", s.experiment}};
          if (s.time) scan["time"] = *s.time;
          scan["centroided"] = s.centroided;
          if (s.title) scan["title"] = *s.title;
          if (s.tic) scan["tic"] = *s.tic;
          if (s.precursorMz != 0.0) scan["precursorMz"] = s.precursorMz;
          if (s.charge != 0) scan["charge"] = s.charge;
          if (s.polarity == Polarity::Negative) scan["polarity"] = "-";
          scan["points"] = pointsJson(s.points);
          scans.push_back(std::move(scan));
        }
        cycles.push_back({{"time", cycle.time}, {"scans", std::move(scans)}});
      }
      periods.push_back({{"experiments", std::move(experiments)}, {"cycles", std::move(cycles)}});
    }
    samples.push_back({{"name", sample.name}, {"periods", std::move(periods)}});
  }
  // The 1 indents by one space per level. Keys come out in alphabetical order whatever the order
  // of assignment, because the default json object is a sorted map.
  return json{{"samples", std::move(samples)}}.dump(1) + "\n";
}

// Samples are numbered from 1, but periods, experiments and cycles from 0. The whole run is
// gathered in memory before any text is made, so a large file needs room for its decoded points
// and the JSON tree.
std::string toTuviJson(const DataFile& file) {
  DataModel model;
  for (int s = 1; s <= file.sampleCount(); ++s) {
    SampleData sample;
    sample.name = file.sampleName(s);
    for (int p = 0; p < file.periodCount(s); ++p) {
      PeriodData period;
      const int experiments = file.experimentCount(s, p);
      for (int e = 0; e < experiments; ++e) period.experiments.push_back(file.experiment(s, p, e));
      const int cycles = file.cycleCount(s, p);
      for (int c = 0; c < cycles; ++c) {
        CycleData cycle;
        // A cycle's own time is what every experiment without a scan reports.
        bool timeSet = false;
        // Looks for an experiment without a scan first. If experiment 0 has a scan at 12.5 s and
        // experiment 1 has none and reports 12.4 s, the cycle gets 12.4 and the scan keeps 12.5 as
        // its own time.
        for (int e = 0; e < experiments && !timeSet; ++e) {
          if (!file.hasScan(s, p, e, c)) {
            cycle.time = file.cycleTime(s, p, e, c);
            timeSet = true;
          }
        }
        for (int e = 0; e < experiments; ++e) {
          if (!file.hasScan(s, p, e, c)) continue;
          const ScanInfo info = file.scanInfo(s, p, e, c);
          // When every experiment has a scan, the first one sets the cycle's time: with scans at
          // 12.5 and 12.6 s the cycle gets 12.5, and only the second scan carries a time of its
          // own.
          if (!timeSet) {
            cycle.time = info.time;
            timeSet = true;
          }
          ScanData scan;
          scan.experiment = e;
          // The exact comparison is intended: a time is left out only if the cycle's time restores
          // it bit for bit.
          if (info.time != cycle.time) scan.time = info.time;
          scan.centroided = info.centroided;
          scan.title = info.title;
          scan.tic = info.tic;
          scan.precursorMz = info.precursorMz;
          scan.charge = info.charge;
          scan.polarity = info.polarity;
          scan.points = file.scanPoints(s, p, e, c);
          cycle.scans.push_back(std::move(scan));
        }
        period.cycles.push_back(std::move(cycle));
      }
      sample.periods.push_back(std::move(period));
    }
    model.samples.push_back(std::move(sample));
  }
  return toTuviJson(model);
}

// The complete text exists before the disk is touched, so a failure while building it leaves an
// existing file as it was.
void writeTuviFile(const DataModel& model, const std::filesystem::path& path) {
  writeTextFile(toTuviJson(model), path);
}

}  // namespace lumeris

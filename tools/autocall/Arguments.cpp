/*
 * Turns command-line words into automation values in two stages. parseCommandLine takes options,
 * ProgID and method off the front and hands each remaining word to parseArgument, which tries the
 * recognisers of argumentKinds() in turn and keeps the first Argument it gets. That object stores
 * the word; load() then reads a file it names, value() builds the Variant for the declared
 * parameter, and finish() writes changes back. Arguments that name a file need load() before
 * value(), and an xy: argument shares one object between value() and finish().
 */
#include "tools/autocall/Arguments.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "lumeris/host/FileXYObjects.h"
#include "lumeris/host/MemoryXYData.h"
#include "platform/system/AsciiCase.h"
#include "tools/autocall/Text.h"
#include "tools/autocall/XYFile.h"

namespace quorvex::autocall {

using namespace com;

namespace {

class NumberArgument : public Argument {
 public:
  NumberArgument(std::string_view text, double number) : Argument(std::string(text)), m_number(number) {}

  Variant value(const ParamInfo* declared) override {
    if (!declared) return Variant::r8(m_number);
    switch (declared->vt) {
      case VT_I2:
      // NaN is refused here too, since it differs from itself; 1e3 passes as the whole number
      // 1000.
      case VT_I4: {
        // Automation would round a fraction silently; from a command line a
        // fraction for a whole-number parameter is a mistake.
        if (std::nearbyint(m_number) != m_number)
          throw ArgumentError(DISP_E_TYPEMISMATCH, text() + " is not a whole number, and the parameter is " +
                                                        variantTypeName(declared->vt));
        // Whole, but perhaps out of range: 40000 for I2 gets past the test above and fails in
        // converted() with DISP_E_OVERFLOW.
        return converted(declared->vt);
      }
      case VT_R4:
        return converted(VT_R4);
      case VT_BOOL:
        // A number other than zero is true, so 2 and 0.5 both give True.
        return Variant::boolean(m_number != 0);
      case VT_BSTR:
        return Variant::text(text());  // the digits as written
      default:
        // R8 for R8 and VARIANT parameters; anything else refuses it in
        // Invoke with automation's own code.
        return Variant::r8(m_number);
    }
  }

 private:
  // Leaves the narrowing to automation, so that a range error carries automation's own HRESULT.
  Variant converted(VARTYPE vt) const {
    Variant number = Variant::r8(m_number);
    Variant result;
    if (HRESULT hr = VariantChangeType(&result, &number, vt); FAILED(hr))
      throw ArgumentError(hr, text() + " does not fit the parameter's type " + variantTypeName(vt));
    return result;
  }

  double m_number;
};

// The declared type is ignored, so s:12 stays a string even for a numeric parameter. The base
// class keeps the word with its prefix for messages.
class TextArgument : public Argument {
 public:
  TextArgument(std::string_view written, std::string_view text) : Argument(std::string(written)), m_text(text) {}
  Variant value(const ParamInfo*) override { return Variant::text(m_text); }

 private:
  std::string m_text;
};

// b:true or b:false: a Boolean for a Boolean parameter, its word for a string one.
class BooleanArgument : public Argument {
 public:
  BooleanArgument(std::string_view text, bool value) : Argument(std::string(text)), m_value(value) {}
  Variant value(const ParamInfo* declared) override {
    if (declared && declared->vt == VT_BSTR) return Variant::text(m_value ? "True" : "False");
    return Variant::boolean(m_value);
  }

 private:
  bool m_value;
};

class BytesArgument : public Argument {
 public:
  BytesArgument(std::string_view written, std::string bytes) : Argument(std::string(written)), m_bytes(std::move(bytes)) {}
  Variant value(const ParamInfo*) override {
    Variant v;
    v.vt = VT_BSTR;
    // Built from the raw bytes with no text conversion, so zero bytes and odd lengths survive:
    // 00ff1a gives a BSTR of three bytes.
    v.bstrVal = bstrFromBytes(m_bytes);
    return v;
  }

 private:
  std::string m_bytes;
};

class NullArgument : public Argument {
 public:
  using Argument::Argument;
  Variant value(const ParamInfo* declared) override {
    Variant v;
    const VARTYPE vt = declared ? declared->vt : VARTYPE{VT_NULL};
    // A null string or object of the declared type; for any other type
    // Null, which Invoke refuses with its own code.
    v.vt = (vt == VT_BSTR || vt == VT_UNKNOWN || vt == VT_DISPATCH) ? vt : VARTYPE{VT_NULL};
    return v;
  }
};

class OutArgument : public Argument {
 public:
  using Argument::Argument;
  Variant value(const ParamInfo* declared) override {
    // A by-value parameter has nowhere to put a result. An undeclared one passes, as its direction
    // is unknown.
    if (declared && !declared->byPointer)
      throw ArgumentError(DISP_E_TYPEMISMATCH, "out names a result, but the parameter is an input of type " +
                                                   variantTypeName(declared->vt));
    Variant v;  // zero, null or empty of the declared type
    // VARIANT and undeclared parameters keep VT_EMPTY, which makes the caller pass a reference to
    // the whole VARIANT; for I4 the slot is an I4 holding zero.
    if (declared && declared->vt != VT_VARIANT) v.vt = declared->vt;
    return v;
  }
  bool isOutSlot() const override { return true; }
};

// An object argument: as IUnknown where the member declares it so; late-bound members (and
// VARIANT parameters) take objects as IDispatch.
Variant objectValue(IUnknown* identity, IDispatch* dispatch, const ParamInfo* declared) {
  Variant v;
  if (declared && declared->vt == VT_UNKNOWN) {
    v.vt = VT_UNKNOWN;
    v.punkVal = identity;
  } else {
    v.vt = VT_DISPATCH;
    v.pdispVal = dispatch;
  }
  // punkVal and pdispVal share storage and IDispatch derives from IUnknown, so one AddRef serves
  // both branches. It gives the variant a reference of its own, apart from the one the argument's
  // ComPtr holds.
  v.punkVal->AddRef();
  return v;
}

// A new in-memory data object filled from the file, written back after the call.
class XYArgument : public Argument {
 public:
  XYArgument(std::string_view written, std::string_view path) : Argument(std::string(written)), m_path(path) {}

  void load() override {
    try {
      m_file = readXYFile(m_path);
    } catch (const XYFileError& e) {
      throw UsageError(e.what());
    }
  }
  Variant value(const ParamInfo* declared) override {
    // Made on the first call and then kept: later calls return the same object, and finish() reads
    // the member's changes from it. A fresh object per call would lose them.
    if (!m_object) {
      m_object = host::MemoryXYData::create();
      m_object->title() = m_file.title;
      m_object->points() = m_file.points;
    }
    return objectValue(m_object->identity(), static_cast<host::HostSpectrum*>(m_object.get()), declared);
  }
  void finish() override {
    // No object was handed out, so there are no changes and the file is left alone.
    if (!m_object) return;
    XYFile changed;
    // Title and points are read back from the object, which the member may have changed; whether
    // there is a title line is a property of the file and comes from load().
    changed.hasTitleLine = m_file.hasTitleLine;
    changed.title = m_object->title();
    changed.points = m_object->points();
    writeXYFile(m_path, changed);
  }

 private:
  std::string m_path;
  XYFile m_file;
  ComPtr<host::MemoryXYData> m_object;
};

// A host chromatogram of a data file (mzML or .tuvi), loaded through the
// host stand-in as the workstation would hand it to a script.
class ChromatogramArgument : public Argument {
 public:
  ChromatogramArgument(std::string_view written, std::string path, std::int32_t sample, std::int32_t period,
                       std::int32_t experiment)
      : Argument(std::string(written)), m_path(std::move(path)), m_sample(sample), m_period(period),
        m_experiment(experiment) {}

  // Creates and fills the object here rather than in value(), so a bad file or index is reported
  // before the ProgID is looked up. value() relies on m_object being set.
  void load() override {
    m_object = lumeris::host::FileChromatogramObject::create();
    Bstr path(m_path);
    // Load is skipped when SetDataFile fails, so a second failure cannot hide the first.
    if (FAILED(m_object->SetDataFile(path.get())) || FAILED(m_object->Load(m_sample, m_period, m_experiment))) {
      ComPtr<IErrorInfo> info;
      GetErrorInfo(0, info.put());
      throw UsageError("chrom: " + ComError(E_FAIL, info).description());
    }
  }
  Variant value(const ParamInfo* declared) override {
    return objectValue(m_object->identity(), static_cast<host::HostFileChromatogram*>(m_object.get()), declared);
  }

 private:
  std::string m_path;
  std::int32_t m_sample, m_period, m_experiment;
  ComPtr<lumeris::host::FileChromatogramObject> m_object;
};

std::unique_ptr<Argument> recogniseNumber(std::string_view text) {
  // Tests whether a number was found, not its value, so 0 is recognised as well.
  if (auto number = parseNumber(text)) return std::make_unique<NumberArgument>(text, *number);
  return nullptr;
}

std::unique_ptr<Argument> recogniseText(std::string_view text) {
  if (!text.starts_with("s:")) return nullptr;
  // What follows the prefix is taken literally: s: alone is the empty string, and s:null is the
  // text null, not a null value.
  return std::make_unique<TextArgument>(text, text.substr(2));
}

// "b:true" or "b:false" in any case; neither word is hex, so no byte string reads the same.
std::optional<bool> booleanWord(std::string_view text) {
  if (!text.starts_with("b:")) return std::nullopt;
  const std::string word = quorvex::system::asciiLower(text.substr(2));
  if (word == "true") return true;
  if (word == "false") return false;
  return std::nullopt;
}

std::unique_ptr<Argument> recogniseBoolean(std::string_view text) {
  const auto value = booleanWord(text);
  // Tests whether a word was found, not which one, so b:false still makes an argument.
  return value ? std::make_unique<BooleanArgument>(text, *value) : nullptr;
}

std::unique_ptr<Argument> recogniseBytes(std::string_view text) {
  // Words that recogniseBoolean takes are declined here, so the order of the two in the table does
  // not matter. Past this line the text can only be bytes, which is why bad hex throws instead of
  // returning null.
  if (!text.starts_with("b:") || booleanWord(text)) return nullptr;
  auto bytes = bytesFromHex(text.substr(2));
  if (!bytes)
    throw UsageError("\"" + std::string(text) + "\" is not a byte string: b: takes pairs of hex digits (b:00ff1a)");
  return std::make_unique<BytesArgument>(text, std::move(*bytes));
}

std::unique_ptr<Argument> recogniseXY(std::string_view text) {
  if (!text.starts_with("xy:")) return nullptr;
  if (text.size() == 3) throw UsageError("\"xy:\" names no file: write xy:PATH");
  return std::make_unique<XYArgument>(text, text.substr(3));
}

// chrom:FILE:SAMPLE:PERIOD:EXPERIMENT; the three indexes are taken from the
// right so that the path may itself hold colons.
std::unique_ptr<Argument> recogniseChromatogram(std::string_view text) {
  if (!text.starts_with("chrom:")) return nullptr;
  std::string_view rest = text.substr(6);
  std::int32_t indexes[3] = {0, 0, 0};
  // For chrom:C:/run.mzML:1:0:2 the passes read 2, 0 and 1 into indexes[2], [1] and [0], and leave
  // C:/run.mzML in rest.
  for (int k = 2; k >= 0; --k) {
    const std::size_t colon = rest.rfind(':');
    const std::string_view field = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), indexes[k]);
    // With no colon left this throws before rest is cut. Comparing end with the end of the field
    // refuses trailing characters such as 1x, and an index too large for 32 bits sets ec.
    if (colon == std::string_view::npos || field.empty() || ec != std::errc() || end != field.data() + field.size())
      throw UsageError("\"" + std::string(text) + "\" is not a chromatogram: write chrom:FILE:SAMPLE:PERIOD:EXPERIMENT");
    rest = rest.substr(0, colon);
  }
  if (rest.empty()) throw UsageError("\"" + std::string(text) + "\" names no file");
  return std::make_unique<ChromatogramArgument>(text, std::string(rest), indexes[0], indexes[1], indexes[2]);
}

std::unique_ptr<Argument> recogniseNull(std::string_view text) {
  return text == "null" ? std::make_unique<NullArgument>(std::string(text)) : nullptr;
}

std::unique_ptr<Argument> recogniseOut(std::string_view text) {
  return text == "out" ? std::make_unique<OutArgument>(std::string(text)) : nullptr;
}

constexpr const char* kUsageHead = "Usage: autocall [--hex] PROGID METHOD [ARG ...]";

}  // namespace

const std::vector<ArgumentKind>& argumentKinds() {
  // Built on first use and kept, so the returned reference stays valid. A recogniser may throw on
  // a malformed word and end the search, so the prefixes of different kinds must not clash.
  static const std::vector<ArgumentKind> kinds = {
      {"123  -4  0.5  1e-3", "a number, passed as the type the method declares", &recogniseNumber},
      {"s:TEXT", "a string", &recogniseText},
      {"b:true  b:false", "a Boolean", &recogniseBoolean},
      {"b:HEX", "a string holding exactly these bytes (binary blocks)", &recogniseBytes},
      {"xy:PATH", "a new in-memory XY data object loaded from PATH, written back to PATH after the call", &recogniseXY},
      {"chrom:FILE:S:P:E", "a host chromatogram of data file FILE (mzML or .tuvi): sample S, period P, experiment E",
       &recogniseChromatogram},
      {"null", "a null object or string", &recogniseNull},
      {"out", "an out parameter", &recogniseOut},
  };
  return kinds;
}

std::unique_ptr<Argument> parseArgument(std::string_view text) {
  // A UsageError from a recogniser passes straight through, so b:zz gets the message about hex
  // digits and not the general one below.
  for (const ArgumentKind& kind : argumentKinds())
    if (auto argument = kind.recognise(text)) return argument;
  throw UsageError("\"" + std::string(text) +
                   "\" is not an argument: write a number, or s: before a string (s:" + std::string(text) + ")");
}

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  std::size_t i = 0;
  // Two dashes mark an option, so -4 is not one. The loop stops at the first other word, and a
  // --hex further on is read as an argument.
  for (; i < arguments.size() && arguments[i].starts_with("--"); ++i) {
    const std::string& option = arguments[i];
    if (option == "--") {
      // Steps past the -- itself, so that the next word is the ProgID even if it begins with
      // dashes.
      ++i;
      break;
    }
    if (option == "--hex") {
      line.hex = true;
    } else if (option == "--help") {
      // Returns at once with progId and method empty, so a caller must look at help before using
      // them. Words after --help are not checked.
      line.help = true;
      return line;
    } else {
      throw UsageError("unknown option " + option);
    }
  }
  if (i >= arguments.size()) throw UsageError("no ProgID was given");
  line.progId = arguments[i++];
  if (line.progId.empty()) throw UsageError("the ProgID is empty");
  if (i >= arguments.size()) throw UsageError("no method was given");
  line.method = arguments[i++];
  if (line.method.empty()) throw UsageError("the method name is empty");
  // position counts from 1 and leaves out options, ProgID and method: in P M 1 --hex the bad word
  // is argument 2.
  for (std::size_t position = 1; i < arguments.size(); ++i, ++position) {
    try {
      line.arguments.push_back(parseArgument(arguments[i]));
    } catch (const UsageError& e) {
      throw UsageError("argument " + std::to_string(position) + ": " + e.what());
    }
  }
  return line;
}

std::string usageText() {
  std::string text = std::string(kUsageHead) + "\n";
  text += "Creates the object PROGID and calls its member METHOD by name through IDispatch.\n";
  for (const ArgumentKind& kind : argumentKinds()) {
    std::string syntax(kind.syntax);
    // Pads to 20 columns to line up the meanings; the test is needed because resize would cut a
    // longer syntax.
    if (syntax.size() < 20) syntax.resize(20, ' ');
    text += "  " + syntax + " " + std::string(kind.meaning) + "\n";
  }
  text += "Prints one line per out or retval value, in parameter order; with --hex strings as\n";
  text += "lower-case hex bytes. A failure prints HRESULT 0x..., its description and its source.\n";
  text += "Exit code: 0 done, 1 the object or the call failed, 2 a wrong command line or XY file.\n";
  return text;
}

std::string variantTypeName(VARTYPE vt) {
  std::string prefix;
  // The flag bits are named first and masked off below, so VT_BYREF | VT_ARRAY | VT_BOOL gives
  // BYREF ARRAY of BOOL.
  if (vt & VT_BYREF) prefix += "BYREF ";
  if (vt & VT_ARRAY) prefix += "ARRAY of ";
  switch (vt & VT_TYPEMASK) {
    case VT_EMPTY: return prefix + "EMPTY";
    case VT_NULL: return prefix + "NULL";
    case VT_I2: return prefix + "I2";
    case VT_I4: return prefix + "I4";
    case VT_R4: return prefix + "R4";
    case VT_R8: return prefix + "R8";
    case VT_BSTR: return prefix + "BSTR";
    case VT_DISPATCH: return prefix + "DISPATCH";
    case VT_ERROR: return prefix + "ERROR";
    case VT_BOOL: return prefix + "BOOL";
    case VT_VARIANT: return prefix + "VARIANT";
    case VT_UNKNOWN: return prefix + "UNKNOWN";
    default: return prefix + "type " + std::to_string(vt & VT_TYPEMASK);
  }
}

}  // namespace quorvex::autocall

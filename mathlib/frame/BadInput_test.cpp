// Bad input through the boundary, for every method that takes data
// objects, called by name through IDispatch on objects of the module: a
// null or foreign object in each position, degenerate data (empty, one
// point, NaN, infinities, unsorted) and extreme numbers. Each call must end
// in a defined result or a clear error, never a crash (the suite also runs
// under AddressSanitizer and UndefinedBehaviorSanitizer).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <set>

#include "mathlib/frame/FrameTestSupport.h"
#include "mathlib/frame/TypeLibrary.h"
#include "mathlib/operations/XYBinary.h"

namespace curvix {
namespace {

using test::Invocation;
using test::memberResult;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Usable by every method: 8 points (a power of two, enough to smooth),
// strictly increasing x, non-negative y with two peaks.
const XYPointList kGood = {{1, 0}, {2, 2}, {3, 8}, {4, 3}, {5, 0.5}, {6, 5}, {7, 9}, {8, 1}};

// Says what buildCall puts in a position. Input gets an XY object holding kGood, Output and
// OptionalOutput an empty one, Chromatogram a fake chromatogram, and Value the given variant as it
// stands. OptionalOutput differs from Output only in that null is accepted there.
struct ArgumentEntry {
  enum Kind { Input, Output, OptionalOutput, Chromatogram, Value } kind;
  com::Variant value;  // for Value
};

ArgumentEntry in() { return {ArgumentEntry::Input, {}}; }
ArgumentEntry out() { return {ArgumentEntry::Output, {}}; }
ArgumentEntry optionalOut() { return {ArgumentEntry::OptionalOutput, {}}; }
ArgumentEntry chromatogram() { return {ArgumentEntry::Chromatogram, {}}; }
ArgumentEntry r8(double v) { return {ArgumentEntry::Value, com::Variant::r8(v)}; }
ArgumentEntry i4(std::int32_t v) { return {ArgumentEntry::Value, com::Variant::i4(v)}; }
ArgumentEntry i2(std::int16_t v) { return {ArgumentEntry::Value, com::Variant::i2(v)}; }
ArgumentEntry boolean(bool v) { return {ArgumentEntry::Value, com::Variant::boolean(v)}; }
// Being a Value with an empty variant, it is passed over by the null object test and gets no
// extreme numbers either.
ArgumentEntry ignoredOut() { return {ArgumentEntry::Value, {}}; }  // an out pointer the caller does not look at
// The variant is filled by hand because the string carries the raw bytes of the points and not
// readable text.
ArgumentEntry block(const XYPointList& points) {
  ArgumentEntry a{ArgumentEntry::Value, {}};
  a.value.vt = com::VT_BSTR;
  a.value.bstrVal = com::bstrFromBytes(toBinary(points, false));
  return a;
}
ArgumentEntry text(const std::string& s) { return {ArgumentEntry::Value, com::Variant::text(s)}; }

// One row of the table: the object to create, the member to call on it by name, and its arguments
// in the order of the call. Tests refer to an argument by its index in args.
struct MethodEntry {
  std::string progId;
  std::string member;
  std::vector<ArgumentEntry> args;
};

// The tests run over this table, so a new method that takes a data object needs a row here. The
// plain values must make the call succeed together with kGood, as one test demands. The program
// ids are written out in full because the source of an error is compared with them exactly.
// matFile is handed to ConvertToMatLab.
std::vector<MethodEntry> allDataMethods(const std::string& matFile) {
  const std::string g = "Curvix.GeneralMathUtils.1", s = "Curvix.SimpleCurvix.1", f = "Curvix.FFTCurvix.1",
                    m = "Curvix.MatLabUtils.1", p = "Curvix.ProcessingCurvix.1", b = "Curvix.XYBinary.1";
  return {
      {g, "AdjustXValues", {in(), r8(2), r8(1), i4(1), i4(0)}},
      {g, "AdjustYValues", {in(), r8(2), r8(1), i4(2), i4(5)}},
      {g, "AddMissingZeros", {in(), r8(0), r8(10), r8(0.5)}},
      {g, "AddMissingZerosTOF", {in(), r8(1), r8(10), r8(1), r8(0), r8(0.1)}},
      {g, "MakeEquallySpaced", {in()}},
      {g, "Normalise", {in(), r8(100)}},
      {g, "ReplaceWithOnes", {in(), r8(1)}},
      {g, "PowerWeightIntensities", {in(), r8(2)}},
      {g, "Correlate", {in(), in(), out()}},
      {g, "ExtractRange", {in(), i4(1), i4(3), out()}},
      {g, "Pad", {in(), r8(0), i4(2)}},
      {g, "Multiply", {in(), in(), out()}},
      {g, "Divide", {in(), in(), r8(0), out()}},
      {g, "ThresholdData", {in(), r8(1)}},
      {g, "WilmCorrelation", {in(), r8(1.5), i2(2), out()}},
      {g, "SortXY", {in(), i4(1)}},
      {g, "NaturalLogY", {in(), r8(1)}},
      {s, "GetYStatistics", {in(), ignoredOut(), ignoredOut(), ignoredOut()}},
      {f, "ForwardFFT", {in(), out()}},
      {f, "ReverseFFT", {in(), i4(0), boolean(false), out()}},
      {f, "GetOnePartOfFFT", {in(), i4(2), out()}},
      {f, "ConjugateFFT", {in()}},
      {f, "MultiplyFFT", {in(), in(), out()}},
      {m, "ConvertToMatLab", {chromatogram(), r8(100), r8(102), r8(0.5), text(matFile)}},
      {p, "Centroid", {in(), r8(0.5), r8(0.1), i4(0), out()}},
      {p, "AssignChargeStates", {in(), r8(0.05)}},
      {p, "Centroid2", {in(), r8(0.5), r8(0.1), out()}},
      {p, "Centroid2WithStartsAndStops", {in(), r8(0.5), r8(0.1), out(), optionalOut()}},
      {p, "Centroid2PPM", {in(), r8(0.5), r8(100), out()}},
      {p, "Centroid2WithStartsAndStopsPPM", {in(), r8(0.5), r8(100), out(), optionalOut()}},
      {p, "SavitzkyGolaySmooth", {in(), i2(2)}},
      {p, "SetDataEventsStatus", {in(), i4(1)}},
      {b, "ConvertToBinary", {in(), i4(0)}},
      {b, "ConvertFromBinary", {block({{1.5, 2}, {3, 4}}), i4(0), out()}},
  };
}

// True for the positions that take an object, where null and foreign objects are tried.
bool isDataSlot(const ArgumentEntry& a) { return a.kind != ArgumentEntry::Value; }

// One call's arguments and the data objects behind them.
struct Call {
  // In the order of the method's parameters, one for each entry of its row.
  std::vector<com::Variant> args;
  std::vector<com::ComPtr<host::MemoryXYData>> dataObjects;  // the usable XY objects passed
  std::vector<com::ComPtr<test::FakeChromatogram>> chromatograms;
};

// replace(i, method) may give the argument for position i instead of the usual one.
Call buildCall(const MethodEntry& method, const std::function<std::optional<com::Variant>(std::size_t, const ArgumentEntry&)>&
                                           replace = nullptr) {
  // Objects are made anew for each call, so a method that changes its data in place cannot spoil
  // the input of the next one.
  Call call;
  for (std::size_t i = 0; i < method.args.size(); ++i) {
    const ArgumentEntry& a = method.args[i];
    if (replace)
      if (auto v = replace(i, a)) {
        // A replacement goes only into args. It is not added to dataObjects, so snapshots cover
        // just the objects that were built here.
        call.args.push_back(*v);
        continue;
      }
    switch (a.kind) {
      case ArgumentEntry::Input:
      case ArgumentEntry::Output:
      case ArgumentEntry::OptionalOutput: {
        // Inputs start with the usable points, outputs with none.
        auto data = test::makeXY(a.kind == ArgumentEntry::Input ? kGood : XYPointList{}, "Data");
        call.dataObjects.push_back(data);
        call.args.push_back(com::Variant::unknown(data->identity()));
        break;
      }
      case ArgumentEntry::Chromatogram: {
        auto chrom = test::makeChromatogram({0.5, 1.0});
        call.chromatograms.push_back(chrom);
        call.args.push_back(com::Variant::unknown(chrom->identity()));
        break;
      }
      case ArgumentEntry::Value: call.args.push_back(a.value); break;
    }
  }
  return call;
}

// The state of one data object that a refused call must leave alone. Two snapshots are equal when
// both points and title are.
struct Snapshot {
  XYPointList points;
  std::string title;
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

// Keeps the order of dataObjects, so lists taken before and after a call can be compared entry by
// entry.
std::vector<Snapshot> snapshotOf(const Call& call) {
  std::vector<Snapshot> out;
  for (const auto& d : call.dataObjects) out.push_back({test::pointsOf(d.get()), d->title()});
  return out;
}

class BadInputTest : public ::testing::Test {
 protected:
  // This state lives outside the fixture, so a value left by another test would otherwise carry
  // over into this one.
  void SetUp() override { test::spectrumLoadFailure().reset(); }
  // Each call gets a new object, so settings or errors kept by one call cannot affect another. The
  // thread's error is taken once the result has been read, which keeps it from being mistaken for
  // the error of a later call.
  Invocation run(const MethodEntry& method, Call& call) {
    auto object = test::createCurvix<com::IDispatch>(method.progId.c_str());
    Invocation result = test::invoke(object.get(), method.member, call.args);
    test::takeThreadError();
    return result;
  }
  // A defined result or a clear error of the library.
  void expectDefinedOutcome(const MethodEntry& method, const Invocation& result) {
    // Only success or an exception raised by the member will do. An E_POINTER would fail here,
    // since the callers pass valid objects and change only their contents or the plain numbers.
    const com::HRESULT hr = memberResult(result);
    EXPECT_TRUE(hr == com::S_OK || hr == com::DISP_E_EXCEPTION) << com::hresultHex(hr) << " " << result.description;
    if (hr != com::S_OK) {
      // A clear error has a description and names the object it came from.
      EXPECT_FALSE(result.description.empty());
      EXPECT_EQ(result.source, method.progId);
    }
  }

  // Must stay above m_methods: members are initialised in order of declaration, and the table
  // takes its file path from this folder.
  test::ScratchFolder m_folder;
  const std::vector<MethodEntry> m_methods = allDataMethods(m_folder.file("export.mat"));
};

TEST_F(BadInputTest, TheTableCoversEveryMethodWithADataObject) {
  std::set<std::string> listed;
  for (const MethodEntry& method : m_methods) listed.insert(method.member);
  for (const com::InterfaceInfo* info : curvixTypeLibrary().interfaces)
    for (const com::MemberInfo& member : info->members) {
      bool takesData = false;
      // A parameter passed as IUnknown is what counts as a data object here, outputs included.
      for (const com::ParamInfo& p : member.params) takesData |= p.vt == com::VT_UNKNOWN;
      if (takesData) {
        // Compared by member name alone; the interface name serves only the failure message.
        EXPECT_TRUE(listed.count(member.name)) << info->name << "." << member.name;
      }
    }
}

// The baseline for the other tests: since every row works as it stands, a failure there comes from
// the argument that was replaced.
TEST_F(BadInputTest, EveryMethodSucceedsWithUsableArguments) {
  for (const MethodEntry& method : m_methods) {
    SCOPED_TRACE(method.member);
    Call call = buildCall(method);
    Invocation result = run(method, call);
    EXPECT_EQ(result.hr, com::S_OK) << com::hresultHex(result.scode) << " " << result.description;
  }
}

TEST_F(BadInputTest, NullOrForeignObjectInAnyPositionIsAnInvalidPointer) {
  // A genuine object of the module, but not one that holds data, so a non-null pointer alone is
  // not enough to be accepted.
  auto foreign = test::createCurvix<ICurvixVersionObject>("Curvix.CurvixVersionObject");
  auto plainXY = test::makeXY(kGood);
  for (const MethodEntry& method : m_methods) {
    for (std::size_t position = 0; position < method.args.size(); ++position) {
      const ArgumentEntry& slot = method.args[position];
      if (!isDataSlot(slot)) continue;
      // The pointers are borrowed; foreign and plainXY live until the test ends and so outlast the
      // calls. Correlate, with three object positions, gets six calls here: null and foreign in
      // each position.
      std::vector<std::pair<const char*, com::IUnknown*>> refused = {{"null", nullptr}, {"foreign", foreign.get()}};
      // XY data suits the other positions but is just as foreign where a chromatogram is expected.
      if (slot.kind == ArgumentEntry::Chromatogram) refused.push_back({"XY data but no chromatogram", plainXY->identity()});
      for (const auto& [what, object] : refused) {
        SCOPED_TRACE(method.member + " argument " + std::to_string(position + 1) + " " + what);
        com::IUnknown* const bad = object;  // captured below: clang before 16 cannot capture a structured binding
        // Puts the bad object in the one position and leaves the rest usable, so the refusal can
        // only be due to that argument.
        Call call = buildCall(method, [&](std::size_t i, const ArgumentEntry&) -> std::optional<com::Variant> {
          if (i != position) return std::nullopt;
          return com::Variant::unknown(bad);
        });
        // Taken before the call, so that a method which writes to one argument before it has
        // checked the others is noticed.
        const std::vector<Snapshot> before = snapshotOf(call);
        Invocation result = run(method, call);
        // Null means that the caller does not want this output. For Centroid2WithStartsAndStops a
        // null fifth argument therefore succeeds, while a foreign object there is refused like any
        // other.
        if (slot.kind == ArgumentEntry::OptionalOutput && !bad) {
          EXPECT_EQ(result.hr, com::S_OK);
          continue;
        }
        EXPECT_EQ(memberResult(result), com::E_POINTER);
        EXPECT_EQ(result.description, "Invalid pointer");
        EXPECT_EQ(result.source, method.progId);
        // A refused argument changes no data object.
        EXPECT_EQ(snapshotOf(call), before);
      }
    }
  }
}

// COM code often treats a null string as an empty one; these methods must refuse it instead.
TEST_F(BadInputTest, NullStringsAreInvalidPointers) {
  auto binary = test::createCurvix<IXYBinary>("Curvix.XYBinary");
  std::vector<com::Variant> convert = {com::Variant::text(""), com::Variant::i4(1),
                                       com::Variant::unknown(test::makeXY({})->identity())};
  // Frees the string made above before the type is set by hand, so it is not lost.
  com::VariantClear(&convert[0]);
  convert[0].vt = com::VT_BSTR;  // a null string
  EXPECT_EQ(memberResult(test::invoke(binary.get(), "ConvertFromBinary", convert)), com::E_POINTER);
  const std::string good = toBinary(kGood, false);
  // Makes one of the two strings null in turn while the other holds a good block, so each is seen
  // to be checked by itself.
  for (int position = 0; position < 2; ++position) {
    SCOPED_TRACE(position);
    std::vector<com::Variant> args(4);
    for (int i = 0; i < 2; ++i) {
      args[i].vt = com::VT_BSTR;
      args[i].bstrVal = i == position ? nullptr : com::bstrFromBytes(good);
    }
    args[3] = com::Variant::r4(0.1f);
    EXPECT_EQ(memberResult(test::invoke(binary.get(), "AddBinary", args)), com::E_POINTER);
  }
  // These calls do not go through run, so the error they leave on the thread is taken here.
  test::takeThreadError();
}

TEST_F(BadInputTest, DegenerateDataGivesADefinedResultOrAClearError) {
  // From the NaN set on, each set has eight points like kGood, so a method that asks for a certain
  // number of points still gets to work on the values. In the huge set a plain sum already
  // overflows: 1e308 + 1e308 is above the largest double, about 1.8e308, and becomes infinity.
  const std::vector<std::pair<const char*, XYPointList>> datasets = {
      {"empty", {}},
      {"one point", {{5, 3}}},
      {"two points", {{5, 3}, {6, 1}}},
      {"NaN values", {{1, kNaN}, {2, 3}, {kNaN, 5}, {4, kNaN}, {5, 1}, {6, 2}, {7, kNaN}, {8, 0}}},
      {"infinite values", {{1, kInf}, {2, 3}, {3, -kInf}, {kInf, 5}, {5, 1}, {6, kInf}, {-kInf, 9}, {8, 0}}},
      {"huge values", {{1, 1e308}, {2, -1e308}, {3, 1e308}, {1e308, 1e308}, {5, 1}, {6, 2}, {7, 3}, {8, 1e-320}}},
      {"unsorted and repeated x", {{5, 1}, {1, 8}, {1, 9}, {3, 2}, {8, 0}, {2, 7}, {2, 7}, {0, 3}}},
      {"all zero", XYPointList(8, XYPoint{0, 0})},
  };
  // Scan times for the fake chromatogram, the only bad data tried for that kind of argument.
  const std::vector<std::pair<const char*, std::vector<double>>> runs = {
      {"no scans", {}}, {"NaN time", {kNaN}}, {"infinite times", {kInf, -kInf}}, {"negative time", {-1}}};
  for (const MethodEntry& method : m_methods) {
    for (std::size_t position = 0; position < method.args.size(); ++position) {
      const ArgumentEntry& slot = method.args[position];
      if (slot.kind == ArgumentEntry::Input) {
        for (const auto& [name, values] : datasets) {
          SCOPED_TRACE(method.member + " argument " + std::to_string(position + 1) + " " + name);
          const auto& points = values;  // captured below: clang before 16 cannot capture a structured binding
          // Holds the replacement objects until the call has returned, since call.dataObjects does
          // not contain them.
          std::vector<com::ComPtr<host::MemoryXYData>> keep;
          // At position 0 every input gets the bad points; at a later position only that one does.
          // For Multiply the first round spoils both inputs and the second round only the second,
          // with kGood in the first.
          Call call = buildCall(method, [&](std::size_t i, const ArgumentEntry& a) -> std::optional<com::Variant> {
            // This position alone, and once every input together.
            if (i != position && !(position == 0 && a.kind == ArgumentEntry::Input)) return std::nullopt;
            // Each input gets an object of its own, so two bad inputs are equal in content but
            // never the same object.
            keep.push_back(test::makeXY(points));
            return com::Variant::unknown(keep.back()->identity());
          });
          // Only the form of the outcome is checked, not the numbers a method returns for such
          // data.
          expectDefinedOutcome(method, run(method, call));
        }
      } else if (slot.kind == ArgumentEntry::Chromatogram) {
        for (const auto& [name, times] : runs) {
          SCOPED_TRACE(method.member + " " + name);
          // Made outside the callback, so it lives until the call is over.
          auto chrom = test::makeChromatogram(times);
          Call call = buildCall(method, [&](std::size_t i, const ArgumentEntry&) -> std::optional<com::Variant> {
            if (i != position) return std::nullopt;
            return com::Variant::unknown(chrom->identity());
          });
          expectDefinedOutcome(method, run(method, call));
        }
      }
    }
  }
}

TEST_F(BadInputTest, ExtremeNumbersGiveADefinedResultOrAClearError) {
  // Zero of either sign and the smallest positive double are there for divisors: 1 divided by
  // denorm_min is already infinity.
  const double doubles[] = {kNaN, kInf, -kInf, 0.0, -0.0, 1e308, -1e308, std::numeric_limits<double>::denorm_min()};
  // The ends of the range catch integer arithmetic that overflows: the minimum has no positive
  // counterpart in 32 bits, and adding 1 to the maximum does not fit. The 16-bit list below
  // follows the same pattern.
  const std::int32_t longs[] = {std::numeric_limits<std::int32_t>::min(), -1, 0,
                                std::numeric_limits<std::int32_t>::max()};
  const std::int16_t shorts[] = {std::numeric_limits<std::int16_t>::min(), -1, 0,
                                 std::numeric_limits<std::int16_t>::max()};
  for (const MethodEntry& method : m_methods) {
    for (std::size_t position = 0; position < method.args.size(); ++position) {
      const ArgumentEntry& slot = method.args[position];
      // Object positions keep their usable data, so only the plain number is extreme.
      if (slot.kind != ArgumentEntry::Value) continue;
      std::vector<com::Variant> values;
      // The type used in the table decides which numbers are tried. AdjustXValues has two doubles
      // and two longs, which makes 2 x 8 + 2 x 4 = 24 calls.
      switch (slot.value.vt) {
        case com::VT_R8:
          for (double v : doubles) values.push_back(com::Variant::r8(v));
          break;
        case com::VT_R4:
          for (double v : doubles) values.push_back(com::Variant::r4(static_cast<float>(v)));
          break;
        case com::VT_I4:
          for (std::int32_t v : longs) values.push_back(com::Variant::i4(v));
          break;
        case com::VT_I2:
          for (std::int16_t v : shorts) values.push_back(com::Variant::i2(v));
          break;
        // Strings, booleans and empty variants add no values, so the loop below does nothing for
        // them.
        default: break;
      }
      for (const com::Variant& value : values) {
        // Reads the field of the variant that matches its type, so the message shows the number
        // that was passed.
        SCOPED_TRACE(method.member + " argument " + std::to_string(position + 1) + " value " +
                     std::to_string(slot.value.vt == com::VT_R8   ? value.dblVal
                                    : slot.value.vt == com::VT_R4 ? value.fltVal
                                    : slot.value.vt == com::VT_I4 ? value.lVal
                                                                  : value.iVal));
        // One number is replaced at a time; combinations of several extreme numbers are not tried.
        Call call = buildCall(method, [&](std::size_t i, const ArgumentEntry&) -> std::optional<com::Variant> {
          if (i != position) return std::nullopt;
          return value;
        });
        expectDefinedOutcome(method, run(method, call));
      }
    }
  }
}

}  // namespace
}  // namespace curvix

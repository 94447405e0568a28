// The caller in-process, against classes this test offers itself: objects
// that take data objects, VARIANT and in/out parameters, and one that does
// not describe its members.
#include "tools/autocall/Autocall.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "lumeris/host/MemoryXYData.h"
#include "platform/automation/Object.h"
#include "tools/autocall/ProgramTestSupport.h"

namespace {

using namespace com;

// Two classes are offered to the caller under test: DataTool, whose interface describes its
// members, and LateBoundTool, which passes names and calls on to a DataTool of its own but gives
// no description. The fixture registers both before each test and revokes them afterwards, and its
// call helper runs a command line through runAutocall with string streams in place of the console.
// DataTool notes in globals how each call arrived, which the property test reads back. The last
// test needs no object and feeds values straight to formatValue.
struct IDataTool : IDispatch {
  using Base = IDispatch;
  static constexpr IID kIID = guidOf("{7D3E0A51-9C2B-4F6D-8E17-5A4B3C2D1E01}");
  // Multiplies every Y, numbers the points' user values 1..n, marks the title.
  virtual HRESULT Scale(IUnknown* data, double factor, std::int32_t* count) = 0;
  virtual HRESULT Title(IUnknown* data, BSTR* title) = 0;
  virtual HRESULT Echo(BSTR text, BSTR* copy) = 0;
  virtual HRESULT Twice(VARIANT* value) = 0;
  virtual HRESULT Fill(VARIANT* value) = 0;
  virtual HRESULT Swap(double* a, BSTR* b, std::int32_t* length) = 0;
  virtual HRESULT NewSpectrum(double x, double y, IDispatch** created) = 0;
  virtual HRESULT Retitle(IUnknown* data, BSTR suffix) = 0;
  virtual HRESULT put_Gain(double gain) = 0;

  // Each list gives one direction per parameter, in declaration order: Scale's data, factor and
  // count are In, In, RetVal. Change a signature and its list together, since autocall decides
  // from them what to convert and what to print. Echo's copy is a plain Out, so the command line
  // names it with out, while a RetVal may be left off.
  static const InterfaceInfo& describe() {
    static const InterfaceInfo info = InterfaceBuilder<IDataTool>("IDataTool", kIID, "IDataTool Interface")
                                          .method<&IDataTool::Scale>("Scale", {In, In, RetVal})
                                          .method<&IDataTool::Title>("Title", {In, RetVal})
                                          .method<&IDataTool::Echo>("Echo", {In, Out})
                                          .method<&IDataTool::Twice>("Twice", {InOut})
                                          .method<&IDataTool::Fill>("Fill", {Out})
                                          .method<&IDataTool::Swap>("Swap", {InOut, InOut, RetVal})
                                          .method<&IDataTool::NewSpectrum>("NewSpectrum", {In, In, RetVal})
                                          .method<&IDataTool::Retitle>("Retitle", {In, In})
                                          .propertyPut<&IDataTool::put_Gain>("Gain")
                                          .build();
    return info;
  }
};

// How the last call reached a DataTool: its Invoke flags and named arguments.
std::uint16_t g_lastFlags = 0;
// Overwritten by each Invoke on any DataTool, including the one inside a LateBoundTool, so a test
// must read it before making its next call.
std::vector<DISPID> g_lastNamedArgs;
// Changes only when put_Gain runs and is not reset between tests. The tests therefore use
// different values, 2.5 and then 4, to show that the second call arrived too.
double g_lastGain = 0;

class DataTool : public DispatchObject<DataTool, IDataTool, SupportsErrorInfo> {
 public:
  // Records first and dispatches second, so the flags are kept even when the call itself fails.
  HRESULT Invoke(DISPID member, REFIID iid, LCID lcid, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excepInfo, std::uint32_t* argErr) override {
    g_lastFlags = flags;
    // Copies the ids because the array belongs to the caller and need not outlive the call.
    // Without named arguments the range is empty and clears what the previous call left.
    g_lastNamedArgs.assign(params->rgdispidNamedArgs, params->rgdispidNamedArgs + params->cNamedArgs);
    return DispatchObject::Invoke(member, iid, lcid, flags, params, result, excepInfo, argErr);
  }
  HRESULT put_Gain(double gain) override {
    g_lastGain = gain;
    return S_OK;
  }
  HRESULT Scale(IUnknown* data, double factor, std::int32_t* count) override {
    ComPtr<host::HostXYData> xy;
    // A null object and one that is no XY data end alike in E_INVALIDARG. No error object is set,
    // which gives the table below its case of a bare code with the system's text.
    if (!data || FAILED(data->QueryInterface(host::HostXYData::kIID, xy.putVoid()))) return E_INVALIDARG;
    xy->GetNumberOfPoints(count);
    // Point indexes run from 1 to count inclusive. The count just read is both the loop's bound
    // and the member's return value.
    for (std::int32_t i = 1; i <= *count; ++i) {
      double y = 0;
      xy->GetY(i, &y);
      xy->SetY(i, y * factor);
      // Replaces whatever user value the point had: in the file test the second point's 9 becomes
      // 2.
      xy->SetUserValue(i, i);
    }
    return xy->AppendToTitle(Bstr(", scaled").get());
  }
  HRESULT Title(IUnknown* data, BSTR* title) override {
    ComPtr<host::HostXYData> xy;
    // Null is a valid input here, unlike in Scale, so the tests can see that the argument null
    // arrives as a null object and not as an error.
    if (!data) {
      *title = bstrFromUtf8("no data");
      return S_OK;
    }
    if (FAILED(data->QueryInterface(host::HostXYData::kIID, xy.putVoid()))) return E_NOINTERFACE;
    return xy->GetTitle(title);
  }
  // Copies by byte length, because a BSTR may hold zero bytes and an odd number of bytes. The
  // input b:00ff10 is three bytes starting with a zero; a copy made as text would not bring it
  // back whole.
  HRESULT Echo(BSTR text, BSTR* copy) override {
    *copy = SysAllocStringByteLen(reinterpret_cast<const char*>(text), SysStringByteLen(text));
    return S_OK;
  }
  HRESULT Twice(VARIANT* value) override {
    Variant number;
    // Converts into a separate variable, so a value that is no number leaves the caller's VARIANT
    // as it was.
    if (HRESULT hr = VariantChangeType(&number, value, VT_R8); FAILED(hr)) return hr;
    // Frees the old content before the type is overwritten. For s:1.25 that is a string, which
    // would leak once the tag says VT_R8; the new value is then 2.5.
    VariantClear(value);
    value->vt = VT_R8;
    value->dblVal = number.dblVal * 2;
    return S_OK;
  }
  HRESULT Fill(VARIANT* value) override {
    // Whatever the VARIANT held is released first; the new string belongs to the caller, who
    // clears it.
    VariantClear(value);
    value->vt = VT_BSTR;
    value->bstrVal = bstrFromUtf8("filled");
    return S_OK;
  }
  // Each in/out value is replaced by one derived from the other. With 12 and "abcd" the length is
  // 4, b becomes "12" and a becomes 4 / 2 = 2.
  HRESULT Swap(double* a, BSTR* b, std::int32_t* length) override {
    // Must come before b is freed, since both the length and the new a are computed from this
    // copy. The size counts UTF-8 bytes, which equals characters only for plain ASCII.
    const std::string text = utf8FromBstr(*b);
    *length = static_cast<std::int32_t>(text.size());
    // The callee owns the replacement of an in/out string: it frees the old one and leaves a new
    // one for the caller to free.
    SysFreeString(*b);
    *b = bstrFromUtf8(std::to_string(static_cast<int>(*a)));
    *a = static_cast<double>(text.size()) / 2;
    return S_OK;
  }
  HRESULT NewSpectrum(double x, double y, IDispatch** created) override {
    // As the math library does: a host spectrum made through activation.
    ComPtr<host::HostXYData> spectrum = createInstance<host::HostXYData>(host::kHostSpectrumProgId);
    // The smart pointer still owns the spectrum here. The detach that follows hands that reference
    // to the caller, who must release it.
    spectrum->AddPoint(x, y);
    *created = spectrum.detach();
    return S_OK;
  }
  HRESULT Retitle(IUnknown* data, BSTR suffix) override {
    ComPtr<host::HostXYData> xy;
    if (!data || FAILED(data->QueryInterface(host::HostXYData::kIID, xy.putVoid()))) return E_INVALIDARG;
    // The suffix is not checked, so a line break can get into the title. The test of a failing
    // write-back depends on that.
    return xy->AppendToTitle(suffix);
  }
};

// Answers only IUnknown and IDispatch, forwarding to a DataTool: a
// late-bound object that does not describe its members.
class LateBoundTool : public ComObject<LateBoundTool, IDispatch> {
 public:
  // A count of zero is how an IDispatch object says that it offers no type information.
  HRESULT GetTypeInfoCount(std::uint32_t* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(std::uint32_t, LCID, void**) override { return E_NOTIMPL; }
  // The ids come from the inner object, so they are valid only for an Invoke that goes to the same
  // object, as the one below does.
  HRESULT GetIDsOfNames(REFIID iid, const OLECHAR** names, std::uint32_t count, LCID lcid, DISPID* ids) override {
    return m_inner->GetIDsOfNames(iid, names, count, lcid, ids);
  }
  // Flags and arguments pass unchanged, so the globals show exactly what autocall sent to an
  // object without a description.
  HRESULT Invoke(DISPID member, REFIID iid, LCID lcid, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excepInfo, std::uint32_t* argErr) override {
    return m_inner->Invoke(member, iid, lcid, flags, params, result, excepInfo, argErr);
  }

 private:
  ComPtr<DataTool> m_inner = DataTool::create();
};

constexpr CLSID kDataToolClsid = guidOf("{7D3E0A51-9C2B-4F6D-8E17-5A4B3C2D1E02}");
constexpr CLSID kLateBoundClsid = guidOf("{7D3E0A51-9C2B-4F6D-8E17-5A4B3C2D1E03}");

struct Outcome {
  int code;
  std::string out;
  std::string err;
};

class AutocallInProcess : public quorvex::autocall::testing::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    // Static, so one factory per class serves every test, while the registration itself is renewed
    // each time because TearDown revokes it.
    static auto tool = ClassFactory<DataTool>::create();
    static auto lateBound = ClassFactory<LateBoundTool>::create();
    registerProcessClass(kDataToolClsid, "Test.DataTool", tool.get());
    registerProcessClass(kLateBoundClsid, "Test.LateBound", lateBound.get());
  }
  // Undoes SetUp in reverse order: the classes are revoked before the base cleans up.
  void TearDown() override {
    revokeProcessClass(kDataToolClsid);
    revokeProcessClass(kLateBoundClsid);
    ProgramTest::TearDown();
  }
  // Keeps the two streams apart, so a test can require that a hint does not slip into the results.
  static Outcome call(const std::vector<std::string>& arguments) {
    std::ostringstream out, err;
    const int code = quorvex::autocall::runAutocall(arguments, out, err);
    return {code, out.str(), err.str()};
  }
};

TEST_F(AutocallInProcess, PassesXYFilesAsObjectsAndWritesThemBack) {
  const auto path = m_folder / "data.xy";
  quorvex::autocall::testing::writeFile(path, "#title\tRun 7\r\n100\t2\r\n101.5\t0.25\t9\r\n");
  for (const char* progId : {"Test.DataTool", "Test.LateBound"}) {
    SCOPED_TRACE(progId);
    // The first run rewrites the file, so the second ProgID needs the original again. Otherwise it
    // would start from a Y of 6 and a title that already ends in ", scaled".
    quorvex::autocall::testing::writeFile(path, "#title\tRun 7\r\n100\t2\r\n101.5\t0.25\t9\r\n");
    const Outcome result = call({progId, "Scale", "xy:" + path.string(), "3"});
    ASSERT_EQ(result.code, 0) << result.out << result.err;
    EXPECT_EQ(result.out, "2\n");
    // With factor 3 the Y values 2 and 0.25 become 6 and 0.75, and the third column holds the new
    // user values 1 and 2. The file is written anew with plain line feeds, although the input had
    // CR LF.
    EXPECT_EQ(quorvex::autocall::testing::readFile(path), "#title\tRun 7, scaled\n100\t6\t1\n101.5\t0.75\t2\n");
  }
}

TEST_F(AutocallInProcess, AFailedCallLeavesTheFileAlone) {
  const auto path = m_folder / "data.xy";
  quorvex::autocall::testing::writeFile(path, "1\t2\n");
  // "lots" does not convert to the R8 factor, so the call fails after the file was read but before
  // Scale runs.
  const Outcome result = call({"Test.DataTool", "Scale", "xy:" + path.string(), "s:lots"});
  EXPECT_EQ(result.code, 1);
  EXPECT_EQ(result.out, "HRESULT 0x80020005\nType mismatch.\n\n");
  EXPECT_EQ(quorvex::autocall::testing::readFile(path), "1\t2\n");
}

TEST_F(AutocallInProcess, AResultThatCannotBeWrittenBackFailsTheRun) {
  // A title with a line break has no place in an XY file: the run fails
  // and the file keeps what it held.
  const auto path = m_folder / "data.xy";
  quorvex::autocall::testing::writeFile(path, "#title\tT\n1\t2\n");
  const Outcome result = call({"Test.DataTool", "Retitle", "xy:" + path.string(), "s:\nsecond line"});
  EXPECT_EQ(result.code, 1);
  // The call itself succeeded, so there are no HRESULT lines; only the exit code and the error
  // output tell of the failure.
  EXPECT_EQ(result.out, "");
  EXPECT_THAT(result.err, ::testing::HasSubstr("autocall: the title \"T\nsecond line\" holds a line break"));
  EXPECT_EQ(quorvex::autocall::testing::readFile(path), "#title\tT\n1\t2\n");
}

TEST_F(AutocallInProcess, CallsDescribedAndLateBoundObjects) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int code;
    std::string out;
  };
  // In/out values given on the command line are not printed, described or not: Swap with 12 and
  // s:abcd shows only its return value 4. The string s:3 is accepted for the in/out number, and
  // "xy" then gives 2. The last row reaches Scale's E_INVALIDARG, so the description is the
  // system's text and the source line stays empty.
  const Case cases[] = {
      {"null object", {"Test.DataTool", "Title", "null"}, 0, "no data\n"},
      {"late-bound null", {"Test.LateBound", "Title", "null"}, 0, "no data\n"},
      {"out string", {"Test.DataTool", "Echo", "s:héllo", "out"}, 0, "héllo\n"},
      {"out string as hex bytes", {"--hex", "Test.DataTool", "Echo", "b:00ff10", "out"}, 0, "00ff10\n"},
      {"late-bound out", {"Test.LateBound", "Echo", "s:abc", "out"}, 0, "abc\n"},
      {"in/out VARIANT given a value prints nothing", {"Test.DataTool", "Twice", "21"}, 0, ""},
      {"in/out VARIANT from a string", {"Test.DataTool", "Twice", "s:1.25"}, 0, ""},
      {"out VARIANT", {"Test.DataTool", "Fill", "out"}, 0, "filled\n"},
      {"in/outs given values print only the retval", {"Test.DataTool", "Swap", "12", "s:abcd"}, 0, "4\n"},
      {"a string for an in/out number", {"Test.DataTool", "Swap", "s:3", "s:xy"}, 0, "2\n"},
      {"an object made through the host's classes", {"Test.DataTool", "NewSpectrum", "1", "2"}, 0,
       "(object HostSpectrum)\n"},
      {"late-bound: in/out values go by value, only the retval is printed", {"Test.LateBound", "Swap", "12", "s:abcd"}, 0,
       "4\n"},
      {"late-bound out VARIANT", {"Test.LateBound", "Fill", "out"}, 0, "filled\n"},
      {"late-bound unknown member", {"Test.LateBound", "Nothing"}, 1, "HRESULT 0x80020006\nUnknown name.\n\n"},
      {"late-bound bad count", {"Test.LateBound", "Echo", "s:a"}, 1,
       "HRESULT 0x8002000E\nInvalid number of parameters.\n\n"},
      {"a member failing without an error object", {"Test.DataTool", "Scale", "null", "1"}, 1,
       "HRESULT 0x80070057\nThe parameter is incorrect.\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome result = call(c.arguments);
    // The error text is not compared here, only shown when the code differs.
    EXPECT_EQ(result.code, c.code) << result.err;
    EXPECT_EQ(result.out, c.out);
  }
}

TEST_F(AutocallInProcess, InvokesPropertyPutsAsPutsAndMethodsAsMethods) {
  Outcome result = call({"Test.DataTool", "Gain", "2.5"});
  ASSERT_EQ(result.code, 0) << result.out << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(g_lastFlags, DISPATCH_PROPERTYPUT);
  // IDispatch expects the new value of a property put to be named with this id, so the flag alone
  // would not be enough.
  EXPECT_EQ(g_lastNamedArgs, std::vector<DISPID>{DISPID_PROPERTYPUT});
  EXPECT_EQ(g_lastGain, 2.5);

  // A method call right after the put shows that neither its flag nor its named argument carries
  // over.
  result = call({"Test.DataTool", "Echo", "s:a", "out"});
  ASSERT_EQ(result.code, 0) << result.out << result.err;
  EXPECT_EQ(g_lastFlags, DISPATCH_METHOD);
  EXPECT_TRUE(g_lastNamedArgs.empty());

  // Without a description nothing says it is a property: called as a method.
  result = call({"Test.LateBound", "Gain", "4"});
  ASSERT_EQ(result.code, 0) << result.out << result.err;
  // The value goes unnamed and without the put flag, yet put_Gain still runs, as the 4 below
  // shows.
  EXPECT_EQ(g_lastFlags, DISPATCH_METHOD | DISPATCH_PROPERTYGET);
  EXPECT_EQ(g_lastGain, 4);
}

TEST(AutocallOutput, FormatsEachValueType) {
  using quorvex::autocall::formatValue;
  struct Case {
    const char* name;
    Variant value;
    bool hex;
    std::string text;
  };
  // Builds the string from raw bytes, which allows the three-byte row that no UTF-16 text could
  // produce.
  auto bytes = [](std::string_view b) {
    Variant v;
    v.vt = VT_BSTR;
    v.bstrVal = bstrFromBytes(b);
    return v;
  };
  // Sets only the type tag and relies on a fresh Variant having a zero payload, which reads as a
  // null pointer for VT_BSTR and VT_UNKNOWN.
  auto nullOf = [](VARTYPE vt) {
    Variant v;
    v.vt = vt;
    return v;
  };
  Variant flags;
  flags.vt = VT_ARRAY | VT_BOOL;
  // Elements 0 and 2 are set below. Element 1 keeps the zero the new array starts with, which is
  // VARIANT_FALSE, hence True False True.
  flags.parray = SafeArrayCreateVector(VT_BOOL, 0, 3);
  SafeArrayData<VARIANT_BOOL>(flags.parray)[0] = VARIANT_TRUE;
  SafeArrayData<VARIANT_BOOL>(flags.parray)[2] = VARIANT_TRUE;
  Variant error;
  error.vt = VT_ERROR;
  error.scode = DISP_E_PARAMNOTFOUND;
  auto spectrum = host::MemoryXYData::create();
  // The shortest form depends on the type's own precision: 0.1f must print as 0.1, whereas the
  // same value widened to a double would need 0.10000000149011612. The sum 0.1 + 0.2 does need all
  // its digits as a double. An empty value and a null string print nothing, but VT_NULL and a null
  // object print the word null.
  const Case cases[] = {
      {"I2", Variant::i2(-7), false, "-7"},
      {"I4", Variant::i4(2147483647), false, "2147483647"},
      {"R4 shortest", Variant::r4(0.1f), false, "0.1"},
      {"R8 shortest", Variant::r8(0.1 + 0.2), false, "0.30000000000000004"},
      {"R8 small", Variant::r8(1e-3), false, "0.001"},
      {"R8 whole", Variant::r8(1.37e2), false, "137"},
      {"BOOL true", Variant::boolean(true), false, "True"},
      {"BOOL false", Variant::boolean(false), false, "False"},
      {"text", Variant::text("μg/ml"), false, "μg/ml"},
      {"text as hex", Variant::text("A"), true, "4100"},
      {"bytes as hex", bytes(std::string("\x00\xab\x7f", 3)), true, "00ab7f"},
      {"null string", nullOf(VT_BSTR), false, ""},
      {"empty", Variant(), false, ""},
      {"Null", nullOf(VT_NULL), false, "null"},
      {"null object", nullOf(VT_UNKNOWN), false, "null"},
      {"object", Variant::unknown(spectrum->identity()), false, "(object HostSpectrum)"},
      {"array", flags, false, "True False True"},
      {"error", error, false, "error 0x80020004"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(formatValue(c.value, c.hex), c.text);
  }
}

}  // namespace

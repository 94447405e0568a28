/*
 * Holds the library's public contract as literal values: identifiers, class order, member
 * signatures, dispatch numbers and ProgIDs. Clients may have these compiled in or stored, so the
 * expected tables are written out by hand and not derived from the code under test. The type
 * library is checked from its header down to single parameters, then the class table it is built
 * from, and finally the path helper for the help directory.
 */
#include "mathlib/frame/TypeLibrary.h"

#include <gtest/gtest.h>

#include <map>

#include "mathlib/frame/ClassTable.h"
#include "mathlib/frame/CurvixInterfaces.h"
#include "mathlib/frame/CurvixServer.h"

namespace curvix {
namespace {

TEST(TypeLibrary, DescribesCurvixLib) {
  const TypeLibrary& lib = curvixTypeLibrary();
  EXPECT_EQ(lib.name, "CurvixLib");
  EXPECT_EQ(lib.helpString, "Curvix 1.0 Type Library");
  // Compared as text, so a failure prints both identifiers in readable form.
  EXPECT_EQ(lib.libid.toString(), "{4E591178-3595-459A-BC25-12C6A2D8671B}");
  EXPECT_EQ(lib.majorVersion, 1);
  EXPECT_EQ(lib.minorVersion, 0);
  EXPECT_EQ(lib.lcid, 0x0409u);
  // The size check stops the test before the index below could run past the end.
  ASSERT_EQ(lib.enums.size(), 1u);
  EXPECT_EQ(lib.enums[0].name, "PartOfFFTType");
  using Values = std::vector<std::pair<std::string, std::int32_t>>;
  // The numbers are spelled out because callers pass them as plain integers; renumbering the
  // constants would change what existing calls ask for.
  EXPECT_EQ(lib.enums[0].values, (Values{{"kFFTRealPart", 0}, {"kFFTImaginaryPart", 1}, {"kFFTMagnitude", 2}}));
}

// Position matters: classes and interfaces are parallel lists, and entry i of each must describe
// the same class.
TEST(TypeLibrary, DeclaresTheSevenClassesAndInterfacesInTableOrder) {
  struct Expected {
    const char* className;
    const char* clsid;
    const char* interfaceName;
    const char* iid;
  };
  // Each row ties a class to its default interface. The order is that of the class table, so a new
  // class inserted in the middle shifts every later row.
  const Expected expected[] = {
      {"GeneralCurvix", "{011AB7CD-51FB-4BF1-A81F-9CF9E74BA9AC}", "IGeneralCurvix",
       "{7E6BBAEF-E9B7-4C13-8FFC-064D41FA0267}"},
      {"SimpleCurvix", "{DF2A77CB-A99B-4EE4-80FF-93E2605422BA}", "ISimpleCurvix",
       "{69AC7756-6E7D-4355-AB48-D86805520A0C}"},
      {"FFTCurvix", "{44202006-F1CB-45C6-A63A-ABF1181DA9E1}", "IFFTCurvix", "{7A734883-DE41-4856-ADF4-6B57F2AEC6C8}"},
      {"MatLabUtils", "{07A8679C-D371-4448-A081-B2F50F87833A}", "IMatLabUtils",
       "{6F4EA8A2-BED1-46D9-B929-E855BCA3697B}"},
      {"ProcessingCurvix", "{46A0259C-5194-47BB-8AF3-32770AD33F92}", "IProcessingCurvix",
       "{350E254C-6514-43AE-90CA-C58C7404FAA6}"},
      {"CurvixVersionObject", "{326E1D77-014F-424A-A093-0F660EF5CF12}", "ICurvixVersionObject",
       "{80C2960F-04D7-4164-AEA5-46A0E54C15E7}"},
      {"XYBinary", "{DDCB37C8-BF73-4EC5-9AD2-EDC2087B30C0}", "IXYBinary", "{1C3CD229-CA1D-4C2F-9CAA-C788A932C26B}"},
  };
  const TypeLibrary& lib = curvixTypeLibrary();
  // Both sizes are asserted before the loop, which indexes the two lists and the expected table
  // with the same i.
  ASSERT_EQ(lib.classes.size(), 7u);
  ASSERT_EQ(lib.interfaces.size(), 7u);
  for (std::size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(expected[i].className);
    EXPECT_EQ(lib.classes[i].name, expected[i].className);
    EXPECT_EQ(lib.classes[i].clsid.toString(), expected[i].clsid);
    EXPECT_EQ(lib.classes[i].help, std::string(expected[i].className) + " Class");
    // Compares addresses, not contents: the class entry and the interface list must share one
    // description.
    EXPECT_EQ(lib.classes[i].defaultInterface, lib.interfaces[i]);
    EXPECT_EQ(lib.interfaces[i]->name, expected[i].interfaceName);
    EXPECT_EQ(lib.interfaces[i]->iid.toString(), expected[i].iid);
    EXPECT_EQ(lib.interfaces[i]->help, std::string(expected[i].interfaceName) + " Interface");
  }
  // The registration record is built separately from the library, so its fields and interface
  // order are checked again here.
  const com::TypeLibRegistration r = lib.registration();
  EXPECT_EQ(r.libid, lib.libid);
  EXPECT_EQ(r.lcid, 0x0409u);
  EXPECT_EQ(r.helpString, "Curvix 1.0 Type Library");
  ASSERT_EQ(r.interfaces.size(), 7u);
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(r.interfaces[i].first, expected[i].interfaceName);
    EXPECT_EQ(r.interfaces[i].second.toString(), expected[i].iid);
  }
}

// "IUnknown, double, long*out" and so on, from a member's table entry.
std::string signatureOf(const com::MemberInfo& m) {
  // A type missing from this map is printed as "?", which matches no expected signature, so a new
  // parameter type fails until it is added.
  static const std::map<com::VARTYPE, std::string> names = {
      {com::VT_R8, "double"}, {com::VT_R4, "float"},  {com::VT_I4, "long"},         {com::VT_I2, "short"},
      {com::VT_BSTR, "BSTR"}, {com::VT_BOOL, "bool"}, {com::VT_UNKNOWN, "IUnknown"},
  };
  std::string out;
  for (const com::ParamInfo& p : m.params) {
    if (!out.empty()) out += ", ";
    auto it = names.find(p.vt);
    out += it == names.end() ? "?" : it->second;
    // The star comes before the direction, so a double passed by pointer as the return value reads
    // "double*retval".
    if (p.byPointer) out += "*";
    switch (p.dir) {
      // Plain inputs get no suffix, which keeps the common case short: "IUnknown, double".
      case com::In: break;
      case com::Out: out += "out"; break;
      case com::InOut: out += "inout"; break;
      case com::RetVal: out += "retval"; break;
    }
  }
  return out;
}

// Checks name, dispatch number, signature, kind and help text of each member against the table.
TEST(TypeLibrary, MembersFollowTheBoundaryTable) {
  // The default lets method rows leave out the last field; only property rows set it to true.
  struct Member {
    const char* name;
    const char* signature;
    bool property = false;
  };
  // The map is looked up by interface name, so the order of its entries is free. The order of
  // members within an entry is not, because it determines the expected dispatch numbers.
  const std::map<std::string, std::vector<Member>> expected = {
      {"ICurvixVersionObject", {{"GetLibraryVersion", "double*retval"}}},
      {"IGeneralCurvix",
       {{"AdjustXValues", "IUnknown, double, double, long, long"},
        {"AdjustYValues", "IUnknown, double, double, long, long"},
        {"AddMissingZeros", "IUnknown, double, double, double"},
        {"AddMissingZerosTOF", "IUnknown, double, double, double, double, double"},
        {"MakeEquallySpaced", "IUnknown"},
        {"Normalise", "IUnknown, double"},
        {"ReplaceWithOnes", "IUnknown, double"},
        {"PowerWeightIntensities", "IUnknown, double"},
        {"Correlate", "IUnknown, IUnknown, IUnknown"},
        {"ExtractRange", "IUnknown, long, long, IUnknown"},
        {"Pad", "IUnknown, double, long"},
        {"Multiply", "IUnknown, IUnknown, IUnknown"},
        {"Divide", "IUnknown, IUnknown, double, IUnknown"},
        {"ThresholdData", "IUnknown, double"},
        {"WilmCorrelation", "IUnknown, double, short, IUnknown"},
        {"SortXY", "IUnknown, long"},
        {"NaturalLogY", "IUnknown, double"}}},
      {"ISimpleCurvix", {{"GetYStatistics", "IUnknown, double*out, double*out, double*out"}}},
      {"IFFTCurvix",
       {{"ForwardFFT", "IUnknown, IUnknown"},
        {"ReverseFFT", "IUnknown, long, bool, IUnknown"},
        {"GetOnePartOfFFT", "IUnknown, long, IUnknown"},
        {"ConjugateFFT", "IUnknown"},
        {"MultiplyFFT", "IUnknown, IUnknown, IUnknown"}}},
      {"IMatLabUtils",
       {{"ConvertToMatLab", "IUnknown, double, double, double, BSTR"},
        {"MassListMatrixName", "BSTR", true},
        {"ScanTimeMatrixName", "BSTR", true},
        {"FileNameMatrixName", "BSTR", true},
        {"IntensityMatrixName", "BSTR", true},
        {"SaveFileNameMatrix", "long", true},
        {"UseScanTimeNotScanNumber", "long", true}}},
      {"IProcessingCurvix",
       {{"Centroid", "IUnknown, double, double, long, IUnknown"},
        {"AssignChargeStates", "IUnknown, double"},
        {"Centroid2", "IUnknown, double, double, IUnknown"},
        {"Centroid2WithStartsAndStops", "IUnknown, double, double, IUnknown, IUnknown"},
        {"Centroid2PPM", "IUnknown, double, double, IUnknown"},
        {"Centroid2WithStartsAndStopsPPM", "IUnknown, double, double, IUnknown, IUnknown"},
        {"SavitzkyGolaySmooth", "IUnknown, short"},
        {"SetDataEventsStatus", "IUnknown, long"}}},
      {"IXYBinary",
       {{"ConvertToBinary", "IUnknown, long, BSTR*retval"},
        {"ConvertFromBinary", "BSTR, long, IUnknown"},
        {"Swap4Bytes", "BSTR"},
        {"AddBinary", "BSTR, BSTR, BSTR*inout, float"}}},
  };
  for (const com::InterfaceInfo* info : curvixTypeLibrary().interfaces) {
    SCOPED_TRACE(info->name);
    auto it = expected.find(info->name);
    // Stops before the iterator is used when an interface has no entry in the table.
    ASSERT_NE(it, expected.end());
    // Equal lengths make the indexing below valid and also catch a member added at the end, which
    // the loop alone could not match to a row.
    ASSERT_EQ(info->members.size(), it->second.size());
    for (std::size_t i = 0; i < info->members.size(); ++i) {
      const com::MemberInfo& m = info->members[i];
      const Member& want = it->second[i];
      SCOPED_TRACE(want.name);
      EXPECT_EQ(m.name, want.name);
      // Dispatch numbers count from 1 in table order: Centroid is 1, AssignChargeStates 2 and
      // Centroid2 3. Inserting a member before others would renumber them and break clients that
      // stored the old numbers.
      EXPECT_EQ(m.dispid, static_cast<com::DISPID>(i + 1));
      EXPECT_EQ(signatureOf(m), want.signature);
      // Properties appear as writable members only; no row expects a getter.
      EXPECT_EQ(m.kind, want.property ? com::MemberKind::PropertyPut : com::MemberKind::Method);
      EXPECT_EQ(m.help, std::string(want.property ? "property " : "method ") + want.name);
    }
  }
}

// The ProgID comes from a registry name that can differ from the class name. GeneralCurvix is the
// one such case, registered as GeneralMathUtils.
TEST(ClassTable, BuildsProgIdsFromTheRegistryName) {
  struct Expected {
    const char* className;
    const char* progId;
    const char* independent;
    const char* description;
    int script;
    bool supportErrorInfo;
  };
  // Script numbers are stored, not computed from the position: XYBinary is seventh but has 108.
  // The last column is false for SimpleCurvix and CurvixVersionObject, which do not answer
  // ISupportErrorInfo.
  const Expected expected[] = {
      {"GeneralCurvix", "Curvix.GeneralMathUtils.1", "Curvix.GeneralMathUtils", "GeneralMathUtils Class", 101, true},
      {"SimpleCurvix", "Curvix.SimpleCurvix.1", "Curvix.SimpleCurvix", "SimpleCurvix Class", 102, false},
      {"FFTCurvix", "Curvix.FFTCurvix.1", "Curvix.FFTCurvix", "FFTCurvix Class", 103, true},
      {"MatLabUtils", "Curvix.MatLabUtils.1", "Curvix.MatLabUtils", "MatLabUtils Class", 104, true},
      {"ProcessingCurvix", "Curvix.ProcessingCurvix.1", "Curvix.ProcessingCurvix", "ProcessingCurvix Class", 105, true},
      {"CurvixVersionObject", "Curvix.CurvixVersionObject.1", "Curvix.CurvixVersionObject",
       "CurvixVersionObject Class", 106, false},
      {"XYBinary", "Curvix.XYBinary.1", "Curvix.XYBinary", "XYBinary Class", 108, true},
  };
  auto classes = curvixClasses();
  ASSERT_EQ(classes.size(), 7u);
  for (std::size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(expected[i].className);
    const CurvixClass& c = classes[i];
    // Both sides are C strings, so EXPECT_EQ would compare the pointers instead of the text.
    EXPECT_STREQ(c.className, expected[i].className);
    EXPECT_EQ(c.progId(), expected[i].progId);
    EXPECT_EQ(c.versionIndependentProgId(), expected[i].independent);
    EXPECT_EQ(c.description(), expected[i].description);
    EXPECT_EQ(c.registryScript, expected[i].script);
    EXPECT_EQ(c.answersSupportErrorInfo, expected[i].supportErrorInfo);
    // Guards the exception above: the class name must not slip into any ProgID.
    EXPECT_EQ(c.progId().find("GeneralCurvix"), std::string::npos);
    // The interface identifier is held in the class table and in the interface description, and
    // the two must agree.
    EXPECT_EQ(c.iid, c.describe().iid);
    // The lookup must return the table's own element. Comparing addresses works only because
    // curvixClasses() gives access to that table and not to a copy of it.
    EXPECT_EQ(findCurvixClass(c.clsid), &c);
    const com::ClassRegistration r = c.registration();
    EXPECT_EQ(r.clsid, c.clsid);
    // Tells COM to create the object in a single-threaded apartment, where calls to it are
    // serialised.
    EXPECT_EQ(r.threadingModel, "Apartment");
    // Reading an empty optional is undefined, so the test stops here if no type library is set.
    ASSERT_TRUE(r.typeLib.has_value());
    EXPECT_EQ(*r.typeLib, curvixTypeLibrary().libid);
  }
  // An identifier that belongs to no class gives null, not an error.
  EXPECT_EQ(findCurvixClass(com::IUnknown::kIID), nullptr);
}

// The result keeps the separator, so a file name can be appended directly.
TEST(CurvixServer, HelpDirectoryIsThePathUpToItsLastSeparator) {
  EXPECT_EQ(helpDirectoryOf("/opt/lumeris/Curvix.so"), "/opt/lumeris/");
  // Backslashes count as separators alongside forward slashes.
  EXPECT_EQ(helpDirectoryOf("C:\\Lumeris\\Curvix.DLL"), "C:\\Lumeris\\");
  // A drive colon also ends the directory part, which gives "C:" for a path relative to the drive.
  EXPECT_EQ(helpDirectoryOf("C:Curvix.DLL"), "C:");
  // Without any separator the directory is empty, not the file name.
  EXPECT_EQ(helpDirectoryOf("Curvix.so"), "");
}

}  // namespace
}  // namespace curvix

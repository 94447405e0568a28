// The server as clients meet it: Curvix.so loaded from disk, registered in
// the (private) registry and entered through its exports and the runtime.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include "mathlib/frame/ClassTable.h"
#include "mathlib/frame/CurvixServer.h"
#include "mathlib/frame/FrameTestSupport.h"
#include "platform/registry/Registry.h"
#include "platform/system/System.h"

namespace curvix {
namespace {

namespace reg = quorvex::registry;
using test::curvixModule;
using test::takeThreadError;
using ::testing::ElementsAre;

constexpr auto kRoot = reg::Hive::ClassesRoot;
// Spelled out here and not taken from kCurvixLibId, so a changed library id makes the registry
// comparisons below fail until this text is changed too.
constexpr const char* kLibId = "{4E591178-3595-459A-BC25-12C6A2D8671B}";

// What the tests expect of one class, kept apart from the table in ClassTable.cpp, so a wrong name
// or flag there shows up as a failure. The CLSID and IID are the shared header constants, so a
// change to one of those moves both sides together.
struct ClassCase {
  const char* className;
  com::CLSID clsid;
  com::IID iid;
  const char* registryName;
  bool answersSupportErrorInfo;
};

// GeneralCurvix is the one row whose registryName differs from its className, which makes it the
// row that tells the two apart in the ProgID checks.
const ClassCase kClassCases[] = {
    {"GeneralCurvix", kGeneralCurvixClsid, IGeneralCurvix::kIID, "GeneralMathUtils", true},
    {"SimpleCurvix", kSimpleCurvixClsid, ISimpleCurvix::kIID, "SimpleCurvix", false},
    {"FFTCurvix", kFFTCurvixClsid, IFFTCurvix::kIID, "FFTCurvix", true},
    {"MatLabUtils", kMatLabUtilsClsid, IMatLabUtils::kIID, "MatLabUtils", true},
    {"ProcessingCurvix", kProcessingCurvixClsid, IProcessingCurvix::kIID, "ProcessingCurvix", true},
    {"CurvixVersionObject", kCurvixVersionObjectClsid, ICurvixVersionObject::kIID, "CurvixVersionObject", false},
    {"XYBinary", kXYBinaryClsid, IXYBinary::kIID, "XYBinary", true},
};

// A missing key or value reads as "<absent>", so a comparison fails with readable text, and a
// missing value cannot pass for an empty one.
std::string text(const std::string& key, const std::string& value = "") {
  return reg::queryString(kRoot, key, value).value_or("<absent>");
}

// The module is registered again after each test that takes it apart.
class CurvixModuleTest : public ::testing::Test {
 protected:
  // Runs even after a test has stopped at a failed ASSERT, so a test that unregistered the module
  // cannot leave the next one without keys. Many tests leave the keys in place, so registering
  // over existing ones has to succeed as well.
  void TearDown() override { ASSERT_EQ(curvixModule().registerServer(), com::S_OK); }
};

TEST_F(CurvixModuleTest, ExportsOnlyTheFourEntryPoints) {
  void* h = curvixModule().handle;
  for (const char* name : {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer"})
    EXPECT_NE(dlsym(h, name), nullptr) << name;
  // The frame's own functions stay inside the module.
  EXPECT_EQ(dlsym(h, "_ZN6curvix13moduleCounterEv"), nullptr);
  // The mangled name of curvix::getClassObject(const com::GUID&, const com::GUID&, void**). It has
  // to follow any change of that signature, or the lookup no longer asks for the real function.
  EXPECT_EQ(dlsym(h, "_ZN6curvix14getClassObjectERKN3com4GUIDES3_PPv"), nullptr);
  EXPECT_EQ(std::filesystem::path(curvixModule().path).filename(), "Curvix.so");
}

TEST_F(CurvixModuleTest, RegistersEveryKeyOfEachClass) {
  for (const ClassCase& c : kClassCases) {
    SCOPED_TRACE(c.className);
    const std::string clsid = c.clsid.toString();
    // For the first row this gives "Curvix.GeneralMathUtils", then "Curvix.GeneralMathUtils.1" as
    // the versioned name and "GeneralMathUtils Class" as the description.
    const std::string independent = std::string("Curvix.") + c.registryName;
    const std::string versioned = independent + ".1";
    const std::string description = std::string(c.registryName) + " Class";
    EXPECT_EQ(text(versioned), description);
    EXPECT_EQ(text(versioned + "\\CLSID"), clsid);
    EXPECT_EQ(text(independent), description);
    EXPECT_EQ(text(independent + "\\CLSID"), clsid);
    // CurVer leads from the name without a version to the versioned ProgID.
    EXPECT_EQ(text(independent + "\\CurVer"), versioned);
    const std::string key = "CLSID\\" + clsid;
    EXPECT_EQ(text(key), description);
    EXPECT_EQ(text(key + "\\ProgID"), versioned);
    EXPECT_EQ(text(key + "\\VersionIndependentProgID"), independent);
    EXPECT_TRUE(reg::keyExists(kRoot, key + "\\Programmable"));
    const std::string server = text(key + "\\InprocServer32");
    EXPECT_TRUE(std::filesystem::path(server).is_absolute()) << server;
    // equivalent() asks whether both paths lead to the same file, so a different spelling or a
    // symbolic link does not matter; the check before it covers the form of the path.
    EXPECT_TRUE(std::filesystem::equivalent(server, curvixModule().path)) << server;
    EXPECT_EQ(text(key + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(text(key + "\\TypeLib"), kLibId);
    EXPECT_THAT(reg::subkeyNames(kRoot, key),
                ElementsAre("InprocServer32", "ProgID", "Programmable", "TypeLib", "VersionIndependentProgID"));
  }
}

TEST_F(CurvixModuleTest, NoProgIdIsBuiltFromTheClassNameGeneralCurvix) {
  EXPECT_FALSE(reg::keyExists(kRoot, "Curvix.GeneralCurvix"));
  EXPECT_FALSE(reg::keyExists(kRoot, "Curvix.GeneralCurvix.1"));
  com::CLSID clsid;
  // The lookup goes through the registry, so a name that was never written there gives the invalid
  // class string result.
  EXPECT_EQ(com::CLSIDFromProgID("Curvix.GeneralCurvix.1", &clsid), com::CO_E_CLASSSTRING);
  auto general = test::createCurvix<IGeneralCurvix>("Curvix.GeneralMathUtils.1");
  ASSERT_TRUE(general);
  com::ComPtr<com::ITypeDescription> type = general.as<com::ITypeDescription>();
  ASSERT_TRUE(type);
  // The name comes from the interface's own description, which shows that the object made under
  // GeneralMathUtils really is the one with IGeneralCurvix.
  EXPECT_EQ(type->GetInterfaceInfo()->name, "IGeneralCurvix");
}

TEST_F(CurvixModuleTest, RegistersTheTypeLibraryWithTheModulesFolderAsHelpDirectory) {
  const std::string key = std::string("TypeLib\\") + kLibId + "\\1.0";
  EXPECT_EQ(text(key), "Curvix 1.0 Type Library");
  const std::string folder = text(key + "\\HELPDIR");
  // The folder is stored with its closing slash: a module at /opt/lumeris/Curvix.so gives
  // /opt/lumeris/.
  EXPECT_EQ(folder.back(), '/');
  EXPECT_TRUE(std::filesystem::equivalent(folder, std::filesystem::path(curvixModule().path).parent_path()));
  EXPECT_TRUE(std::filesystem::equivalent(text(key + "\\409\\linux64"), curvixModule().path));
  // ClassCase has no interface name, so this loop takes IID and name from the class table itself.
  // It shows that registry and table agree, not that the table is right.
  for (const CurvixClass& c : curvixClasses()) {
    SCOPED_TRACE(c.interfaceName);
    EXPECT_EQ(text("Interface\\" + c.iid.toString()), c.interfaceName);
    EXPECT_EQ(text("Interface\\" + c.iid.toString() + "\\TypeLib"), kLibId);
  }
}

TEST_F(CurvixModuleTest, UnregisteringRemovesTheKeysButKeepsTheClsidKey) {
  EXPECT_EQ(curvixModule().unregisterServer(), com::S_OK);
  for (const ClassCase& c : kClassCases) {
    SCOPED_TRACE(c.className);
    const std::string independent = std::string("Curvix.") + c.registryName;
    EXPECT_FALSE(reg::keyExists(kRoot, independent));
    EXPECT_FALSE(reg::keyExists(kRoot, independent + ".1"));
    EXPECT_FALSE(reg::keyExists(kRoot, "CLSID\\" + c.clsid.toString()));
    EXPECT_FALSE(reg::keyExists(kRoot, "Interface\\" + c.iid.toString()));
  }
  // The CLSID key is the common parent of the class keys, so only the subkeys of this library's
  // classes may go.
  EXPECT_TRUE(reg::keyExists(kRoot, "CLSID"));
  EXPECT_FALSE(reg::keyExists(kRoot, std::string("TypeLib\\") + kLibId));
  com::ComPtr<IProcessingCurvix> none;
  // The module is still loaded in this process, yet creation fails: the runtime finds the server
  // through the registry keys, and those are gone.
  EXPECT_EQ(com::CoCreateInstance(kProcessingCurvixClsid, nullptr, com::CLSCTX_INPROC_SERVER,
                                  IProcessingCurvix::kIID, none.putVoid()),
            com::REGDB_E_CLASSNOTREG);
  // Nothing left to remove still succeeds.
  EXPECT_EQ(curvixModule().unregisterServer(), com::S_OK);
}

TEST_F(CurvixModuleTest, CreatesEveryClassByEitherProgId) {
  for (const ClassCase& c : kClassCases) {
    SCOPED_TRACE(c.className);
    for (const std::string& progId : {std::string("Curvix.") + c.registryName, std::string("Curvix.") + c.registryName + ".1"}) {
      auto object = test::createCurvix<com::IDispatch>(progId.c_str());
      ASSERT_TRUE(object);
      com::ComPtr<com::IUnknown> primary;
      // The pointer received is the class's own interface, held as IUnknown. That works because
      // each of these interfaces derives from IUnknown through IDispatch, so the smart pointer can
      // release it.
      EXPECT_EQ(object->QueryInterface(c.iid, primary.putVoid()), com::S_OK);
      com::ComPtr<com::IUnknown> unknown;
      EXPECT_EQ(object->QueryInterface(com::IUnknown::kIID, unknown.putVoid()), com::S_OK);
    }
  }
}

TEST_F(CurvixModuleTest, AnswersISupportErrorInfoOnExactlyFiveClasses) {
  constexpr com::IID kAnyInterface = com::guidOf("{12345678-9ABC-DEF0-1234-56789ABCDEF0}");
  for (const ClassCase& c : kClassCases) {
    SCOPED_TRACE(c.className);
    com::ComPtr<com::IUnknown> object;
    ASSERT_EQ(com::CoCreateInstance(c.clsid, nullptr, com::CLSCTX_INPROC_SERVER, com::IUnknown::kIID,
                                    object.putVoid()),
              com::S_OK);
    com::ComPtr<com::ISupportErrorInfo> support;
    const com::HRESULT hr = object->QueryInterface(com::ISupportErrorInfo::kIID, support.putVoid());
    // SimpleCurvix and CurvixVersionObject take this branch: the query is refused and the pointer
    // stays null. The other five go on to the checks below.
    if (!c.answersSupportErrorInfo) {
      EXPECT_EQ(hr, com::E_NOINTERFACE);
      EXPECT_FALSE(support);
      continue;
    }
    ASSERT_EQ(hr, com::S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(c.iid), com::S_OK);
    // The answer does not depend on the interface asked about: an IID that no class in the list
    // has gets S_OK as well.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(kAnyInterface), com::S_OK);
  }
}

TEST_F(CurvixModuleTest, GetClassObjectFollowsTheExportContract) {
  const auto getClassObject = curvixModule().getClassObject;
  EXPECT_EQ(getClassObject(kXYBinaryClsid, com::IClassFactory::kIID, nullptr), com::E_POINTER);
  int dummy = 0;
  // The pointer starts out non-null, so finding it null after a failed call proves that the call
  // cleared it. It is set again before the next failing call for the same reason.
  void* out = &dummy;
  // The IID of IUnknown serves as a CLSID that no class of the library has.
  EXPECT_EQ(getClassObject(com::IUnknown::kIID, com::IClassFactory::kIID, &out), com::CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);
  out = &dummy;
  // Here the class is known but the interface is not one its class object offers, which gives a
  // different result from an unknown class.
  EXPECT_EQ(getClassObject(kXYBinaryClsid, ICurvixVersionObject::kIID, &out), com::E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  for (const ClassCase& c : kClassCases) {
    SCOPED_TRACE(c.className);
    com::ComPtr<com::IClassFactory> first, second;
    ASSERT_EQ(getClassObject(c.clsid, com::IClassFactory::kIID, first.putVoid()), com::S_OK);
    ASSERT_EQ(getClassObject(c.clsid, com::IUnknown::kIID, second.putVoid()), com::S_OK);
    // One class object per class, made once.
    EXPECT_EQ(static_cast<com::IUnknown*>(first.get()), static_cast<com::IUnknown*>(second.get()));
    com::ComPtr<com::IUnknown> object;
    EXPECT_EQ(first->CreateInstance(nullptr, c.iid, nullptr), com::E_POINTER);
    ASSERT_EQ(first->CreateInstance(nullptr, c.iid, object.putVoid()), com::S_OK);
    EXPECT_EQ(curvixModule().canUnloadNow(), com::S_FALSE);
    // The good object has to go first; otherwise it would keep the module busy and hide whether
    // the refused creation below left an object behind.
    object.reset();
    // A refused interface deletes the new object again.
    out = &dummy;
    EXPECT_EQ(first->CreateInstance(nullptr, com::IClassFactory::kIID, &out), com::E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // first and second still refer to the class object at this point. References to a class object
    // do not keep the module loaded; only the objects made and the locks count.
    EXPECT_EQ(curvixModule().canUnloadNow(), com::S_OK);
  }
}

TEST_F(CurvixModuleTest, CanUnloadOnlyWhenNoObjectOrLockRemains) {
  EXPECT_EQ(curvixModule().canUnloadNow(), com::S_OK);
  {
    auto version = test::createCurvix<ICurvixVersionObject>("Curvix.CurvixVersionObject");
    auto binary = test::createCurvix<IXYBinary>("Curvix.XYBinary");
    EXPECT_EQ(curvixModule().canUnloadNow(), com::S_FALSE);
    version.reset();
    // One of the two objects is gone, but binary still counts until the block ends.
    EXPECT_EQ(curvixModule().canUnloadNow(), com::S_FALSE);
  }
  EXPECT_EQ(curvixModule().canUnloadNow(), com::S_OK);
  com::ComPtr<com::IClassFactory> factory;
  ASSERT_EQ(curvixModule().getClassObject(kFFTCurvixClsid, com::IClassFactory::kIID, factory.putVoid()), com::S_OK);
  EXPECT_EQ(curvixModule().canUnloadNow(), com::S_OK);
  // A lock counts like a live object, and each LockServer(1) needs its LockServer(0) before the
  // module may unload again.
  EXPECT_EQ(factory->LockServer(1), com::S_OK);
  EXPECT_EQ(curvixModule().canUnloadNow(), com::S_FALSE);
  EXPECT_EQ(factory->LockServer(0), com::S_OK);
  EXPECT_EQ(curvixModule().canUnloadNow(), com::S_OK);
}

// An outer object that aggregates one inner object and hands out the
// inner's interfaces as its own.
class Outer : public com::IUnknown {
 public:
  com::HRESULT QueryInterface(const com::IID& iid, void** object) override {
    if (!object) return com::E_POINTER;
    // Identity has to be the outer object's own. Passing this request on would hand out the inner
    // object's private IUnknown instead, and a client comparing identities would see two objects.
    if (iid == com::IUnknown::kIID) {
      *object = static_cast<com::IUnknown*>(this);
      AddRef();
      return com::S_OK;
    }
    // The interface returned here adds its reference to the outer object, not to the inner one, so
    // a client holding a part keeps the whole alive.
    return m_inner ? m_inner->QueryInterface(iid, object) : com::E_NOINTERFACE;
  }
  com::ULONG AddRef() override { return ++m_refs; }
  com::ULONG Release() override { return --m_refs; }  // lives on the stack
  com::ULONG references() const { return m_refs; }
  com::ComPtr<com::IUnknown> m_inner;

 private:
  // The first reference stands for the test's own variable, so the count reads 1 when no client
  // holds an interface.
  com::ULONG m_refs = 1;
};

TEST_F(CurvixModuleTest, ObjectsCanBeAggregatedThroughIUnknownOnly) {
  com::ComPtr<com::IClassFactory> factory;
  ASSERT_EQ(curvixModule().getClassObject(kGeneralCurvixClsid, com::IClassFactory::kIID, factory.putVoid()),
            com::S_OK);
  Outer outer;
  void* out = nullptr;
  // An outer object has to receive the inner object's private IUnknown, as only that controls the
  // inner object's lifetime. A request for any other interface is therefore refused when an outer
  // object is given.
  EXPECT_EQ(factory->CreateInstance(&outer, IGeneralCurvix::kIID, &out), com::CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);
  // The refused attempt must not leave a counted object behind.
  EXPECT_EQ(curvixModule().canUnloadNow(), com::S_OK);

  ASSERT_EQ(factory->CreateInstance(&outer, com::IUnknown::kIID, outer.m_inner.putVoid()), com::S_OK);
  EXPECT_EQ(curvixModule().canUnloadNow(), com::S_FALSE);
  {
    com::ComPtr<IGeneralCurvix> general;
    // One reference from the test plus one from general makes the 2 expected below.
    ASSERT_EQ(outer.QueryInterface(IGeneralCurvix::kIID, general.putVoid()), com::S_OK);
    // The part's references and identity are the outer object's.
    EXPECT_EQ(outer.references(), 2u);
    com::ComPtr<com::IUnknown> identity;
    ASSERT_EQ(general->QueryInterface(com::IUnknown::kIID, identity.putVoid()), com::S_OK);
    EXPECT_EQ(identity.get(), static_cast<com::IUnknown*>(&outer));
    auto data = test::makeXY({{1, 2}, {3, 4}});
    EXPECT_EQ(general->Normalise(data->identity(), 1.0), com::S_OK);
    // The largest y, 4, becomes 1.0 and the other scales with it: 2 / 4 = 0.5. The x values stay
    // as they are.
    EXPECT_EQ(test::pointsOf(data.get()), (XYPointList{{1, 0.5}, {3, 1}}));
  }
  // general and identity were released at the end of the block, so the count is back from 3 to 1.
  EXPECT_EQ(outer.references(), 1u);
  // m_inner holds the private IUnknown, so resetting it destroys the inner object, and the module
  // can unload while outer still exists.
  outer.m_inner.reset();
  EXPECT_EQ(curvixModule().canUnloadNow(), com::S_OK);
}

TEST_F(CurvixModuleTest, ReportsLibraryVersion1_37) {
  auto version = test::createCurvix<ICurvixVersionObject>("Curvix.CurvixVersionObject.1");
  double v = 0;
  ASSERT_EQ(version->GetLibraryVersion(&v), com::S_OK);
  EXPECT_EQ(v, 1.37);
  std::vector<com::Variant> none;
  // The argument list is empty because the version pointer is the return value; the number arrives
  // in the call's result as a VT_R8.
  test::Invocation call = test::invoke(version.get(), "GetLibraryVersion", none);
  ASSERT_EQ(call.hr, com::S_OK);
  ASSERT_EQ(call.result.vt, com::VT_R8);
  EXPECT_EQ(call.result.dblVal, 1.37);
  // A null pointer is a bare result code: the thread's error object stays.
  test::setSentinelError();
  EXPECT_EQ(version->GetLibraryVersion(nullptr), com::E_POINTER);
  EXPECT_EQ(takeThreadError().description, test::kSentinelDescription);
}

TEST_F(CurvixModuleTest, ArgumentCheckGivesDispExceptionWithTheMessage) {
  auto processing = test::createCurvix<IProcessingCurvix>("Curvix.ProcessingCurvix");
  // A height fraction must lie strictly between 0 and 1, so the 0.0 passed below is refused
  // although the data, a peak with its apex at x = 3, is good.
  auto data = test::makeXY({{1, 0}, {2, 5}, {3, 10}, {4, 5}, {5, 0}});
  auto centroids = test::makeXY({{7, 7}}, "Target");
  EXPECT_EQ(processing->Centroid2(data->identity(), 0.0, 0.1, centroids->identity()), com::DISP_E_EXCEPTION);
  auto e = takeThreadError();
  ASSERT_TRUE(e.present);
  EXPECT_EQ(e.description, "The centroid height fraction must be between 0.0 and 1.0.");
  EXPECT_EQ(e.source, "Curvix.ProcessingCurvix.1");
  EXPECT_EQ(e.guid, com::GUID_NULL);
  // The target was filled with a marker point and a title beforehand. Both are still there, so the
  // check runs before anything is written.
  EXPECT_EQ(test::pointsOf(centroids.get()), (XYPointList{{7, 7}}));
  EXPECT_EQ(centroids->title(), "Target");
}

TEST_F(CurvixModuleTest, NullOrNonXYDataGivesEPointerWithTheSystemText) {
  auto processing = test::createCurvix<IProcessingCurvix>("Curvix.ProcessingCurvix");
  auto version = test::createCurvix<ICurvixVersionObject>("Curvix.CurvixVersionObject");
  auto target = test::makeXY({{7, 7}}, "Target");
  // The second pointer is a live object that is not XY data. It has to give the same result and
  // the same text as a null pointer.
  for (com::IUnknown* bad : {static_cast<com::IUnknown*>(nullptr), static_cast<com::IUnknown*>(version.get())}) {
    SCOPED_TRACE(bad ? "not a data object" : "null");
    EXPECT_EQ(processing->Centroid2(bad, 0.5, 0.1, target->identity()), com::E_POINTER);
    auto e = takeThreadError();
    ASSERT_TRUE(e.present);
    EXPECT_EQ(e.description, "Invalid pointer");
    EXPECT_EQ(e.source, "Curvix.ProcessingCurvix.1");
    EXPECT_EQ(e.guid, com::GUID_NULL);
    EXPECT_EQ(test::pointsOf(target.get()), (XYPointList{{7, 7}}));
  }
}

TEST_F(CurvixModuleTest, PassesTheHostsOwnErrorOn) {
  auto processing = test::createCurvix<IProcessingCurvix>("Curvix.ProcessingCurvix");
  auto data = test::makeRecording({{1, 0}, {2, 5}, {3, 10}, {4, 5}, {5, 0}});
  data->failure = test::RecordingXYData::Failure{"GetPoint", 3, com::DISP_E_BADINDEX, "The host lost point 3."};
  // Source and target are the same object, so a write to either would show up in data->writes().
  EXPECT_EQ(processing->Centroid2(data->identity(), 0.5, 0.1, data->identity()), com::DISP_E_BADINDEX);
  auto e = takeThreadError();
  EXPECT_EQ(e.description, "The host lost point 3.");
  // An error of the host keeps its own text and the host interface's IID, while the messages of
  // the library's own checks carry GUID_NULL. The source names the Curvix class in both cases.
  EXPECT_EQ(e.guid, host::HostXYData::kIID);
  EXPECT_EQ(e.source, "Curvix.ProcessingCurvix.1");
  // Reading failed, so nothing was written.
  EXPECT_TRUE(data->writes().empty());

  // Through IDispatch the same failure arrives in the exception information.
  data->calls.clear();
  std::vector<com::Variant> args = {com::Variant::unknown(data->identity()), com::Variant::r8(0.5),
                                    com::Variant::r8(0.1), com::Variant::unknown(data->identity())};
  test::Invocation call = test::invoke(processing.get(), "Centroid2", args);
  // Invoke itself returns DISP_E_EXCEPTION, and the host's result code moves to scode. A direct
  // call returns that code unchanged.
  EXPECT_EQ(call.hr, com::DISP_E_EXCEPTION);
  EXPECT_EQ(call.scode, com::DISP_E_BADINDEX);
  EXPECT_EQ(call.description, "The host lost point 3.");
  EXPECT_EQ(call.source, "Curvix.ProcessingCurvix.1");
  takeThreadError();
}

TEST_F(CurvixModuleTest, ErrorSourceIsTheProgIdOfTheMethodsClass) {
  // One failing call for each class that reports error objects. CurvixVersionObject is not among
  // them: its null pointer check returns a bare result code and leaves the thread's error alone.
  struct Case {
    const char* name;
    const char* source;
    std::function<com::HRESULT()> call;
  };
  // Two of the calls below capture this object by reference, so it has to outlive the array.
  auto bad = test::makeXY({{1, 1}});
  const Case cases[] = {
      {"GeneralCurvix", "Curvix.GeneralMathUtils.1",
       [] { return test::createCurvix<IGeneralCurvix>("Curvix.GeneralMathUtils")->Normalise(nullptr, 1); }},
      {"SimpleCurvix", "Curvix.SimpleCurvix.1",
       [] {
         double s = 0;
         return test::createCurvix<ISimpleCurvix>("Curvix.SimpleCurvix")->GetYStatistics(nullptr, &s, &s, &s);
       }},
      {"FFTCurvix", "Curvix.FFTCurvix.1",
       [&] { return test::createCurvix<IFFTCurvix>("Curvix.FFTCurvix")->ConjugateFFT(bad->identity()); }},
      {"MatLabUtils", "Curvix.MatLabUtils.1",
       [] {
         com::Bstr path("/nonexistent/never.mat");
         return test::createCurvix<IMatLabUtils>("Curvix.MatLabUtils")->ConvertToMatLab(nullptr, 5, 5, 1, path.get());
       }},
      {"ProcessingCurvix", "Curvix.ProcessingCurvix.1",
       [&] {
         return test::createCurvix<IProcessingCurvix>("Curvix.ProcessingCurvix")
             ->AssignChargeStates(bad->identity(), 0);
       }},
      {"XYBinary", "Curvix.XYBinary.1",
       [] {
         // The explicit length keeps the zero byte, at which a plain C string would end. Two bytes
         // do not fill one 4-byte unit, so the swap has to fail.
         com::Bstr block = com::Bstr::fromBytes(std::string("\x01\x00", 2));
         return test::createCurvix<IXYBinary>("Curvix.XYBinary")->Swap4Bytes(block.get());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes away any error object left on the thread, so the one read after the call can only come
    // from that call.
    takeThreadError();
    EXPECT_TRUE(com::FAILED(c.call()));
    auto e = takeThreadError();
    ASSERT_TRUE(e.present);
    EXPECT_FALSE(e.description.empty());
    EXPECT_EQ(e.source, c.source);
  }
}

TEST_F(CurvixModuleTest, ErrorSourceIsOmittedWhenTheClassIsNoLongerRegistered) {
  // The object has to be made before the keys go, since creation by ProgID needs them. It goes on
  // working afterwards, as the module stays loaded.
  auto general = test::createCurvix<IGeneralCurvix>("Curvix.GeneralMathUtils");
  ASSERT_EQ(curvixModule().unregisterServer(), com::S_OK);
  EXPECT_EQ(general->PowerWeightIntensities(test::makeXY({})->identity(), -1), com::DISP_E_EXCEPTION);
  auto e = takeThreadError();
  EXPECT_EQ(e.description, "The power must be positive.");
  // The source text depends on the registration being there when the error is raised. Without it
  // the message still arrives and only the source is empty.
  EXPECT_EQ(e.source, "");
}

TEST_F(CurvixModuleTest, RegistrationFailsWithTheRegistrysResult) {
  // A registry folder below a plain file cannot be created.
  test::ScratchFolder scratch;
  const std::string file = scratch.file("plain");
  std::ofstream(file) << "x";
  // The variable has to be set when this test runs, because a std::string cannot be built from the
  // null pointer getenv returns for an unset name.
  const std::string saved = getenv("LUMERIS_REGISTRY_DIR");
  setenv("LUMERIS_REGISTRY_DIR", (file + "/registry").c_str(), 1);
  const com::HRESULT hr = curvixModule().registerServer();
  const com::HRESULT unregistered = curvixModule().unregisterServer();
  // Restored before the checks and before TearDown, which registers the module again and needs a
  // folder that can be written.
  setenv("LUMERIS_REGISTRY_DIR", saved.c_str(), 1);
  EXPECT_TRUE(com::FAILED(hr)) << com::hresultHex(hr);
  // Registering reports the registry's failure, whereas unregistering succeeds even here, where
  // there is no usable registry at all.
  EXPECT_EQ(unregistered, com::S_OK);
  takeThreadError();
}

// ---- Registration order, with the registry calls replaced ----

std::vector<std::string>& registrarLog() {
  // The recorders below capture nothing and reach the log through this function. It is shared by
  // the tests, so each one clears it before it starts.
  static std::vector<std::string> log;
  return log;
}
// The ProgID whose registration is to fail. While it is empty no registration fails, since each
// ProgID begins with "Curvix.".
std::string g_failProgId;

// Returns a Registrar whose four calls only write to the log, so the order of work can be checked
// without touching the registry.
Registrar recordingRegistrar() {
  Registrar r;
  r.registerClass = [](const com::ClassRegistration& e, const std::filesystem::path& path) {
    registrarLog().push_back("register " + e.progId + " " + path.string());
    // The line is logged before the result is chosen, so the failing class appears in the log too.
    return e.progId == g_failProgId ? com::STG_E_WRITEFAULT : com::S_OK;
  };
  r.unregisterClass = [](const com::ClassRegistration& e) {
    registrarLog().push_back("unregister " + e.progId);
    // Unregistering a class fails each time, as does unregistering the type library below, so a
    // successful unregisterServer shows that it passes over these results.
    return com::E_ACCESSDENIED;
  };
  r.registerTypeLib = [](const com::TypeLibRegistration& lib, const std::filesystem::path& file,
                         const std::filesystem::path& helpDir) {
    registrarLog().push_back("typelib " + lib.libid.toString() + " " + file.string() + " " + helpDir.string());
    return com::S_OK;
  };
  r.unregisterTypeLib = [](const com::TypeLibRegistration& lib) {
    registrarLog().push_back("untypelib " + lib.libid.toString());
    return com::E_ACCESSDENIED;
  };
  return r;
}

TEST(CurvixRegistration, RegistersTheClassesInTableOrderThenTheTypeLibrary) {
  registrarLog().clear();
  g_failProgId.clear();
  // The log must follow the rows of the class table, so moving a row there changes the list
  // expected here. The type library comes last, with the module's path cut after its last slash as
  // help directory.
  EXPECT_EQ(registerServer("/opt/lumeris/Curvix.so", recordingRegistrar()), com::S_OK);
  EXPECT_THAT(registrarLog(),
              ElementsAre("register Curvix.GeneralMathUtils.1 /opt/lumeris/Curvix.so",
                          "register Curvix.SimpleCurvix.1 /opt/lumeris/Curvix.so",
                          "register Curvix.FFTCurvix.1 /opt/lumeris/Curvix.so",
                          "register Curvix.MatLabUtils.1 /opt/lumeris/Curvix.so",
                          "register Curvix.ProcessingCurvix.1 /opt/lumeris/Curvix.so",
                          "register Curvix.CurvixVersionObject.1 /opt/lumeris/Curvix.so",
                          "register Curvix.XYBinary.1 /opt/lumeris/Curvix.so",
                          std::string("typelib ") + kLibId + " /opt/lumeris/Curvix.so /opt/lumeris/"));
}

TEST(CurvixRegistration, StopsAtTheFirstFailureAndReturnsIt) {
  registrarLog().clear();
  g_failProgId = "Curvix.FFTCurvix.1";
  EXPECT_EQ(registerServer("/opt/lumeris/Curvix.so", recordingRegistrar()), com::STG_E_WRITEFAULT);
  // The failing class is third in the table, so the log ends there: the four classes after it and
  // the type library are not tried, and the two registered before it are not taken back.
  EXPECT_THAT(registrarLog(), ElementsAre("register Curvix.GeneralMathUtils.1 /opt/lumeris/Curvix.so",
                                          "register Curvix.SimpleCurvix.1 /opt/lumeris/Curvix.so",
                                          "register Curvix.FFTCurvix.1 /opt/lumeris/Curvix.so"));
  // The name is shared by the tests, so it is emptied again for whichever runs next.
  g_failProgId.clear();
}

TEST(CurvixRegistration, UnregisteringTriesEverythingAndSucceeds) {
  registrarLog().clear();
  // Each of the eight calls returns E_ACCESSDENIED, yet all seven classes and then the type
  // library are tried and the result is S_OK.
  EXPECT_EQ(unregisterServer(recordingRegistrar()), com::S_OK);
  EXPECT_THAT(registrarLog(),
              ElementsAre("unregister Curvix.GeneralMathUtils.1", "unregister Curvix.SimpleCurvix.1",
                          "unregister Curvix.FFTCurvix.1", "unregister Curvix.MatLabUtils.1",
                          "unregister Curvix.ProcessingCurvix.1", "unregister Curvix.CurvixVersionObject.1",
                          "unregister Curvix.XYBinary.1", std::string("untypelib ") + kLibId));
}

}  // namespace
}  // namespace curvix

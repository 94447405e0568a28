/*
 * Exercises activation end to end: text to CLSID, CLSID to module or in-process factory, and
 * factory to object. The registry tests write class keys through the registry API and then create
 * objects, so what they check is how a lookup reacts to the stored state. They share that store,
 * the table of in-process classes and the thread's error object, so a change left behind by one
 * test can alter the answers another one gets. Failures are told apart by HRESULT: malformed text,
 * unregistered class, unloadable path, module without entry points and unreadable store each have
 * their own.
 */
#include "platform/automation/Activation.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/automation/Object.h"
#include "platform/automation/testmodule/TestCalc.h"
#include "platform/registry/Registry.h"
#include "platform/system/ChildProcessTestSupport.h"

using namespace com;
namespace reg = quorvex::registry;

namespace {

// Registers the test module the way the registration tool does.
void registerTestModule() {
  // This handle is needed only for the call to DllRegisterServer. Closing it drops the reference
  // again, which matters to the test that later expects the module to be gone from the process.
  void* handle = dlopen(TEST_MODULE_PATH, RTLD_NOW);
  ASSERT_NE(handle, nullptr) << dlerror();
  auto registerServer = reinterpret_cast<DllRegisterServerFn>(dlsym(handle, "DllRegisterServer"));
  ASSERT_NE(registerServer, nullptr);
  ASSERT_EQ(registerServer(), S_OK);
  dlclose(handle);
}

using quorvex::testing::inChild;

// Longer than activation remembers a look at the store files.
constexpr auto kLongerThanAStoreLook = std::chrono::milliseconds(40);

}  // namespace

TEST(Activation, CreatesARegisteredClassByProgId) {
  registerTestModule();
  EXPECT_EQ(reg::queryString(reg::Hive::ClassesRoot, "CLSID\\" + kTestCalcClsid.toString() + "\\InprocServer32", ""),
            std::optional<std::string>(TEST_MODULE_PATH));
  // The ProgID is looked up in lower case and without its version suffix here, and with the suffix
  // below. Both forms have to lead to the same class.
  CLSID clsid;
  ASSERT_EQ(CLSIDFromProgID("automation.testcalc", &clsid), S_OK);
  EXPECT_EQ(clsid, kTestCalcClsid);
  ComPtr<ITestCalc> calc = createInstance<ITestCalc>("Automation.TestCalc.1");
  double sum = 0;
  ASSERT_EQ(calc->Add(1.5, 2, &sum), S_OK);
  EXPECT_EQ(sum, 3.5);

  // The module stays loaded while an object lives, and may go afterwards.
  void* loaded = dlopen(TEST_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
  // RTLD_NOLOAD yields a handle only if the module is already in the process, but that handle
  // still counts as a reference and must be closed before the module can go.
  auto canUnload = reinterpret_cast<DllCanUnloadNowFn>(dlsym(loaded, "DllCanUnloadNow"));
  ASSERT_NE(canUnload, nullptr);
  EXPECT_EQ(canUnload(), S_FALSE);
  CoFreeUnusedLibraries();
  EXPECT_EQ(calc->Add(1, 1, &sum), S_OK);  // still callable: not unloaded
  calc.reset();
  // Releasing the last object turns the module's answer from S_FALSE to S_OK, which is what
  // CoFreeUnusedLibraries waits for.
  EXPECT_EQ(canUnload(), S_OK);

  // Once unloaded, the module is loaded again for the next object.
  dlclose(loaded);
  // This must follow the dlclose above. With the test's own handle still open the module would
  // stay mapped and the next check would find it.
  CoFreeUnusedLibraries();
  EXPECT_EQ(dlopen(TEST_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);
  calc = createInstance<ITestCalc>(kTestCalcClsid);
  ASSERT_EQ(calc->Add(2, 3, &sum), S_OK);
  EXPECT_EQ(sum, 5);
}

TEST(Activation, UnknownClassesAndBadTextFailClearly) {
  CLSID clsid;
  EXPECT_EQ(CLSIDFromProgID("No.Such.Class", &clsid), CO_E_CLASSSTRING);
  // A key path is not a ProgID, even though it names a place below the classes root.
  EXPECT_EQ(CLSIDFromProgID("CLSID\\{00000000-0000-0000-0000-000000000000}", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(CLSIDFromString("{1234}", &clsid), CO_E_CLASSSTRING);
  // The last digit is G, which is not hexadecimal. The next text has valid digits but lacks the
  // braces.
  EXPECT_FALSE(GUID::parse("{0E6C2B71-3D8A-4F95-B1E4-7A2C5D9F8B0G}"));
  EXPECT_FALSE(GUID::parse("0E6C2B71-3D8A-4F95-B1E4-7A2C5D9F8B03"));
  ComPtr<IUnknown> object;
  // A well-formed identifier that nobody registered gets a different code from the malformed texts
  // above.
  EXPECT_EQ(CoCreateInstance(guidOf("{11111111-2222-3333-4444-555555555555}"), nullptr, CLSCTX_INPROC_SERVER,
                             IUnknown::kIID, object.putVoid()),
            REGDB_E_CLASSNOTREG);
}

TEST(Activation, AFailedCreationNeverReportsAStaleError) {
  // createInstance clears the thread's error before it activates, so this text must not reach the
  // exception. The description then comes from the HRESULT alone.
  setThreadError("left over from an earlier call", "Elsewhere");
  try {
    createInstance<ITestCalc>(guidOf("{44444444-2222-3333-4444-555555555555}"));
    FAIL();
  } catch (const ComError& e) {
    EXPECT_EQ(e.hr(), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(e.description(), "Class not registered");
  }
}

TEST(Activation, AModuleWithoutExportsIsRefused) {
  const CLSID fake = guidOf("{22222222-2222-3333-4444-555555555555}");
  // The file exists and can be loaded but offers no entry points, so the error blames the module.
  // The missing path further down fails earlier, at loading, and gives another code.
  reg::setString(reg::Hive::ClassesRoot, "CLSID\\" + fake.toString() + "\\InprocServer32", "", NO_EXPORTS_MODULE_PATH);
  ComPtr<IUnknown> object;
  EXPECT_EQ(CoCreateInstance(fake, nullptr, CLSCTX_INPROC_SERVER, IUnknown::kIID, object.putVoid()), CO_E_ERRORINDLL);
  reg::setString(reg::Hive::ClassesRoot, "CLSID\\" + fake.toString() + "\\InprocServer32", "", "/nonexistent/x.so");
  EXPECT_EQ(CoCreateInstance(fake, nullptr, CLSCTX_INPROC_SERVER, IUnknown::kIID, object.putVoid()),
            hresultOf(0x8007007Eu));
}

TEST(Activation, ProcessClassesWinAndAggregate) {
  const CLSID clsid = guidOf("{33333333-2222-3333-4444-555555555555}");
  auto factory = ClassFactory<testmodule::TestCalc>::create();
  registerProcessClass(clsid, "Host.Calc", factory.get());
  // The ProgID matches whatever its case, as it does for classes from the registry.
  ComPtr<ITestCalc> calc = createInstance<ITestCalc>("host.calc");
  double sum = 0;
  EXPECT_EQ(calc->Add(2, 2, &sum), S_OK);
  EXPECT_EQ(sum, 4);

  // Aggregation: only IUnknown may be asked for; the inner object's
  // interfaces then answer for the outer identity.
  struct Outer : ComObject<Outer, IDispatch> {
    // The outer object owns the inner one through this pointer. It is null until the aggregated
    // creation below has succeeded, hence the check in findExtraInterface.
    ComPtr<IUnknown> inner;
    HRESULT GetTypeInfoCount(std::uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(std::uint32_t, LCID, void**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, const OLECHAR**, std::uint32_t, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, std::uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*, std::uint32_t*) override {
      return E_NOTIMPL;
    }
    // Offers the inner object's ITestCalc as if it were the outer's own. Any other interface gives
    // null here.
    void* findExtraInterface(REFIID iid) override {
      void* p = nullptr;
      if (inner && iid == ITestCalc::kIID && SUCCEEDED(inner->QueryInterface(iid, &p))) {
        static_cast<IUnknown*>(p)->Release();  // QueryInterface of the caller adds the reference
        return p;
      }
      return nullptr;
    }
  };
  auto outer = Outer::create();
  ComPtr<ITestCalc> refused;
  // With an outer object the creator must receive the inner object's own IUnknown, so a request
  // for ITestCalc is refused.
  EXPECT_EQ(CoCreateInstance(clsid, outer->identity(), CLSCTX_INPROC_SERVER, ITestCalc::kIID, refused.putVoid()),
            CLASS_E_NOAGGREGATION);
  ASSERT_EQ(CoCreateInstance(clsid, outer->identity(), CLSCTX_INPROC_SERVER, IUnknown::kIID, outer->inner.putVoid()),
            S_OK);
  // The query starts at the outer object, which finds ITestCalc through findExtraInterface.
  ComPtr<ITestCalc> viaOuter = ComPtr<IUnknown>(outer->identity()).as<ITestCalc>();
  ASSERT_TRUE(viaOuter);
  ComPtr<IDispatch> back = viaOuter.as<IDispatch>();  // delegates to the outer object
  // COM identity: asking any interface of an object for IUnknown has to give the same pointer,
  // also when the interface belongs to the aggregated part.
  EXPECT_EQ(static_cast<IUnknown*>(back.get()), outer->identity());
  // Revoking by CLSID takes the ProgID away too. A later test uses this same CLSID for registry
  // entries, which a class still offered in-process would hide.
  revokeProcessClass(clsid);
  CLSID gone;
  EXPECT_EQ(CLSIDFromProgID("host.calc", &gone), CO_E_CLASSSTRING);
}

// A damaged machine store is not "not registered": activation names the store and the
// database's complaint.
TEST(Activation, ARegistrationChangedAtOnceIsSeenAtOnce) {
  // Class lookups are remembered while the store stays as it was; every change, however quick,
  // is seen by the next creation.
  const CLSID fake = guidOf("{33333333-2222-3333-4444-555555555555}");
  const std::string key = "CLSID\\" + fake.toString() + "\\InprocServer32";
  ComPtr<IUnknown> object;
  auto create = [&] { return CoCreateInstance(fake, nullptr, CLSCTX_INPROC_SERVER, IUnknown::kIID, object.putVoid()); };
  // Each round takes the class through three states without a pause, so an answer remembered from
  // the state before would show up as the wrong code. Many rounds make an unlucky timing more
  // likely to appear.
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    reg::setString(reg::Hive::ClassesRoot, key, "", NO_EXPORTS_MODULE_PATH);
    EXPECT_EQ(create(), CO_E_ERRORINDLL);
    // The repeated call sees an unchanged store and must give the same answer as the first.
    EXPECT_EQ(create(), CO_E_ERRORINDLL);
    reg::setString(reg::Hive::ClassesRoot, key, "", "/nonexistent/x.so");
    EXPECT_EQ(create(), hresultOf(0x8007007Eu));
    reg::deleteKeyTree(reg::Hive::ClassesRoot, "CLSID\\" + fake.toString());
    EXPECT_EQ(create(), REGDB_E_CLASSNOTREG);
  }
}

TEST(Activation, ARegistrationAnotherProcessChangesIsSeenSoonAfter) {
  registerTestModule();
  const std::string key = "CLSID\\" + kTestCalcClsid.toString() + "\\InprocServer32";
  const std::string userKey = std::string(reg::kUserClassesKey) + "\\" + key;
  // The object is released when the lambda returns, so no object from one case lives on into the
  // next.
  auto create = [] {
    ComPtr<IUnknown> object;
    return CoCreateInstance(kTestCalcClsid, nullptr, CLSCTX_INPROC_SERVER, ITestCalc::kIID, object.putVoid());
  };
  ASSERT_EQ(create(), S_OK);
  struct Case {
    const char* what;
    std::function<void()> change;
    HRESULT expected;
  };
  // The order matters, since each case starts from the state the one before it left. The user's
  // entry hides the machine's entry, and removing it brings the machine's back into view.
  const Case cases[] = {
      {"moved to a missing module", [&] { reg::setString(reg::Hive::ClassesRoot, key, "", "/nonexistent/x.so"); },
       hresultOf(0x8007007Eu)},
      {"moved back", [&] { reg::setString(reg::Hive::ClassesRoot, key, "", TEST_MODULE_PATH); }, S_OK},
      {"registered for the user elsewhere",
       [&] { reg::setString(reg::Hive::CurrentUser, userKey, "", NO_EXPORTS_MODULE_PATH); }, CO_E_ERRORINDLL},
      {"the user's registration removed",
       [&] { reg::deleteKeyTree(reg::Hive::CurrentUser, std::string(reg::kUserClassesKey) + "\\CLSID"); }, S_OK},
      {"unregistered", [&] { reg::deleteKeyTree(reg::Hive::ClassesRoot, "CLSID\\" + kTestCalcClsid.toString()); },
       REGDB_E_CLASSNOTREG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The change is made in a child process, so this process can learn of it only by looking at
    // the store again.
    ASSERT_EQ(inChild([&] {
      c.change();
      return 0;
    }),
              0);
    // Within the remembered interval an old answer is allowed, so the test waits it out before it
    // checks.
    std::this_thread::sleep_for(kLongerThanAStoreLook);
    EXPECT_EQ(create(), c.expected);
    EXPECT_EQ(create(), c.expected);
  }
  // The last case removed the registration. Putting it back also shows that a class found missing
  // can be found again.
  registerTestModule();
  EXPECT_EQ(create(), S_OK);
}

TEST(Activation, ClassesForTheUserAloneHideTheMachinesAtOnce) {
  const CLSID fake = guidOf("{55555555-2222-3333-4444-555555555555}");
  reg::setString(reg::Hive::ClassesRoot, "CLSID\\" + fake.toString() + "\\InprocServer32", "", "/nonexistent/x.so");
  ComPtr<IUnknown> object;
  auto create = [&] { return CoCreateInstance(fake, nullptr, CLSCTX_INPROC_SERVER, IUnknown::kIID, object.putVoid()); };
  EXPECT_EQ(create(), hresultOf(0x8007007Eu));
  {
    // While this object lives, the machine's entry is out of sight and the class counts as
    // unregistered. The end of the block brings it back, with no waiting in either direction.
    reg::ClassesForUser perUser;
    EXPECT_EQ(create(), REGDB_E_CLASSNOTREG);
  }
  EXPECT_EQ(create(), hresultOf(0x8007007Eu));
  reg::deleteKeyTree(reg::Hive::ClassesRoot, "CLSID\\" + fake.toString());
}

TEST(Activation, AnUnreadableStoreIsReportedAsSuchWithTheStoreFile) {
  // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
  // string and holds the real path afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "activation_store_XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path folder = pattern;
  const std::filesystem::path store = folder / "machine.sqlite";
  {
    // The inner block closes the stream, so the junk is on disk before a lookup opens the file.
    std::ofstream junk(store, std::ios::binary);
    junk << std::string(8192, 'x');
  }
  const char* previous = std::getenv("LUMERIS_REGISTRY_DIR");
  // The value is copied because setenv may invalidate the pointer from getenv. Afterwards the
  // pointer only tells whether the variable was set.
  const std::string saved = previous ? previous : "";
  ::setenv("LUMERIS_REGISTRY_DIR", folder.c_str(), 1);
  CLSID clsid;
  // Starts from an empty error slot, so the object read below can only come from this lookup.
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(CLSIDFromProgID("Automation.TestCalc.1", &clsid), REGDB_E_READREGDB);
  ComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
  const std::string text = ComError(REGDB_E_READREGDB, info).description();
  EXPECT_NE(text.find(store.string()), std::string::npos) << text;
  EXPECT_NE(text.find("not a database"), std::string::npos) << text;
  try {
    // Creation by CLSID skips the ProgID lookup, so this checks that the class lookup reports the
    // store too.
    createInstance<ITestCalc>(kTestCalcClsid);
    ADD_FAILURE() << "created";
  } catch (const ComError& e) {
    EXPECT_EQ(e.hr(), REGDB_E_READREGDB);
    EXPECT_NE(e.description().find(store.string()), std::string::npos) << e.description();
  }
  // A variable that was not set before is removed rather than set to empty text, as the two are
  // different states for the process.
  if (previous)
    ::setenv("LUMERIS_REGISTRY_DIR", saved.c_str(), 1);
  else
    ::unsetenv("LUMERIS_REGISTRY_DIR");
  std::filesystem::remove_all(folder);
}

// The class table and QuorvexMacro.so as the host sees it: loaded, registered, its classes
// created by ProgID through the runtime and called by name.
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <set>

#include "lumeris/data/MemoryDataFile.h"
#include "lumeris/data/ScanTypes.h"
#include "lumeris/data/TuviFile.h"
#include "lumeris/host/HostClasses.h"
#include "macro/core/MacroClasses.h"
#include "macro/settings/TestSupport.h"
#include "platform/automation/Activation.h"
#include "platform/registry/Registry.h"

// Checks the macro module from three sides: its class table in this program, the shared library
// loaded with dlopen, and the library driven by separate command-line programs. The class table
// supplies the ProgIDs and class identifiers that the registry is searched for after registration
// and again after unregistration. Registration has to come before any object is created by ProgID,
// and each object has to be released before the module is expected to report that it can unload.
// The last test needs the paths of two tools at build time and is left out without them.
extern char** environ;

namespace macro {
namespace {

namespace reg = quorvex::registry;

// The order counts here: names[i] is compared with table[i], so a new class needs its name at the
// same position in this list as its entry has in the table.
TEST(MacroClasses, TableHoldsTheClassesUnderSingleProgIds) {
  const std::vector<std::string> names = {"ProcessClass",         "TuviFileInfo",         "ProcessingParameters",
                                          "QuorvexStringHelper",  "MSpectrum",            "MExportMSMSToQuorvex",
                                          "MExportMSToQuorvex",   "QuorvexWebSearch"};
  const auto table = macroClasses();
  // A fatal check, because the loop below indexes the table by the positions of the name list.
  ASSERT_EQ(table.size(), names.size());
  std::set<com::CLSID> clsids;
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const com::ClassRegistration& r = table[i].registration;
    EXPECT_EQ(r.progId, "QuorvexForTelvan." + names[i]);
    EXPECT_TRUE(r.versionIndependentProgId.empty());
    EXPECT_EQ(r.description, names[i] + " Class");
    EXPECT_EQ(r.threadingModel, "Apartment");
    clsids.insert(r.clsid);
    // Compares addresses, so the lookup has to return the table's own entry and not an equal copy.
    EXPECT_EQ(findMacroClass(r.clsid), &table[i]);
    auto factory = table[i].createFactory();
    ASSERT_TRUE(factory);
    com::ComPtr<com::IDispatch> object;
    ASSERT_EQ(factory->CreateInstance(nullptr, com::IDispatch::kIID, object.putVoid()), com::S_OK);
    auto support = object.as<com::ISupportErrorInfo>();
    EXPECT_TRUE(support);
  }
  // The set drops duplicates, so its size matches the name count only when no two classes share an
  // identifier.
  EXPECT_EQ(clsids.size(), names.size());
  EXPECT_EQ(findMacroClass(com::GUID_NULL), nullptr);
}

// The module loaded once for the whole program, as the host loads it.
class ModuleHandle {
 public:
  // RTLD_NOW resolves the module's functions at load, so a missing one fails here and not in the
  // middle of a test. RTLD_LOCAL keeps its symbols out of the lookup for other libraries, apart
  // from the macro code that this program calls directly.
  ModuleHandle() : m_handle(dlopen(QUORVEX_MACRO_MODULE_PATH, RTLD_NOW | RTLD_LOCAL)) {}
  ~ModuleHandle() {
    if (m_handle) dlclose(m_handle);
  }
  // Gives null for a module that did not load as well as for a name it does not export.
  void* symbol(const char* name) const { return m_handle ? dlsym(m_handle, name) : nullptr; }
  explicit operator bool() const { return m_handle != nullptr; }

 private:
  void* m_handle;
};

// GoogleTest builds a new fixture for each test, so registry, toolkit and module handle are
// renewed every time. Members are destroyed in reverse order: the module handle is closed first,
// while the toolkit and the scoped registry still exist.
class MacroModuleTest : public ::testing::Test {
 protected:
  // Runs once for the suite, before the first fixture object and its scoped registry exist.
  static void SetUpTestSuite() { lumeris::host::registerHostClasses(); }

  // F has to be the pointer type of the named export, since the cast checks nothing. The result is
  // null when the module or the name is missing, which is why the tests assert m_module first.
  template <class F>
  F entry(const char* name) {
    return reinterpret_cast<F>(m_module.symbol(name));
  }

  testing::ScopedRegistry m_registry;
  testing::ScopedHeadlessToolkit m_toolkit;
  ModuleHandle m_module;
};

// A failed call is recorded without ending the test, and the result is returned as the call left
// it, so the caller's own expectation may fail too. The error description is read before
// clearExcepInfo releases the strings.
com::Variant callByName(com::IDispatch* object, const char* name, std::vector<com::VARIANT> args = {}) {
  com::Variant result;
  com::EXCEPINFO info;
  const com::HRESULT hr = com::invokeByName(object, name, com::DISPATCH_METHOD, args, &result, &info);
  EXPECT_EQ(hr, com::S_OK) << name << ": " << com::utf8FromBstr(info.bstrDescription);
  com::clearExcepInfo(&info);
  return result;
}

TEST_F(MacroModuleTest, ExportsOnlyTheFourEntryPoints) {
  // Without this stop, the two null checks at the end would also pass for a module that failed to
  // load.
  ASSERT_TRUE(m_module) << dlerror();
  for (const char* name : {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer"})
    EXPECT_NE(m_module.symbol(name), nullptr) << name;
  // The macro's own code stays inside the module.
  EXPECT_EQ(m_module.symbol("_ZN5macro11macroModuleEv"), nullptr);
  EXPECT_EQ(m_module.symbol("_ZN5macro12macroClassesEv"), nullptr);
}

TEST_F(MacroModuleTest, RegistersEveryClassAndCallsThemThroughTheRuntime) {
  ASSERT_TRUE(m_module) << dlerror();
  auto registerServer = entry<com::DllRegisterServerFn>("DllRegisterServer");
  ASSERT_EQ(registerServer(), com::S_OK);
  // The registered path is expected in resolved form, without symbolic links or relative parts,
  // whatever form the build passes in.
  const std::string modulePath = std::filesystem::canonical(QUORVEX_MACRO_MODULE_PATH).string();
  for (const MacroClass& c : macroClasses()) {
    SCOPED_TRACE(c.registration.progId);
    const std::string clsid = c.registration.clsid.toString();
    EXPECT_EQ(reg::queryString(reg::Hive::ClassesRoot, c.registration.progId + "\\CLSID", ""), clsid);
    // With a single ProgID there is no version-independent name, so neither CurVer here nor
    // VersionIndependentProgID below may exist.
    EXPECT_FALSE(reg::keyExists(reg::Hive::ClassesRoot, c.registration.progId + "\\CurVer"));
    EXPECT_EQ(reg::queryString(reg::Hive::ClassesRoot, "CLSID\\" + clsid + "\\InprocServer32", ""), modulePath);
    EXPECT_EQ(reg::queryString(reg::Hive::ClassesRoot, "CLSID\\" + clsid + "\\ProgID", ""), c.registration.progId);
    EXPECT_FALSE(reg::keyExists(reg::Hive::ClassesRoot, "CLSID\\" + clsid + "\\VersionIndependentProgID"));
  }

  auto canUnload = entry<com::DllCanUnloadNowFn>("DllCanUnloadNow");
  {
    // The enclosing block ends the life of info, params and text before canUnload is asked again;
    // one object left over would keep the answer at S_FALSE.
    auto info = com::createInstance<com::IDispatch>("QuorvexForTelvan.TuviFileInfo");
    com::Variant title = com::Variant::text("s:(445.23),(301.1)");
    // Of the two numbers in brackets, 445.23 and 301.1, the second is expected as the parent m/z.
    com::Variant mz = callByName(info.get(), "ParseParentMZFromTitle", {title});
    EXPECT_EQ(mz.vt, com::VT_R8);
    EXPECT_EQ(mz.dblVal, 301.1);
    EXPECT_EQ(canUnload(), com::S_FALSE);  // an object of the module is alive

    // The module's TuviFileInfo reaches the host's classes offered in this process.
    testing::ScopedTempDir dir;
    const auto file = dir.path() / "dde.tuvi";
    lumeris::writeTuviFile(lumeris::DataFileBuilder()
                               .sample("BSA digest")
                               .period().experiment(lumeris::scan_type::kTofMs).experiment(lumeris::scan_type::kProduct)
                               .cycle(1).scan(0).scan(1)
                               .model(),
                           file);
    com::Variant name = com::Variant::text(file.string());
    // The arguments are file, sample, period, experiment and cycle. Samples count from 1 and the
    // others from 0, so this selects the only sample, period 0, the product scan as experiment 1,
    // and cycle 0.
    callByName(info.get(), "setFileNameAndIndex",
               {name, com::Variant::i4(1), com::Variant::i4(0), com::Variant::i4(1), com::Variant::i4(0)});
    EXPECT_EQ(callByName(info.get(), "isDDE").boolVal, com::VARIANT_TRUE);
    EXPECT_EQ(com::utf8FromBstr(callByName(info.get(), "getSampleName").bstrVal), "BSA digest");

    auto params = com::createInstance<com::IDispatch>("QuorvexForTelvan.ProcessingParameters");
    com::Variant need = callByName(params.get(), "getMSMSAveNeedXPeaks");
    EXPECT_EQ(need.vt, com::VT_I2);
    EXPECT_EQ(need.iVal, 10);

    auto text = com::createInstance<com::IDispatch>("QuorvexForTelvan.QuorvexStringHelper");
    com::Variant target = com::Variant::text((dir.path() / "q.qgf").string());
    callByName(text.get(), "SetFilename", {target});
    com::Variant line = com::Variant::text("SEARCH=MIS");
    callByName(text.get(), "AppendLine", {line});
    // AppendLine adds CR LF, so the 10 characters written come back as 12.
    EXPECT_EQ(com::utf8FromBstr(callByName(text.get(), "GetString").bstrVal), "SEARCH=MIS\r\n");
  }
  EXPECT_EQ(canUnload(), com::S_OK);

  auto getClassObject = entry<com::DllGetClassObjectFn>("DllGetClassObject");
  // Starts as a non-null value so that the check below proves the failing call cleared the
  // pointer.
  void* factory = reinterpret_cast<void*>(1);
  EXPECT_EQ(getClassObject(com::GUID_NULL, com::IClassFactory::kIID, &factory), com::CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(factory, nullptr);

  auto unregisterServer = entry<com::DllUnregisterServerFn>("DllUnregisterServer");
  EXPECT_EQ(unregisterServer(), com::S_OK);
  for (const MacroClass& c : macroClasses()) {
    EXPECT_FALSE(reg::keyExists(reg::Hive::ClassesRoot, c.registration.progId));
    EXPECT_FALSE(reg::keyExists(reg::Hive::ClassesRoot, "CLSID\\" + c.registration.clsid.toString() + "\\InprocServer32"));
  }
}

#if defined(QUORVEX_REGSVR32_PATH) && defined(QUORVEX_AUTOCALL_PATH)

struct ProgramRun {
  // Stays -1 when the program could not be started or was ended by a signal, which no normal exit
  // code can equal.
  int exitCode = -1;
  std::string output;
};

// Runs a program with these arguments (no shell), its standard output into a file.
ProgramRun run(const std::vector<std::string>& argv, const std::filesystem::path& outputFile) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 1 is standard output. O_TRUNC lets several runs share one file, each seeing only
  // its own output.
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> args;
  // posix_spawn wants non-const pointers but leaves the strings alone; they belong to argv, which
  // outlives the call.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // The argument list has to end with a null pointer.
  args.push_back(nullptr);
  pid_t pid = 0;
  ProgramRun result;
  // args[0] is used as a path, without a search through PATH. Passing environ gives the child this
  // process's environment.
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  // Read after waitpid, when the child has finished writing.
  result.output = testing::readFileBytes(outputFile);
  return result;
}

TEST(MacroModuleTools, RegisteredWithRegsvr32AndCalledWithAutocall) {
  testing::ScopedRegistry registry;  // the child processes inherit the folder
  testing::ScopedTempDir dir;
  const auto out = dir.path() / "stdout.txt";
  // Fatal on failure, because the calls by ProgID below depend on this registration.
  ASSERT_EQ(run({QUORVEX_REGSVR32_PATH, "/s", QUORVEX_MACRO_MODULE_PATH}, out).exitCode, 0);

  ProgramRun mz = run({QUORVEX_AUTOCALL_PATH, "QuorvexForTelvan.TuviFileInfo", "ParseParentMZFromTitle",
                       "s:(445.23),(301.1)", "out"},
                      out);
  EXPECT_EQ(mz.exitCode, 0) << mz.output;
  // autocall prints every by-reference argument as the call left it, then the result.
  EXPECT_EQ(mz.output, "301.1\n");

  ProgramRun need = run({QUORVEX_AUTOCALL_PATH, "QuorvexForTelvan.ProcessingParameters", "getMSMSAveNeedXPeaks", "out"}, out);
  EXPECT_EQ(need.exitCode, 0) << need.output;
  EXPECT_EQ(need.output, "10\n");
}

#endif

}  // namespace
}  // namespace macro

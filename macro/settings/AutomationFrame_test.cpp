/*
 * Runs small lambdas through macroFrame and checks the HRESULT it returns and the error object it
 * leaves on the thread. The lambdas throw a MacroError, a com::ComError or a standard exception,
 * or return normally, so the success path and three of the handlers in translateMacroException are
 * exercised. The last test checks the MacroError factories for retired operations and file errors
 * on their own, without the frame.
 */
#include "macro/settings/AutomationFrame.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/automation/ThreadErrorTestSupport.h"

namespace macro {
namespace {

constexpr com::IID kSomeInterface = com::guidOf("{11111111-2222-3333-4444-555555555555}");
constexpr const char* kProgId = "QuorvexForTelvan.Example";

using com::test::ThreadError;
using com::test::takeThreadError;

// The low digits of each result are the error number in hex: a type mismatch is number 13, so
// 0x800A0000 + 13 gives 0x800A000D.
TEST(AutomationFrame, MacroErrorNumbersBecomeScriptRuntimeResults) {
  struct Case {
    const char* name;
    MacroError error;
    std::uint32_t hr;
  };
  const Case cases[] = {
      {"macro failure", MacroError(1, "Could not get precursor m/z."), 0x800A0001u},
      {"overflow", overflowError(), 0x800A0006u},
      {"subscript", subscriptOutOfRangeError(), 0x800A0009u},
      {"type mismatch", typeMismatchError(), 0x800A000Du},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const com::HRESULT hr = macroFrame(kProgId, kSomeInterface, [&] { throw c.error; });
    EXPECT_EQ(static_cast<std::uint32_t>(hr), c.hr);
    const ThreadError e = takeThreadError();
    // A missing error object ends the test here, because the text and source checks below would
    // have nothing to compare.
    ASSERT_TRUE(e.present);
    EXPECT_EQ(e.description, c.error.description());
    EXPECT_EQ(e.source, kProgId);
    EXPECT_EQ(e.guid, kSomeInterface);
  }
}

// The host's error object travels inside the ComError, and translateMacroException hands it back
// through SetErrorInfo. The description and source checked at the end are therefore the host's,
// not kProgId.
TEST(AutomationFrame, HostErrorsPassThroughUnchanged) {
  com::setThreadError("Index out of range in GetExperiment", "Lumeris.DataFile");
  com::ComPtr<com::IErrorInfo> hostInfo;
  com::GetErrorInfo(0, hostInfo.put());
  const com::HRESULT hr = macroFrame(kProgId, kSomeInterface, [&] { throw com::ComError(com::DISP_E_BADINDEX, hostInfo); });
  EXPECT_EQ(hr, com::DISP_E_BADINDEX);
  const ThreadError e = takeThreadError();
  ASSERT_TRUE(e.present);
  EXPECT_EQ(e.description, "Index out of range in GetExperiment");
  EXPECT_EQ(e.source, "Lumeris.DataFile");
}

TEST(AutomationFrame, SuccessAndOtherExceptions) {
  bool ran = false;
  EXPECT_EQ(macroFrame(kProgId, kSomeInterface, [&] { ran = true; }), com::S_OK);
  EXPECT_TRUE(ran);

  EXPECT_EQ(macroFrame(kProgId, kSomeInterface, [] { throw std::runtime_error("store broken"); }), com::E_FAIL);
  ThreadError e = takeThreadError();
  EXPECT_EQ(e.description, "store broken");
  EXPECT_EQ(e.source, kProgId);

  // One null pointer is enough to make requirePointers throw, and its ComError keeps its own code
  // on the way out instead of becoming E_FAIL.
  EXPECT_EQ(macroFrame(kProgId, kSomeInterface, [] { requirePointers(static_cast<int*>(nullptr)); }), com::E_POINTER);
  int x = 0;
  EXPECT_EQ(macroFrame(kProgId, kSomeInterface, [&] { requirePointers(&x, &x); }), com::S_OK);
}

TEST(MacroError, RetiredOperationsAndFileErrors) {
  try {
    retiredOperation("SetInfo");
    // Reached only if retiredOperation returns instead of throwing.
    FAIL();
  } catch (const MacroError& e) {
    EXPECT_EQ(e.number(), 1);
    EXPECT_EQ(e.description(), "SetInfo is no longer supported.");
  }
  struct Case {
    int errnoValue;
    int number;
    const char* description;
  };
  const Case cases[] = {{EACCES, 70, "Permission denied: /q/a.qgf"},
                        {ENOENT, 76, "Path not found: /q/a.qgf"},
                        {ENOSPC, 61, "Disk full: /q/a.qgf"},
                        {EIO, 75, "Path/File access error: /q/a.qgf"}};
  // The description must carry both the text for the errno value and the path handed to fileError.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    const MacroError e = fileError(c.errnoValue, "/q/a.qgf");
    EXPECT_EQ(e.number(), c.number);
    EXPECT_EQ(e.description(), c.description);
  }
}

}  // namespace
}  // namespace macro

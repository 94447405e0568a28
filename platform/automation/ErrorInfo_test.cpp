/*
 * Checks that a thread's error can be taken only once, which text ComError uses when it has no
 * error object, and that check attaches the pending error when the called object supports it.
 */
#include "platform/automation/ErrorInfo.h"

#include <gtest/gtest.h>

#include "platform/automation/testmodule/TestCalc.h"

using namespace com;

TEST(ErrorInfo, ThreadErrorIsHandedOverOnce) {
  setThreadError("Out of beads", "Curvix.Test.1", GUID_NULL);
  ComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
  Bstr description, source;
  info->GetDescription(description.put());
  info->GetSource(source.put());
  EXPECT_EQ(description.utf8(), "Out of beads");
  EXPECT_EQ(source.utf8(), "Curvix.Test.1");
  // The second read finds the slot empty and writes null over the pointer from the first.
  EXPECT_EQ(GetErrorInfo(0, info.put()), S_FALSE);
  EXPECT_FALSE(info);
}

TEST(ErrorInfo, ComErrorFallsBackToTheSystemText) {
  struct Case {
    HRESULT hr;
    const char* text;
  };
  // One case for each source of text: the table, the offset form (0x80040205 is 5 past 0x80040200)
  // and plain hexadecimal.
  const Case cases[] = {
      {E_POINTER, "Invalid pointer"},
      {hresultOf(0x80040205u), "IDispatch error #5"},
      {hresultOf(0x80991234u), "Unknown error 0x80991234"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ComError(c.hr).description(), c.text);
  }
}

TEST(ErrorInfo, CheckPicksUpTheErrorObjectOnlyWhenOffered) {
  auto calc = testmodule::TestCalc::create();
  // The error is installed by hand because check only looks at the HRESULT and the slot; no call
  // on the object has to fail.
  setThreadError("host failure", "Host");
  try {
    check(E_FAIL, calc->identity(), ITestCalc::kIID);
    // Reached only if check did not throw.
    FAIL();
  } catch (const ComError& e) {
    EXPECT_EQ(e.hr(), E_FAIL);
    EXPECT_EQ(e.description(), "host failure");
  }
  ComPtr<ISupportErrorInfo> support = calc.as<ISupportErrorInfo>();
  ASSERT_TRUE(support);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(GUID_NULL), S_OK);
}

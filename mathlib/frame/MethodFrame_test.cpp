/*
 * Checks how runMethod turns the outcome of a method body into a result code and a thread error
 * object. Each runMethod test lets a body return or throw one kind of failure, then compares the
 * code with what takeThreadError finds. Taking the error also clears it, so a second check in the
 * same test starts without one. The expected sources are ProgIDs read from the registry, so the
 * classes must be registered while these tests run.
 */
#include "mathlib/frame/MethodFrame.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "mathlib/frame/ClassTable.h"
#include "mathlib/frame/CurvixInterfaces.h"
#include "mathlib/frame/FrameTestSupport.h"
#include "mathlib/processing/CurvixError.h"

namespace curvix {
namespace {

using test::takeThreadError;

// An error object as a host would make it, with its own GUID.
com::ComPtr<com::IErrorInfo> hostErrorObject(const std::string& description) {
  // The object is made in the thread's error slot and fetched back from there. The interface id
  // serves as a recognisable GUID that differs from GUID_NULL.
  com::setThreadError(description, "Lumeris", host::HostXYData::kIID);
  com::ComPtr<com::IErrorInfo> info;
  com::GetErrorInfo(0, info.put());
  return info;
}

// Success must not clear or replace an error object that was there before the call.
TEST(MethodFrame, ReturnsS_OKWhenTheBodyReturns) {
  test::setSentinelError();
  bool ran = false;
  EXPECT_EQ(runMethod(kProcessingCurvixClsid, [&] { ran = true; }), com::S_OK);
  EXPECT_TRUE(ran);
  EXPECT_EQ(takeThreadError().description, test::kSentinelDescription);
}

// Tested with an error object present and with none, because a bare code may neither replace an
// old one nor create a new one.
TEST(MethodFrame, ReturnsABareResultCodeWithoutTouchingTheErrorObject) {
  test::setSentinelError();
  EXPECT_EQ(runMethod(kXYBinaryClsid, [] { requirePointer(nullptr); }), com::E_POINTER);
  EXPECT_EQ(takeThreadError().description, test::kSentinelDescription);
  // No error object at all stays no error object.
  EXPECT_EQ(runMethod(kXYBinaryClsid, [] { failWith(com::E_INVALIDARG); }), com::E_INVALIDARG);
  EXPECT_FALSE(takeThreadError().present);
}

TEST(MethodFrame, TurnsAMessageIntoDispExceptionWithTheClassProgId) {
  const com::HRESULT hr = runMethod(kProcessingCurvixClsid, [] {
    throw MessageError("The centroid merge distance must be positive.");
  });
  EXPECT_EQ(hr, com::DISP_E_EXCEPTION);
  auto e = takeThreadError();
  ASSERT_TRUE(e.present);
  EXPECT_EQ(e.description, "The centroid merge distance must be positive.");
  EXPECT_EQ(e.source, "Curvix.ProcessingCurvix.1");
  EXPECT_EQ(e.guid, com::GUID_NULL);
}

// The description and GUID come from the host's error object, but its source is replaced by the
// ProgID of the class whose method failed.
TEST(MethodFrame, PassesAComErrorOnWithItsDescriptionAndGuid) {
  const com::HRESULT hr = runMethod(kGeneralCurvixClsid, [] {
    throw com::ComError(com::DISP_E_BADINDEX, hostErrorObject("Point index 9 is out of range."));
  });
  EXPECT_EQ(hr, com::DISP_E_BADINDEX);
  auto e = takeThreadError();
  EXPECT_EQ(e.description, "Point index 9 is out of range.");
  EXPECT_EQ(e.source, "Curvix.GeneralMathUtils.1");
  EXPECT_EQ(e.guid, host::HostXYData::kIID);
}

TEST(MethodFrame, GivesTheSystemTextForAComErrorWithoutDescription) {
  struct Case {
    const char* name;
    com::HRESULT hr;
    com::ComPtr<com::IErrorInfo> info;
    const char* description;
  };
  // An empty description counts as none. For the dispatch range the number in the text is the
  // offset from 0x80040200, so 0x80040201 gives #1.
  const Case cases[] = {
      {"no error object", com::E_POINTER, {}, "Invalid pointer"},
      {"an empty description", com::E_POINTER, hostErrorObject(""), "Invalid pointer"},
      {"a code without system text in the dispatch range", com::hresultOf(0x80040201u), {}, "IDispatch error #1"},
      {"any other code without system text", com::hresultOf(0x80012345u), {}, "Unknown error 0x80012345"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(runMethod(kFFTCurvixClsid, [&] { throw com::ComError(c.hr, c.info); }), c.hr);
    auto e = takeThreadError();
    EXPECT_EQ(e.description, c.description);
    EXPECT_EQ(e.source, "Curvix.FFTCurvix.1");
  }
}

// The int thrown last is no std::exception, so it reaches the catch-all handler and gets the
// system text for E_FAIL.
TEST(MethodFrame, KeepsEveryOtherExceptionInside) {
  EXPECT_EQ(runMethod(kMatLabUtilsClsid, [] { throw std::bad_alloc(); }), com::E_OUTOFMEMORY);
  EXPECT_EQ(takeThreadError().source, "Curvix.MatLabUtils.1");
  EXPECT_EQ(runMethod(kMatLabUtilsClsid, [] { throw std::logic_error("unexpected state"); }), com::E_FAIL);
  auto e = takeThreadError();
  EXPECT_EQ(e.description, "unexpected state");
  EXPECT_EQ(e.source, "Curvix.MatLabUtils.1");
  EXPECT_EQ(runMethod(kMatLabUtilsClsid, [] { throw 42; }), com::E_FAIL);
  EXPECT_EQ(takeThreadError().description, "Unspecified error");
}

// S_FALSE and S_OK are both success codes; passed through unchanged, they would tell the caller
// that the method had worked.
TEST(MethodFrame, NeverReportsAFailureAsSuccess) {
  EXPECT_EQ(runMethod(kXYBinaryClsid, [] { failWith(com::S_FALSE); }), com::E_FAIL);
  EXPECT_EQ(runMethod(kXYBinaryClsid, [] { throw com::ComError(com::S_OK); }), com::E_FAIL);
  // The ComError above installed an error object; taking it keeps it from reaching the next test.
  takeThreadError();
}

// A failed ProgID lookup costs only the source: code and description still arrive.
TEST(MethodFrame, OmitsTheSourceWhenTheClassIsNotRegistered) {
  constexpr com::CLSID kUnregistered = com::guidOf("{9E4C1F7A-0B2D-4C6E-8F31-5A7D2E9B0C44}");
  EXPECT_EQ(registeredProgId(kUnregistered), "");
  EXPECT_EQ(runMethod(kUnregistered, [] { throw MessageError("text"); }), com::DISP_E_EXCEPTION);
  auto e = takeThreadError();
  EXPECT_EQ(e.description, "text");
  EXPECT_EQ(e.source, "");
}

// Goes through the whole class table, so a class whose registered ProgID differs from its table
// entry is named in the trace.
TEST(MethodFrame, LooksTheSourceUpFromTheRegistry) {
  for (const CurvixClass& c : curvixClasses()) {
    SCOPED_TRACE(c.className);
    EXPECT_EQ(registeredProgId(c.clsid), c.progId());
  }
}

}  // namespace
}  // namespace curvix

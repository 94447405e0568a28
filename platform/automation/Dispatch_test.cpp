/*
 * Drives a test object purely through IDispatch and checks what a late-bound caller sees: name
 * lookup, argument conversion, error codes, write-back and property access. The tests list
 * arguments in declaration order and hand them to invokeByName, then look at the result or at
 * their own storage. Raw VARIANTs have no owner, so copies made by argsOf are released with
 * clearAll, while VARIANTs that borrow a local's memory are not.
 */
#include "platform/automation/Dispatch.h"

#include <gtest/gtest.h>

#include "platform/automation/testmodule/TestCalc.h"

using namespace com;

namespace {

// Each test gets a fresh object, so state such as the label cannot leak between tests. The
// returned pointer holds its own reference after the local one is gone.
ComPtr<IDispatch> newCalc() {
  auto calc = testmodule::TestCalc::create();
  return calc.as<IDispatch>();
}

// VariantCopy duplicates strings because the Variants in the braced list die at the end of the
// caller's statement. The caller owns the copies.
std::vector<VARIANT> argsOf(std::initializer_list<Variant> values) {
  std::vector<VARIANT> out;
  for (const Variant& v : values) {
    VARIANT copy;
    VariantCopy(&copy, &v);
    out.push_back(copy);
  }
  return out;
}

void clearAll(std::vector<VARIANT>& args) {
  for (VARIANT& v : args) VariantClear(&v);
}

}  // namespace

TEST(Dispatch, NamesAreCaseInsensitiveAndDispidsFollowTheTable) {
  auto calc = newCalc();
  std::u16string name = u"cOnCaT";
  const OLECHAR* names[] = {name.c_str()};
  DISPID id = 0;
  ASSERT_EQ(calc->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK);
  EXPECT_EQ(id, 2);
  std::u16string unknown = u"NoSuchMethod";
  names[0] = unknown.c_str();
  EXPECT_EQ(calc->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
  // The failed lookup replaces the 2 left by the first call, so a stale id cannot be used by
  // mistake.
  EXPECT_EQ(id, DISPID_UNKNOWN);
}

TEST(Dispatch, ConvertsArgumentsToTheDeclaredTypes) {
  auto calc = newCalc();
  // The text becomes 1.25 and the integer 2.0; their sum 3.25 is exact in binary, so plain
  // equality works.
  auto args = argsOf({Variant::text("1.25"), Variant::i4(2)});
  Variant result;
  ASSERT_EQ(invokeByName(calc.get(), "Add", DISPATCH_METHOD, args, &result, nullptr), S_OK);
  EXPECT_EQ(result.vt, VT_R8);
  EXPECT_EQ(result.dblVal, 3.25);
  clearAll(args);

  std::int32_t echoed = 0;
  VARIANT out;
  out.vt = VT_BYREF | VT_I4;
  out.plVal = &echoed;
  auto narrow = argsOf({Variant::r8(7), Variant::i4(1), Variant::text("0.5")});
  // The output slot goes last and points at the local, so the value 1012 can only arrive through
  // the reference; no result VARIANT is passed.
  narrow.push_back(out);
  ASSERT_EQ(invokeByName(calc.get(), "Narrow", DISPATCH_METHOD, narrow, nullptr, nullptr), S_OK);
  EXPECT_EQ(echoed, 7 + 1000 + 5);
  // The by-reference entry owns nothing, so it is dropped before the argsOf copies are cleared.
  narrow.pop_back();
  clearAll(narrow);
}

TEST(Dispatch, ReportsBadCountsTypesAndMembers) {
  auto calc = newCalc();
  Variant result;
  auto one = argsOf({Variant::r8(1)});
  // Add takes two arguments besides its return value, so one is too few.
  EXPECT_EQ(invokeByName(calc.get(), "Add", DISPATCH_METHOD, one, &result, nullptr), DISP_E_BADPARAMCOUNT);
  clearAll(one);

  auto bad = argsOf({Variant::r8(1), Variant::text("not a number")});
  // DISPPARAMS holds arguments last first, so a direct Invoke needs them reversed. This is a
  // shallow copy sharing its string with bad, hence only bad is cleared.
  std::vector<VARIANT> reversed(bad.rbegin(), bad.rend());
  DISPPARAMS params{reversed.data(), nullptr, 2, 0};
  // Starts at 99 so that the expected 0 proves Invoke wrote the index.
  std::uint32_t argErr = 99;
  EXPECT_EQ(calc->Invoke(1, GUID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, &argErr), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argErr, 0u);  // rgvarg index of the second argument
  clearAll(bad);

  EXPECT_EQ(calc->Invoke(999, GUID_NULL, 0, DISPATCH_METHOD, nullptr, &result, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
}

TEST(Dispatch, InOutOutAndRetvalWriteBack) {
  auto calc = newCalc();
  std::int32_t counter = 41;
  VARIANT ref;
  ref.vt = VT_BYREF | VT_I4;
  ref.plVal = &counter;
  std::vector<VARIANT> args{ref};
  ASSERT_EQ(invokeByName(calc.get(), "Increment", DISPATCH_METHOD, args, nullptr, nullptr), S_OK);
  EXPECT_EQ(counter, 42);

  // A by-value argument to an in/out parameter is accepted; the caller keeps its value.
  auto byValue = argsOf({Variant::i4(5)});
  EXPECT_EQ(invokeByName(calc.get(), "Increment", DISPATCH_METHOD, byValue, nullptr, nullptr), S_OK);
  EXPECT_EQ(byValue[0].lVal, 5);

  // Out into a by-reference VARIANT.
  SAFEARRAY* flags = SafeArrayCreateVector(VT_BOOL, 0, 3);
  // Elements 0 and 2 are set and element 1 keeps the zero it was created with, so the count is 2.
  SafeArrayData<VARIANT_BOOL>(flags)[0] = VARIANT_TRUE;
  SafeArrayData<VARIANT_BOOL>(flags)[2] = VARIANT_TRUE;
  VARIANT arr;
  arr.vt = VT_ARRAY | VT_BOOL;
  arr.parray = flags;
  Variant holder;
  VARIANT outRef;
  // The holder starts empty and takes its type from the callee's value, hence the VT_I4 check
  // below.
  outRef.vt = VT_BYREF | VT_VARIANT;
  outRef.pvarVal = &holder;
  std::vector<VARIANT> countArgs{arr, outRef};
  ASSERT_EQ(invokeByName(calc.get(), "CountTrue", DISPATCH_METHOD, countArgs, nullptr, nullptr), S_OK);
  EXPECT_EQ(holder.vt, VT_I4);
  EXPECT_EQ(holder.lVal, 2);
  // arr only borrowed the array, so it is destroyed once, here, and countArgs is not cleared.
  SafeArrayDestroy(flags);
}

TEST(Dispatch, AVariantResultReachesTheCaller) {
  auto calc = newCalc();
  std::vector<VARIANT> none;
  Variant result;
  ASSERT_EQ(invokeByName(calc.get(), "Maybe", DISPATCH_METHOD, none, &result, nullptr), S_OK);
  // The VARIANT returned by the member must arrive as the result itself, not nested inside another
  // VARIANT.
  EXPECT_EQ(result.vt, VT_BOOL);
  EXPECT_EQ(result.boolVal, VARIANT_TRUE);
}

TEST(Dispatch, StringArgumentIsTheCallersBufferNotACopy) {
  auto calc = newCalc();
  // The explicit length makes an odd, three-byte string, which a count in UTF-16 units could not
  // describe.
  Bstr data = Bstr::fromBytes(std::string("\x01\x02\x03", 3));
  VARIANT arg;
  arg.vt = VT_BSTR;
  // data stays the owner; clearing arg as well would free the string twice.
  arg.bstrVal = data.get();
  std::vector<VARIANT> args{arg};
  ASSERT_EQ(invokeByName(calc.get(), "ReverseBytes", DISPATCH_METHOD, args, nullptr, nullptr), S_OK);
  // The bytes are reversed in place, so the caller sees 03 02 01 only if the very same buffer
  // reached the member.
  EXPECT_EQ(data.bytes(), std::string("\x03\x02\x01", 3));
}

TEST(Dispatch, PropertyPutTakesTheNamedArgument) {
  auto calc = newCalc();
  auto value = argsOf({Variant::text("peptides")});
  ASSERT_EQ(invokeByName(calc.get(), "Label", DISPATCH_PROPERTYPUT, value, nullptr, nullptr), S_OK);
  // Clearing the argument before reading back shows that the object kept its own copy of the text.
  clearAll(value);
  std::vector<VARIANT> none;
  Variant result;
  ASSERT_EQ(invokeByName(calc.get(), "GetLabel", DISPATCH_METHOD, none, &result, nullptr), S_OK);
  EXPECT_EQ(utf8FromBstr(result.bstrVal), "peptides");

  // The property's get and put share one DISPID; the flags choose.
  const InterfaceInfo& info = ITestCalc::describe();
  // The name yields the shared id, then the id and flag together pick the entry.
  const MemberInfo* put = info.find(info.find("Label")->dispid, DISPATCH_PROPERTYPUT);
  const MemberInfo* get = info.find(info.find("Label")->dispid, DISPATCH_PROPERTYGET);
  ASSERT_TRUE(put && get);
  EXPECT_EQ(put->kind, MemberKind::PropertyPut);
  EXPECT_EQ(get->kind, MemberKind::PropertyGet);
  EXPECT_EQ(put->dispid, get->dispid);
  Variant viaGet;
  ASSERT_EQ(invokeByName(calc.get(), "label", DISPATCH_PROPERTYGET, none, &viaGet, nullptr), S_OK);
  EXPECT_EQ(utf8FromBstr(viaGet.bstrVal), "peptides");
}

TEST(Dispatch, FailureBecomesAnExceptionWithTheMembersResult) {
  auto calc = newCalc();
  auto args = argsOf({Variant::text("The window must be positive.")});
  EXCEPINFO info;
  ASSERT_EQ(invokeByName(calc.get(), "Fail", DISPATCH_METHOD, args, nullptr, &info), DISP_E_EXCEPTION);
  EXPECT_EQ(info.scode, DISP_E_EXCEPTION);
  EXPECT_EQ(utf8FromBstr(info.bstrDescription), "The window must be positive.");
  EXPECT_EQ(utf8FromBstr(info.bstrSource), "Automation.TestCalc.1");
  // The strings in EXCEPINFO belong to the caller, so they are released only after the checks have
  // read them.
  clearExcepInfo(&info);
  clearAll(args);
}

TEST(Dispatch, TypeDescriptionExposesDirections) {
  auto calc = newCalc();
  auto description = calc.as<ITypeDescription>();
  ASSERT_TRUE(description);
  const MemberInfo* add = description->GetInterfaceInfo()->find("add");
  ASSERT_NE(add, nullptr);
  ASSERT_EQ(add->params.size(), 3u);
  EXPECT_EQ(add->params[2].dir, RetVal);
  // The return value is in the parameter list but is not an argument: 3 entries, 2 arguments.
  EXPECT_EQ(add->argumentCount(), 2u);
  EXPECT_EQ(add->help, "method Add");
}

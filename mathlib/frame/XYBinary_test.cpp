// IXYBinary through the module: blocks made from and written to data
// objects, the caller's strings changed in place where the interface says
// so, and the bare E_POINTER results.
#include <gtest/gtest.h>

#include <cstring>

#include "mathlib/frame/FrameTestSupport.h"
#include "mathlib/operations/XYBinary.h"

namespace curvix {
namespace {

using test::makeRecording;
using test::makeXY;
using test::pointsOf;
using test::takeThreadError;

std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

const std::string kOnePoint = bytes({1, 0, 0, 0, 0, 0, 0xC0, 0x3F, 0, 0, 0, 0x40});
const std::string kOnePointSwapped = bytes({0, 0, 0, 1, 0x3F, 0xC0, 0, 0, 0x40, 0, 0, 0});

class XYBinaryTest : public ::testing::Test {
 protected:
  com::ComPtr<IXYBinary> m_binary = test::createCurvix<IXYBinary>("Curvix.XYBinary");
};

TEST_F(XYBinaryTest, ConvertsADataObjectToABlock) {
  auto data = test::makeRecording({{1.5, 2.0}});
  for (std::int32_t swap : {0, 1}) {
    SCOPED_TRACE(swap);
    com::Bstr block;
    ASSERT_EQ(m_binary->ConvertToBinary(data->identity(), swap, block.put()), com::S_OK);
    EXPECT_EQ(block.bytes(), swap ? kOnePointSwapped : kOnePoint);
  }
  EXPECT_TRUE(data->writes().empty());
  const XYPointList points = {{100.25, 7}, {-3, 1e30}, {0, 0}};
  com::Bstr block;
  ASSERT_EQ(m_binary->ConvertToBinary(makeXY(points)->identity(), 0, block.put()), com::S_OK);
  EXPECT_EQ(block.bytes(), toBinary(points, false));
  ASSERT_EQ(m_binary->ConvertToBinary(makeXY({})->identity(), 0, block.put()), com::S_OK);
  EXPECT_EQ(block.bytes(), bytes({0, 0, 0, 0}));
}

TEST_F(XYBinaryTest, ConvertToBinaryPointerRules) {
  // A null result pointer is a bare result code.
  test::setSentinelError();
  EXPECT_EQ(m_binary->ConvertToBinary(makeXY({{1, 1}})->identity(), 0, nullptr), com::E_POINTER);
  EXPECT_EQ(takeThreadError().description, test::kSentinelDescription);
  // A null data object is the adapter's E_POINTER, with its error object;
  // the result is left null.
  com::BSTR result = reinterpret_cast<com::BSTR>(&result);
  EXPECT_EQ(m_binary->ConvertToBinary(nullptr, 0, &result), com::E_POINTER);
  EXPECT_EQ(result, nullptr);
  auto e = takeThreadError();
  EXPECT_EQ(e.description, "Invalid pointer");
  EXPECT_EQ(e.source, "Curvix.XYBinary.1");
}

TEST_F(XYBinaryTest, ConvertsABlockIntoADataObject) {
  const XYPointList points = {{100.25, 7}, {101.5, 0.5}};
  com::Bstr block = com::Bstr::fromBytes(toBinary(points, false) + "xy");  // trailing bytes are ignored
  auto data = makeXY({{9, 9}, {8, 8}, {7, 7}}, "Target");
  ASSERT_EQ(m_binary->ConvertFromBinary(block.get(), 0, data->identity()), com::S_OK);
  EXPECT_EQ(pointsOf(data.get()), points);
  EXPECT_EQ(data->title(), "Target, Binary Data");
}

TEST_F(XYBinaryTest, ConvertFromBinarySwapsTheCallersStringInPlace) {
  com::Bstr block = com::Bstr::fromBytes(kOnePointSwapped);
  const com::BSTR original = block.get();
  auto data = makeXY({}, "Target");
  ASSERT_EQ(m_binary->ConvertFromBinary(block.get(), 1, data->identity()), com::S_OK);
  EXPECT_EQ(block.get(), original);
  EXPECT_EQ(block.bytes(), kOnePoint);
  EXPECT_EQ(pointsOf(data.get()), (XYPointList{{1.5, 2.0}}));
}

TEST_F(XYBinaryTest, RefusedBlocksLeaveTheDataObjectUnchanged) {
  struct Case {
    const char* name;
    std::string block;
    std::int32_t swap;
    const char* message;
    std::string afterwards;  // the caller's string after the call
  };
  const std::string count3length20 = bytes({3, 0, 0, 0}) + std::string(16, '\0');
  const std::string swapped = bytes({0, 0, 0, 3}) + std::string(16, '\0');
  const Case cases[] = {
      {"too short for its count", count3length20, 0, "The input does not represent valid binary data.",
       count3length20},
      {"shorter than the count field", bytes({1, 0}), 0, "The input does not represent valid binary data.",
       bytes({1, 0})},
      {"negative count", bytes({0xFF, 0xFF, 0xFF, 0xFF}), 0, "The input does not represent valid binary data.",
       bytes({0xFF, 0xFF, 0xFF, 0xFF})},
      {"swap of six bytes", bytes({1, 2, 3, 4, 5, 6}), 1, "The number of bytes must be a multiple of 4.",
       bytes({1, 2, 3, 4, 5, 6})},
      // The swap stays done although the block then proves invalid.
      {"swapped, then too short", swapped, 1, "The input does not represent valid binary data.", count3length20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    com::Bstr block = com::Bstr::fromBytes(c.block);
    auto data = makeRecording({{9, 9}});
    EXPECT_EQ(m_binary->ConvertFromBinary(block.get(), c.swap, data->identity()), com::DISP_E_EXCEPTION);
    auto e = takeThreadError();
    EXPECT_EQ(e.description, c.message);
    EXPECT_EQ(e.source, "Curvix.XYBinary.1");
    EXPECT_TRUE(data->calls.empty());
    EXPECT_EQ(block.bytes(), c.afterwards);
  }
  test::setSentinelError();
  EXPECT_EQ(m_binary->ConvertFromBinary(nullptr, 1, makeXY({})->identity()), com::E_POINTER);
  EXPECT_EQ(takeThreadError().description, test::kSentinelDescription);
}

TEST_F(XYBinaryTest, Swap4BytesChangesTheCallersString) {
  com::Bstr block = com::Bstr::fromBytes(bytes({1, 2, 3, 4, 5, 6, 7, 8}));
  ASSERT_EQ(m_binary->Swap4Bytes(block.get()), com::S_OK);
  EXPECT_EQ(block.bytes(), bytes({4, 3, 2, 1, 8, 7, 6, 5}));
  ASSERT_EQ(m_binary->Swap4Bytes(block.get()), com::S_OK);
  EXPECT_EQ(block.bytes(), bytes({1, 2, 3, 4, 5, 6, 7, 8}));
  // Through IDispatch the string argument is the caller's own buffer too.
  std::vector<com::Variant> args(1);
  args[0].vt = com::VT_BSTR;
  args[0].bstrVal = com::bstrFromBytes(bytes({1, 2, 3, 4}));
  ASSERT_EQ(test::invoke(m_binary.get(), "Swap4Bytes", args).hr, com::S_OK);
  EXPECT_EQ(com::bytesOf(args[0].bstrVal), bytes({4, 3, 2, 1}));
  EXPECT_EQ(m_binary->Swap4Bytes(nullptr), com::S_OK);
  com::Bstr empty = com::Bstr::fromBytes("");
  EXPECT_EQ(m_binary->Swap4Bytes(empty.get()), com::S_OK);
  com::Bstr odd = com::Bstr::fromBytes(bytes({1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(m_binary->Swap4Bytes(odd.get()), com::DISP_E_EXCEPTION);
  EXPECT_EQ(takeThreadError().description, "The number of bytes must be a multiple of 4.");
  EXPECT_EQ(odd.bytes(), bytes({1, 2, 3, 4, 5, 6}));
}

TEST_F(XYBinaryTest, AddsTwoBlocksWithTheTolerance) {
  const std::string a = toBinary({{100, 1}, {200, 2}}, false);
  const std::string b = toBinary({{100.05, 3}, {300, 4}}, false);
  com::Bstr one = com::Bstr::fromBytes(a), two = com::Bstr::fromBytes(b);
  for (float tolerance : {0.1f, 0.01f}) {
    SCOPED_TRACE(tolerance);
    // In/out: the string it held is freed and replaced.
    com::BSTR held = com::bstrFromBytes("previous content");
    ASSERT_EQ(m_binary->AddBinary(one.get(), two.get(), &held, tolerance), com::S_OK);
    com::Bstr sum = com::Bstr::adopt(held);
    EXPECT_EQ(sum.bytes(), addBinary(a, b, tolerance));
    EXPECT_EQ(binaryPointCount(sum.bytes()), tolerance > 0.05f ? 3 : 4);
  }
  // The result also comes back through a by-reference argument.
  com::BSTR out = nullptr;
  std::vector<com::Variant> args(4);
  args[0].vt = com::VT_BSTR;
  args[0].bstrVal = com::bstrFromBytes(a);
  args[1].vt = com::VT_BSTR;
  args[1].bstrVal = com::bstrFromBytes(b);
  args[2].vt = com::VT_BSTR | com::VT_BYREF;
  args[2].pbstrVal = &out;
  args[3] = com::Variant::r4(0.1f);
  ASSERT_EQ(test::invoke(m_binary.get(), "AddBinary", args).hr, com::S_OK);
  EXPECT_EQ(com::bytesOf(out), addBinary(a, b, 0.1f));
  com::SysFreeString(out);
}

TEST_F(XYBinaryTest, AddBinaryValidatesBothBlocksBeforeTheResultPointer) {
  com::Bstr good = com::Bstr::fromBytes(toBinary({{1, 1}}, false));
  com::Bstr bad = com::Bstr::fromBytes(bytes({5, 0, 0, 0}));
  com::BSTR sum = nullptr;
  EXPECT_EQ(m_binary->AddBinary(bad.get(), good.get(), nullptr, 0.1f), com::DISP_E_EXCEPTION);
  EXPECT_EQ(takeThreadError().description, "The input does not represent valid binary data.");
  EXPECT_EQ(m_binary->AddBinary(good.get(), bad.get(), &sum, 0.1f), com::DISP_E_EXCEPTION);
  EXPECT_EQ(takeThreadError().description, "The input does not represent valid binary data.");
  EXPECT_EQ(sum, nullptr);
  // Null strings and the null result pointer are bare result codes.
  test::setSentinelError();
  EXPECT_EQ(m_binary->AddBinary(nullptr, bad.get(), &sum, 0.1f), com::E_POINTER);
  EXPECT_EQ(m_binary->AddBinary(good.get(), nullptr, &sum, 0.1f), com::E_POINTER);
  EXPECT_EQ(m_binary->AddBinary(good.get(), good.get(), nullptr, 0.1f), com::E_POINTER);
  EXPECT_EQ(takeThreadError().description, test::kSentinelDescription);
  EXPECT_EQ(sum, nullptr);
}

}  // namespace
}  // namespace curvix

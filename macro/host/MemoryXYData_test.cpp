/*
 * Checks the in-memory XY object through its C++ methods and, in the last test, through a call by
 * name. Most tests fill the point vector directly with dataOf(), so their starting data does not
 * depend on AddPoint or SetPoint working.
 */
#include "macro/host/MemoryXYData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "platform/automation/Activation.h"

using namespace com;
using host::MemoryXYData;

namespace {
ComPtr<MemoryXYData> dataOf(std::initializer_list<std::pair<double, double>> points) {
  auto d = MemoryXYData::create();
  for (auto [x, y] : points) d->points().push_back({x, y, 0});
  return d;
}
}  // namespace

TEST(MemoryXYData, IndexesAreOneBasedAndCheckedWithAnErrorObject) {
  auto d = dataOf({{1, 10}, {2, 20}});
  double x = 0, y = 0;
  EXPECT_EQ(d->GetPoint(2, &x, &y), S_OK);
  EXPECT_EQ(x, 2);
  EXPECT_EQ(y, 20);
  EXPECT_EQ(d->GetPoint(0, &x, &y), DISP_E_BADINDEX);
  // The last failure before GetErrorInfo, so its message is the one read back: index 3 against 2
  // points.
  EXPECT_EQ(d->SetY(3, 1), DISP_E_BADINDEX);
  ComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
  Bstr text;
  info->GetDescription(text.put());
  EXPECT_EQ(text.utf8(), "Point index 3 is out of range (the object holds 2 points).");
  // Every index outside 1..n, the ends of the integer range included, is refused by reads and
  // writes alike, and leaves the points as they were.
  for (const std::int32_t i : {std::numeric_limits<std::int32_t>::min(), -1, 0, 3, std::numeric_limits<std::int32_t>::max()}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(d->GetPoint(i, &x, &y), DISP_E_BADINDEX);
    EXPECT_EQ(d->SetPoint(i, 5, 50), DISP_E_BADINDEX);
  }
  EXPECT_EQ(d->points(), (std::vector<host::XYEntry>{{1, 10, 0}, {2, 20, 0}}));
  EXPECT_EQ(d->SetPoint(1, 5, 50), S_OK);
  EXPECT_EQ(d->GetPoint(1, &x, &y), S_OK);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(5.0, 50.0));
}

TEST(MemoryXYData, FindIndexOfXModes) {
  auto d = dataOf({{100, 1}, {101, 1}, {103, 1}});
  struct Case {
    const char* name;
    double x;
    std::int32_t mode, expected;
  };
  // 102 lies between point 2 (101) and point 3 (103), so mode 0 gives 2 and mode 2 gives 3. For
  // mode 1, 101.9 is 0.9 from 101 but 1.1 from 103 and gives 2; 102.1 is the mirror case and gives
  // 3.
  const Case cases[] = {
      {"floor inside", 102, 0, 2},   {"floor exact", 101, 0, 2},     {"floor below clamps", 50, 0, 1},
      {"nearest lower", 101.9, 1, 2}, {"nearest upper", 102.1, 1, 3}, {"nearest above end", 200, 1, 3},
      {"ceiling inside", 102, 2, 3},  {"ceiling above clamps", 200, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::int32_t index = -1;
    ASSERT_EQ(d->FindIndexOfX(c.x, c.mode, &index), S_OK);
    EXPECT_EQ(index, c.expected);
  }
  auto empty = MemoryXYData::create();
  // Starts at -1 so that the 0 expected for an empty object must have been written by the call.
  std::int32_t index = -1;
  empty->FindIndexOfX(1, 1, &index);
  EXPECT_EQ(index, 0);
}

TEST(MemoryXYData, AddXYDataMergesWithinToleranceAndInsertsTheRest) {
  auto sum = dataOf({{100.0, 1}, {200.0, 2}});
  // With tolerance 0.001, 100.0005 is 0.0005 from 100 and merges (1 + 3 = 4). 200.01 is 0.01 from
  // 200, so it becomes a point of its own after it, and 150 goes in between: four points in X
  // order.
  auto other = dataOf({{100.0005, 3}, {150, 5}, {200.01, 7}});
  ASSERT_EQ(sum->AddXYData(other->identity(), 0.001), S_OK);
  ASSERT_EQ(sum->points().size(), 4u);
  EXPECT_EQ(sum->points()[0].y, 4);
  EXPECT_EQ(sum->points()[1].x, 150);
  EXPECT_EQ(sum->points()[2].y, 2);
  EXPECT_EQ(sum->points()[3].x, 200.01);
  EXPECT_EQ(sum->AddXYData(nullptr, 0.001), E_POINTER);
}

TEST(MemoryXYData, FindMaxKeepsTheFirstOfEqualsAndGetYRange) {
  auto d = dataOf({{1, 5}, {2, 9}, {3, 9}, {4, 1}});
  double maxY = 0, low = 0, high = 0;
  std::int32_t index = 0;
  // The range takes in points 2 and 3, both with Y 9; the lower index must win.
  d->FindMaxInXRange(1.5, 3.5, &maxY, &index);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(maxY, 9);
  d->FindMaxInXRange(10, 20, &maxY, &index);
  EXPECT_EQ(index, 0);
  d->GetYRange(&low, &high);
  EXPECT_EQ(low, 1);
  EXPECT_EQ(high, 9);
}

TEST(MemoryXYData, ChangesWhileEventsAreOffNotifyOnceWhenSwitchedOn) {
  auto d = MemoryXYData::create();
  d->EnableDataEvents(0);
  d->SetNumberOfPoints(3);
  d->SetPoint(1, 1, 1);
  d->SetPoint(2, 2, 2);
  // Three changes so far and no notification; switching events on then reports them as one.
  EXPECT_EQ(d->notifications(), 0);
  d->EnableDataEvents(1);
  EXPECT_EQ(d->notifications(), 1);
  d->SetY(1, 5);
  EXPECT_EQ(d->notifications(), 2);
}

TEST(MemoryXYData, CreatableAndCallableByName) {
  // Must come before createInstance, which finds the class by its ProgID.
  host::registerInMemoryClasses();
  auto spectrum = createInstance<host::HostSpectrum>(host::kHostSpectrumProgId);
  spectrum->AddPoint(445.25, 12.5);
  // The same object seen through IDispatch, so the call by name must read the point just added
  // through the vtable.
  auto dispatch = spectrum.as<IDispatch>();
  std::vector<VARIANT> args(1);
  args[0].vt = VT_I4;
  args[0].lVal = 1;
  Variant x;
  ASSERT_EQ(invokeByName(dispatch.get(), "GetX", DISPATCH_METHOD, args, &x, nullptr), S_OK);
  EXPECT_EQ(x.dblVal, 445.25);
  // Preset to true so that the false below has to come from the call.
  VARIANT_BOOL centroided = VARIANT_TRUE;
  spectrum->IsCentroided(&centroided);
  EXPECT_EQ(centroided, VARIANT_FALSE);
}

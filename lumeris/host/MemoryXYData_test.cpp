/*
 * Exercises the in-memory XY object through its interface calls and compares return codes, error
 * text and the resulting point list. Objects are filled through dataOf, by assigning points(), or
 * by the calls under test, and points() then shows the stored entries, user values included. Three
 * things reach beyond a single object: the error object fetched with GetErrorInfo, the switch
 * behind pointBlocksOffered, and the class registration that creation by name relies on.
 */
#include "lumeris/host/MemoryXYData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "platform/automation/Activation.h"
#include "platform/automation/Bstr.h"
#include "platform/automation/ErrorInfo.h"

using namespace com;
using host::MemoryXYData;

namespace {
// Puts the points straight into the object's list in the order given, each with user value 0.
// Nothing is sorted here, so callers list x in ascending order themselves.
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
  // This is the last failure before GetErrorInfo, so the text read below must name index 3, not
  // the 0 refused just before.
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
  // Mode 0 takes the last point at or below x, mode 1 the closest, mode 2 the first at or above.
  // For x = 101.9 the distances are 0.9 to 101 and 1.1 to 103, so nearest gives index 2; 102.1
  // tips it to 3. Beyond either end the cases expect the end point, not a failure.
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
  // Without points the call answers 0, which cannot be mistaken for a 1-based index; starting from
  // -1 shows that the call wrote it.
  auto empty = MemoryXYData::create();
  std::int32_t index = -1;
  empty->FindIndexOfX(1, 1, &index);
  EXPECT_EQ(index, 0);
}

TEST(MemoryXYData, AddXYDataMergesWithinToleranceAndInsertsTheRest) {
  // With tolerance 0.001, 100.0005 is 0.0005 from 100 and merges to y = 1 + 3 = 4. 200.01 is 0.01
  // from 200, so it stays a point of its own, and 150 goes in between: 2 + 3 - 1 = 4 points.
  auto sum = dataOf({{100.0, 1}, {200.0, 2}});
  auto other = dataOf({{100.0005, 3}, {150, 5}, {200.01, 7}});
  ASSERT_EQ(sum->AddXYData(other->identity(), 0.001), S_OK);
  // An ASSERT, because the lines below index up to element 3.
  ASSERT_EQ(sum->points().size(), 4u);
  EXPECT_EQ(sum->points()[0].y, 4);
  EXPECT_EQ(sum->points()[1].x, 150);
  EXPECT_EQ(sum->points()[2].y, 2);
  EXPECT_EQ(sum->points()[3].x, 200.01);
  EXPECT_EQ(sum->AddXYData(nullptr, 0.001), E_POINTER);
}

// Scans on one grid are summed in place; the result must be the merge's, whatever the tolerance.
TEST(MemoryXYData, AddXYDataOnASharedGridGivesWhatTheMergeGives) {
  using host::XYEntry;
  // Every ordered comparison with NaN is false, so as a tolerance it lets no two points pair, just
  // as a negative one does.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<XYEntry> theirs;
    double tolerance;
    std::vector<XYEntry> expected;
  };
  // The nonzero user values show whose entry survives: a merged point keeps ours, an inserted one
  // brings its own 0.
  const std::vector<XYEntry> ours = {{1, 1, 7}, {2, 2, 8}, {3, 3, 9}};
  // A tolerance of 5 spans the whole grid, yet each point must still pair with its own x. Where
  // nothing pairs, all 6 points remain and theirs comes before ours at equal x. The point at
  // 2.0004 merges into ours at 2, and our x is kept.
  const Case cases[] = {
      {"same grid", {{1, 10, 0}, {2, 20, 0}, {3, 30, 0}}, 0.0, {{1, 11, 7}, {2, 22, 8}, {3, 33, 9}}},
      {"same grid, tolerance wider than a bin", {{1, 10, 0}, {2, 20, 0}, {3, 30, 0}}, 5.0,
       {{1, 11, 7}, {2, 22, 8}, {3, 33, 9}}},
      {"same grid, negative tolerance pairs nothing", {{1, 10, 0}, {2, 20, 0}, {3, 30, 0}}, -1.0,
       {{1, 10, 0}, {1, 1, 7}, {2, 20, 0}, {2, 2, 8}, {3, 30, 0}, {3, 3, 9}}},
      {"same grid, tolerance not a number", {{1, 10, 0}, {2, 20, 0}, {3, 30, 0}}, nan,
       {{1, 10, 0}, {1, 1, 7}, {2, 20, 0}, {2, 2, 8}, {3, 30, 0}, {3, 3, 9}}},
      {"one point off the grid", {{1, 10, 0}, {2.0004, 20, 0}, {3, 30, 0}}, 0.001, {{1, 11, 7}, {2, 22, 8}, {3, 33, 9}}},
      {"one point more", {{1, 10, 0}, {2, 20, 0}, {3, 30, 0}, {4, 40, 0}}, 0.001,
       {{1, 11, 7}, {2, 22, 8}, {3, 33, 9}, {4, 40, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto sum = MemoryXYData::create();
    sum->points() = ours;
    auto other = MemoryXYData::create();
    other->points() = c.theirs;
    ASSERT_EQ(sum->AddXYData(other->identity(), c.tolerance), S_OK);
    EXPECT_EQ(sum->points(), c.expected);
  }
  // Source and target are the same list here: each y must double once, and no points may be added.
  auto self = MemoryXYData::create();
  self->points() = ours;
  ASSERT_EQ(self->AddXYData(self->identity(), 0.001), S_OK);
  EXPECT_EQ(self->points(), (std::vector<XYEntry>{{1, 2, 7}, {2, 4, 8}, {3, 6, 9}}));
}

// The block interface does what the point calls it stands for do, errors included.
TEST(MemoryXYData, BlockInterfaceReadsWritesAndCopiesAsThePointCallsDo) {
  using host::HostXYBlock;
  using host::XYEntry;
  auto d = dataOf({{1, 10}, {2, 20}, {3, 30}});
  ComPtr<HostXYBlock> block;
  // The block is another interface of the same object, so what it writes shows up in d->points().
  ASSERT_EQ(d->QueryInterface(HostXYBlock::kIID, block.putVoid()), S_OK);
  struct Read {
    std::int32_t first, count;
    HRESULT hr;
    std::vector<double> xy;
  };
  // A count of 0 succeeds even at first = 0, where no point exists. Reading 3 points from index 2
  // would need index 4 and is refused as a whole. The case starting at the largest integer has an
  // end that does not fit in 32 bits, and a negative count is an argument error rather than an
  // index error.
  for (const Read& r : {Read{1, 3, S_OK, {1, 10, 2, 20, 3, 30}}, Read{2, 2, S_OK, {2, 20, 3, 30}},
                        Read{3, 0, S_OK, {}}, Read{0, 0, S_OK, {}}, Read{0, 1, DISP_E_BADINDEX, {}},
                        Read{2, 3, DISP_E_BADINDEX, {}}, Read{4, 1, DISP_E_BADINDEX, {}},
                        Read{std::numeric_limits<std::int32_t>::max(), 2, DISP_E_BADINDEX, {}},
                        Read{1, -1, E_INVALIDARG, {}}}) {
    SCOPED_TRACE(std::to_string(r.first) + ", " + std::to_string(r.count));
    // The longest read fills 6 of the 8 slots, so at least two keep the -1 marker and reveal a
    // write past the end.
    std::vector<double> xy(8, -1);
    EXPECT_EQ(block->GetPoints(r.first, r.count, xy.data()), r.hr);
    std::vector<double> expected = r.xy;
    expected.resize(8, -1);  // nothing written past the points, nor on a failure
    EXPECT_EQ(xy, expected);
  }

  // Writing keeps the user values of the points kept, as SetNumberOfPoints and SetPoint do.
  d->SetUserValue(1, 5);
  // Going from 3 points to 2, position 1 keeps its user value 5 while its x and y are replaced.
  const double two[] = {7, 70, 8, 80};
  ASSERT_EQ(block->SetPoints(2, two), S_OK);
  EXPECT_EQ(d->points(), (std::vector<XYEntry>{{7, 70, 5}, {8, 80, 0}}));
  EXPECT_EQ(block->SetPoints(-1, two), E_INVALIDARG);

  // Copying from another object, from itself, and refusing a range the source lacks with the
  // error its GetPoint gives.
  auto source = dataOf({{1, 1}, {2, 2}, {3, 3}});
  // Takes source points 2 and 3 as the new points 1 and 2. User values stay with the position in
  // the target, so the 5 remains on point 1.
  ASSERT_EQ(block->CopyPoints(source->identity(), 2, 2), S_OK);
  EXPECT_EQ(d->points(), (std::vector<XYEntry>{{2, 2, 5}, {3, 3, 0}}));
  // Here the source is the target: point 2 must be read before the list is cut to one entry.
  ASSERT_EQ(block->CopyPoints(d->identity(), 2, 1), S_OK);
  EXPECT_EQ(d->points(), (std::vector<XYEntry>{{3, 3, 5}}));
  // The range covers indexes 3 and 4; the message names 4, the first one missing.
  EXPECT_EQ(block->CopyPoints(source->identity(), 3, 2), DISP_E_BADINDEX);
  ComPtr<IErrorInfo> error;
  ASSERT_EQ(GetErrorInfo(0, error.put()), S_OK);
  Bstr description;
  error->GetDescription(description.put());
  EXPECT_EQ(description.utf8(), "Point index 4 is out of range (the object holds 3 points).");
  EXPECT_EQ(d->points(), (std::vector<XYEntry>{{3, 3, 5}}));  // unchanged
  EXPECT_EQ(block->CopyPoints(nullptr, 1, 1), E_POINTER);

  // Switched off, the host's objects answer only the point calls.
  host::pointBlocksOffered() = false;
  ComPtr<HostXYBlock> none;
  EXPECT_EQ(d->QueryInterface(HostXYBlock::kIID, none.putVoid()), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  // The switch is not part of d, so it must go back on for tests that run later in this process.
  // The checks above are EXPECTs, which continue after a failure, so this line is still reached.
  host::pointBlocksOffered() = true;
}

TEST(MemoryXYData, FindMaxKeepsTheFirstOfEqualsAndGetYRange) {
  auto d = dataOf({{1, 5}, {2, 9}, {3, 9}, {4, 1}});
  double maxY = 0, low = 0, high = 0;
  std::int32_t index = 0;
  // The range holds points 2 and 3, both with y = 9, and the lower index wins.
  d->FindMaxInXRange(1.5, 3.5, &maxY, &index);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(maxY, 9);
  // No point lies between 10 and 20, which index 0 reports.
  d->FindMaxInXRange(10, 20, &maxY, &index);
  EXPECT_EQ(index, 0);
  d->GetYRange(&low, &high);
  EXPECT_EQ(low, 1);
  EXPECT_EQ(high, 9);
}

TEST(MemoryXYData, ChangesWhileEventsAreOffNotifyOnceWhenSwitchedOn) {
  auto d = MemoryXYData::create();
  // The three changes that follow are held back and become a single notification on switching on;
  // SetY then adds its own, making 2.
  d->EnableDataEvents(0);
  d->SetNumberOfPoints(3);
  d->SetPoint(1, 1, 1);
  d->SetPoint(2, 2, 2);
  EXPECT_EQ(d->notifications(), 0);
  d->EnableDataEvents(1);
  EXPECT_EQ(d->notifications(), 1);
  d->SetY(1, 5);
  EXPECT_EQ(d->notifications(), 2);
}

TEST(MemoryXYData, CreatableAndCallableByName) {
  // Must come before createInstance, which finds the class by its registered name.
  host::registerInMemoryClasses();
  auto spectrum = createInstance<host::HostSpectrum>(host::kHostSpectrumProgId);
  spectrum->AddPoint(445.25, 12.5);
  auto dispatch = spectrum.as<IDispatch>();
  std::vector<VARIANT> args(1);
  args[0].vt = VT_I4;
  args[0].lVal = 1;
  Variant x;
  ASSERT_EQ(invokeByName(dispatch.get(), "GetX", DISPATCH_METHOD, args, &x, nullptr), S_OK);
  EXPECT_EQ(x.dblVal, 445.25);
  // Starts as true, so the false expected below can only come from the call.
  VARIANT_BOOL centroided = VARIANT_TRUE;
  spectrum->IsCentroided(&centroided);
  EXPECT_EQ(centroided, VARIANT_FALSE);
}

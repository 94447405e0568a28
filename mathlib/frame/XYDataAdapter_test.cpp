#include "mathlib/frame/XYDataAdapter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mathlib/frame/CurvixVersionObject.h"
#include "mathlib/frame/FrameTestSupport.h"
#include "mathlib/processing/CurvixError.h"
#include "platform/system/testing/ThrownMessage.h"

namespace curvix {
namespace {

using quorvex::testing::thrownMessage;

using test::makeRecording;
using test::RecordingXYData;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The number of references an object holds right now.
com::ULONG referencesOf(com::IUnknown* object) {
  object->AddRef();
  return object->Release();
}

TEST(XYDataAdapter, ReadsEveryPointInIndexOrder) {
  auto data = makeRecording({{1.5, 10}, {2.5, 20}, {3.5, -30}});
  XYPointList points = readXYData(data->identity());
  EXPECT_EQ(points, (XYPointList{{1.5, 10}, {2.5, 20}, {3.5, -30}}));
  EXPECT_THAT(data->calls, ElementsAre("GetNumberOfPoints()", "GetPoint(1)", "GetPoint(2)", "GetPoint(3)"));
}

TEST(XYDataAdapter, ReadingAnEmptyObjectGivesAnEmptyList) {
  auto data = makeRecording({});
  EXPECT_TRUE(readXYData(data->identity()).empty());
  EXPECT_THAT(data->calls, ElementsAre("GetNumberOfPoints()"));
}

TEST(XYDataAdapter, WritesWithTheHostCallSequence) {
  struct Case {
    const char* name;
    XYPointList points;
    const char* label;
    std::vector<std::string> calls;
    const char* title;
  };
  const Case cases[] = {
      {"two points with a label",
       {{1, 2}, {3, 4}},
       "Centroided",
       {"EnableDataEvents(0)", "SetNumberOfPoints(3)", "SetPoint(1, 1, 2)", "SetPoint(2, 3, 4)",
        "SetNumberOfPoints(2)", "EnableDataEvents(1)", "AppendToTitle(, )", "AppendToTitle(Centroided)"},
       "Recorded, Centroided"},
      {"no points still counts one up and labels",
       {},
       "Smoothed",
       {"EnableDataEvents(0)", "SetNumberOfPoints(1)", "SetNumberOfPoints(0)", "EnableDataEvents(1)",
        "AppendToTitle(, )", "AppendToTitle(Smoothed)"},
       "Recorded, Smoothed"},
      {"an empty label appends nothing",
       {{5, 6}},
       "",
       {"EnableDataEvents(0)", "SetNumberOfPoints(2)", "SetPoint(1, 5, 6)", "SetNumberOfPoints(1)",
        "EnableDataEvents(1)"},
       "Recorded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto data = makeRecording({{9, 9}, {8, 8}, {7, 7}, {6, 6}});
    writeXYData(data->identity(), c.points, c.label);
    EXPECT_THAT(data->calls, ElementsAreArray(c.calls));
    EXPECT_EQ(data->content(), c.points);
    EXPECT_EQ(data->title(), c.title);
    EXPECT_TRUE(data->eventsEnabled());
    // Listeners saw one change for the whole write, plus one per title change.
    EXPECT_EQ(data->notifications(), c.label[0] ? 3 : 1);
  }
}

TEST(XYDataAdapter, WritingTheObjectThatWasReadReplacesItsContent) {
  auto data = test::makeXY({{1, 1}, {2, 4}, {3, 9}});
  XYPointList points = readXYData(data->identity());
  points.pop_back();
  points[0].y = 100;
  writeXYData(data->identity(), points, "Changed");
  EXPECT_EQ(test::pointsOf(data.get()), (XYPointList{{1, 100}, {2, 4}}));
  EXPECT_EQ(data->title(), "Spectrum, Changed");
}

// An object with the block interface leaves exactly what the point calls leave on one without it:
// the points, the user values of the points kept, the title and one notification per write.
TEST(XYDataAdapter, ObjectsWithAndWithoutTheBlockInterfaceEndTheSame) {
  struct Case {
    const char* name;
    XYPointList before;
    XYPointList written;
  };
  const Case cases[] = {
      {"fewer points than held", {{1, 1}, {2, 2}, {3, 3}, {4, 4}}, {{10, 1}, {20, 2}}},
      {"more points than held", {{1, 1}}, {{10, 1}, {20, 2}, {30, 3}}},
      {"nothing written", {{1, 1}, {2, 2}}, {}},
      {"into an empty object", {}, {{5, 6}}},
  };
  struct Outcome {
    XYPointList read, points;
    std::vector<std::int32_t> users;
    std::string title;
    int notifications = 0;
    bool operator==(const Outcome&) const = default;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = [&](bool blocks) {
      host::pointBlocksOffered() = blocks;
      auto data = test::makeXY(c.before);
      for (std::size_t i = 0; i < c.before.size(); ++i)
        data->SetUserValue(static_cast<std::int32_t>(i + 1), static_cast<std::int32_t>(i + 7));
      const int before = data->notifications();
      Outcome o;
      o.read = readXYData(data->identity());
      writeXYData(data->identity(), c.written, "Written");
      o.points = test::pointsOf(data.get());
      o.users = test::userValuesOf(data.get());
      o.title = data->title();
      o.notifications = data->notifications() - before;
      host::pointBlocksOffered() = true;
      return o;
    };
    const Outcome withBlocks = run(true);
    EXPECT_EQ(withBlocks, run(false));
    EXPECT_EQ(withBlocks.read, c.before);
    EXPECT_EQ(withBlocks.points, c.written);
  }
}

TEST(XYDataAdapter, RefusesNullAndObjectsWithoutXYData) {
  auto version = CurvixVersionObject::create();
  com::IUnknown* const refused[] = {nullptr, version->identity()};
  for (com::IUnknown* object : refused) {
    SCOPED_TRACE(object ? "not a data object" : "null");
    try {
      readXYData(object);
      ADD_FAILURE() << "no error";
    } catch (const com::ComError& e) {
      EXPECT_EQ(e.hr(), com::E_POINTER);
      EXPECT_EQ(e.errorInfo(), nullptr);
      EXPECT_EQ(e.description(), "Invalid pointer");
    }
    EXPECT_THROW(writeXYData(object, {}), com::ComError);
    EXPECT_THROW(writeUserValues(object, {}), com::ComError);
    EXPECT_THROW(setXYDataEvents(object, true), com::ComError);
  }
}

TEST(XYDataAdapter, PassesOnOtherQueryInterfaceFailures) {
  auto data = makeRecording({{1, 1}});
  data->queryInterfaceResult = com::E_UNEXPECTED;
  try {
    readXYData(data->identity());
    ADD_FAILURE() << "no error";
  } catch (const com::ComError& e) {
    EXPECT_EQ(e.hr(), com::E_UNEXPECTED);
  }
  EXPECT_TRUE(data->calls.empty());
}

TEST(XYDataAdapter, HostFailureCarriesTheHostsErrorObjectAndStopsTheWrite) {
  auto data = makeRecording({{9, 9}});
  data->failure = RecordingXYData::Failure{"SetPoint", 2, com::DISP_E_BADINDEX, "Point index 2 is out of range."};
  try {
    writeXYData(data->identity(), {{1, 1}, {2, 2}, {3, 3}}, "Centroided");
    ADD_FAILURE() << "no error";
  } catch (const com::ComError& e) {
    EXPECT_EQ(e.hr(), com::DISP_E_BADINDEX);
    EXPECT_EQ(e.description(), "Point index 2 is out of range.");
    EXPECT_EQ(e.guid(), host::HostXYData::kIID);
  }
  // Nothing after the failing call; the object is left as it was then.
  EXPECT_THAT(data->calls, ElementsAre("EnableDataEvents(0)", "SetNumberOfPoints(4)", "SetPoint(1, 1, 1)",
                                       "SetPoint(2, 2, 2)"));
  EXPECT_FALSE(data->eventsEnabled());
  EXPECT_EQ(data->title(), "Recorded");
}

TEST(XYDataAdapter, HostFailureWithoutErrorSupportGivesTheSystemText) {
  auto data = makeRecording({{1, 1}, {2, 2}});
  data->answersSupportErrorInfo = false;
  // The object installs an error object, but does not vouch for it.
  data->failure = RecordingXYData::Failure{"GetPoint", 2, com::DISP_E_BADINDEX, "stale text"};
  try {
    readXYData(data->identity());
    ADD_FAILURE() << "no error";
  } catch (const com::ComError& e) {
    EXPECT_EQ(e.hr(), com::DISP_E_BADINDEX);
    EXPECT_EQ(e.description(), "Invalid index.");
    EXPECT_EQ(e.guid(), com::GUID_NULL);
  }
  test::takeThreadError();
}

TEST(XYDataAdapter, ReleasesTheObjectAlsoWhenACallFails) {
  auto data = makeRecording({{1, 1}, {2, 2}});
  const com::ULONG before = referencesOf(data->identity());
  readXYData(data->identity());
  EXPECT_EQ(referencesOf(data->identity()), before);
  data->calls.clear();
  data->failure = RecordingXYData::Failure{"GetPoint", 1, com::E_FAIL, ""};
  EXPECT_THROW(readXYData(data->identity()), com::ComError);
  EXPECT_EQ(referencesOf(data->identity()), before);
  data->calls.clear();
  data->failure = RecordingXYData::Failure{"SetNumberOfPoints", 2, com::E_FAIL, ""};
  EXPECT_THROW(writeXYData(data->identity(), {{3, 3}}, "x"), com::ComError);
  EXPECT_EQ(referencesOf(data->identity()), before);
}

TEST(XYDataAdapter, RefusesANegativePointCountFromTheHost) {
  // A host that reports nonsense must not make the adapter size a list from it.
  auto data = makeRecording({{1, 1}});
  data->reportedCount = -5;
  for (int operation = 0; operation < 2; ++operation) {
    SCOPED_TRACE(operation == 0 ? "read" : "user values");
    data->calls.clear();
    try {
      if (operation == 0)
        readXYData(data->identity());
      else
        writeUserValues(data->identity(), {});
      ADD_FAILURE() << "no error";
    } catch (const com::ComError& e) {
      EXPECT_EQ(e.hr(), com::E_UNEXPECTED);
      EXPECT_EQ(e.description(), "The data object reports a negative number of points.");
    }
    EXPECT_THAT(data->calls, ElementsAre("GetNumberOfPoints()"));
  }
}

TEST(XYDataAdapter, StoresUserValuesInPointOrder) {
  auto data = makeRecording({{1, 1}, {2, 2}, {3, 3}});
  writeUserValues(data->identity(), {0, 2, -3});
  EXPECT_THAT(data->calls, ElementsAre("GetNumberOfPoints()", "EnableDataEvents(0)", "SetUserValue(1, 0)",
                                       "SetUserValue(2, 2)", "SetUserValue(3, -3)", "EnableDataEvents(1)"));
  EXPECT_EQ(data->points()[1].user, 2);
  EXPECT_EQ(data->points()[2].user, -3);
  EXPECT_EQ(data->content(), (XYPointList{{1, 1}, {2, 2}, {3, 3}}));
  EXPECT_EQ(data->title(), "Recorded");
}

TEST(XYDataAdapter, RefusesAUserValueCountOtherThanThePointCountBeforeWriting) {
  for (std::size_t count : {0u, 2u, 4u}) {
    SCOPED_TRACE(count);
    auto data = makeRecording({{1, 1}, {2, 2}, {3, 3}});
    const std::string thrown =
        thrownMessage<MessageError>([&] { writeUserValues(data->identity(), std::vector<std::int32_t>(count, 7)); });
    EXPECT_EQ(thrown, "Assertion Failure: incorrect number of user values.");
    EXPECT_THAT(data->calls, ElementsAre("GetNumberOfPoints()"));
  }
}

TEST(XYDataAdapter, SwitchesDataEvents) {
  auto data = makeRecording({});
  setXYDataEvents(data->identity(), false);
  EXPECT_FALSE(data->eventsEnabled());
  setXYDataEvents(data->identity(), true);
  EXPECT_TRUE(data->eventsEnabled());
  EXPECT_THAT(data->calls, ElementsAre("EnableDataEvents(0)", "EnableDataEvents(1)"));
}

}  // namespace
}  // namespace curvix

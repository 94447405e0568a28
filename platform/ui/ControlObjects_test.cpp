#include "platform/ui/ControlObjects.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvex::ui {
namespace {

std::string threadErrorText() {
  com::ComPtr<com::IErrorInfo> info;
  if (com::GetErrorInfo(0, info.put()) != com::S_OK || !info) return "";
  com::Bstr text;
  info->GetDescription(text.put());
  return text.utf8();
}

TEST(ProgressBarObject, ReadsAndWritesTheModelItViews) {
  auto model = std::make_shared<ProgressBar>();
  auto object = ProgressBarObject::create(model);
  ASSERT_EQ(object->put_Max(12), com::S_OK);
  ASSERT_EQ(object->put_Value(5), com::S_OK);
  EXPECT_EQ(model->maximum(), 12);
  EXPECT_EQ(model->value(), 5);
  model->setMinimum(2);
  double v = 0;
  ASSERT_EQ(object->get_Min(&v), com::S_OK);
  EXPECT_EQ(v, 2);
  ASSERT_EQ(object->get_Value(&v), com::S_OK);
  EXPECT_EQ(v, 5);
  ASSERT_EQ(object->get_Max(&v), com::S_OK);
  EXPECT_EQ(v, 12);
  EXPECT_EQ(object->get_Value(nullptr), com::E_POINTER);
}

TEST(ProgressBarObject, RefusedValueIsAnErrorObject) {
  auto object = ProgressBarObject::create(std::make_shared<ProgressBar>());
  EXPECT_EQ(object->put_Value(101), com::E_INVALIDARG);
  EXPECT_EQ(threadErrorText(), "Invalid property value");
  EXPECT_EQ(object->put_Min(200), com::E_INVALIDARG);
  EXPECT_EQ(object->model().value(), 0);
}

TEST(ProgressBarObject, PropertiesReadByName) {
  auto object = ProgressBarObject::create(std::make_shared<ProgressBar>());
  object->model().setMaximum(40);
  object->model().setValue(9);
  for (const auto& [name, want] : std::vector<std::pair<const char*, double>>{{"Value", 9}, {"Min", 0}, {"Max", 40}}) {
    SCOPED_TRACE(name);
    std::vector<com::VARIANT> none;
    com::Variant result;
    ASSERT_EQ(com::invokeByName(object.get(), name, com::DISPATCH_PROPERTYGET, none, &result, nullptr), com::S_OK);
    EXPECT_EQ(result.vt, com::VT_R8);
    EXPECT_EQ(result.dblVal, want);
  }
}

TEST(LabelObject, CaptionThroughTheInterfaceAndByName) {
  auto model = std::make_shared<Label>("old");
  auto object = LabelObject::create(model);
  com::Bstr text("Sample \xC3\xA4");
  ASSERT_EQ(object->put_Caption(text.get()), com::S_OK);
  EXPECT_EQ(model->caption(), "Sample \xC3\xA4");
  com::Bstr read;
  ASSERT_EQ(object->get_Caption(read.put()), com::S_OK);
  EXPECT_EQ(read.utf8(), "Sample \xC3\xA4");
  ASSERT_EQ(object->put_Caption(nullptr), com::S_OK);  // a null string is the empty caption
  EXPECT_EQ(model->caption(), "");

  std::vector<com::VARIANT> none;
  com::Variant result;
  model->setCaption("by name");
  ASSERT_EQ(com::invokeByName(object.get(), "Caption", com::DISPATCH_PROPERTYGET, none, &result, nullptr), com::S_OK);
  EXPECT_EQ(com::utf8FromBstr(result.bstrVal), "by name");
  EXPECT_EQ(object->get_Caption(nullptr), com::E_POINTER);
}

TEST(ControlObjects, WithoutAModelTheyViewAFreshOne) {
  auto bar = ProgressBarObject::create(nullptr);
  EXPECT_EQ(bar->model().maximum(), 100);
  auto label = LabelObject::create(nullptr);
  EXPECT_EQ(label->model().caption(), "");
}

}  // namespace
}  // namespace quorvex::ui

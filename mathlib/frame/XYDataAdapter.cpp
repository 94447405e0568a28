#include "mathlib/frame/XYDataAdapter.h"

#include "mathlib/operations/GeneralOperations.h"
#include "mathlib/processing/CurvixError.h"
#include "platform/automation/ErrorInfo.h"

namespace curvix {

namespace {

using host::HostXYData;

// Only failures reach com::check, so the per-point loops stay one virtual
// call and one test each.
inline void checkHost(com::HRESULT hr, const com::ComPtr<HostXYData>& data) {
  if (com::FAILED(hr)) com::check(hr, data);
}

std::int32_t pointCountOf(const com::ComPtr<HostXYData>& data) {
  std::int32_t n = 0;
  checkHost(data->GetNumberOfPoints(&n), data);
  if (n < 0) throw com::ComError(com::E_UNEXPECTED, "The data object reports a negative number of points.");
  return n;
}

}  // namespace

com::ComPtr<HostXYData> attachXYData(com::IUnknown* xyData) {
  com::ComPtr<HostXYData> data;
  if (xyData) {
    com::HRESULT hr = xyData->QueryInterface(HostXYData::kIID, data.putVoid());
    if (com::FAILED(hr) && hr != com::E_NOINTERFACE) throw com::ComError(hr);
    if (com::FAILED(hr)) data.reset();
  }
  if (!data) throw com::ComError(com::E_POINTER);
  return data;
}

XYPointList readXYData(com::IUnknown* xyData) {
  com::ComPtr<HostXYData> data = attachXYData(xyData);
  const std::int32_t n = pointCountOf(data);
  // Reserved, not sized: zero-filling the list first would cost a quarter
  // of the read.
  XYPointList points;
  points.reserve(static_cast<std::size_t>(n));
  for (std::int32_t i = 1; i <= n; ++i) {
    double x = 0, y = 0;
    checkHost(data->GetPoint(i, &x, &y), data);
    points.push_back({x, y});
  }
  return points;
}

void writeXYData(com::IUnknown* xyData, const XYPointList& points, std::string_view label) {
  // The count is first set to n + 1, which must still be a host count.
  if (points.size() > kMaxPointCount)
    throw MessageError("There are too many points for a data object.");
  com::ComPtr<HostXYData> data = attachXYData(xyData);
  const auto n = static_cast<std::int32_t>(points.size());
  checkHost(data->EnableDataEvents(0), data);
  checkHost(data->SetNumberOfPoints(n + 1), data);
  const XYPoint* p = points.data();
  for (std::int32_t i = 1; i <= n; ++i, ++p) checkHost(data->SetPoint(i, p->x, p->y), data);
  checkHost(data->SetNumberOfPoints(n), data);
  checkHost(data->EnableDataEvents(1), data);
  if (!label.empty()) {
    com::Bstr separator(", ");
    checkHost(data->AppendToTitle(separator.get()), data);
    com::Bstr text(label);
    checkHost(data->AppendToTitle(text.get()), data);
  }
}

void writeUserValues(com::IUnknown* xyData, const std::vector<std::int32_t>& values) {
  com::ComPtr<HostXYData> data = attachXYData(xyData);
  const std::int32_t n = pointCountOf(data);
  if (static_cast<std::size_t>(n) != values.size())
    throw MessageError("Assertion Failure: incorrect number of user values.");
  checkHost(data->EnableDataEvents(0), data);
  for (std::int32_t i = 1; i <= n; ++i) checkHost(data->SetUserValue(i, values[static_cast<std::size_t>(i - 1)]), data);
  checkHost(data->EnableDataEvents(1), data);
}

void setXYDataEvents(com::IUnknown* xyData, bool enabled) {
  com::ComPtr<HostXYData> data = attachXYData(xyData);
  checkHost(data->EnableDataEvents(enabled ? 1 : 0), data);
}

}  // namespace curvix

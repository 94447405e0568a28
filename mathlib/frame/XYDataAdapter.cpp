#include "mathlib/frame/XYDataAdapter.h"

#include "mathlib/operations/GeneralOperations.h"
#include "mathlib/processing/CurvixError.h"
#include "platform/automation/ErrorInfo.h"

namespace curvix {

namespace {

using host::HostXYData;

std::int32_t pointCountOf(const com::ComPtr<HostXYData>& data) {
  std::int32_t n = 0;
  com::check(data->GetNumberOfPoints(&n), data);
  if (n < 0) throw com::ComError(com::E_UNEXPECTED, "The data object reports a negative number of points.");
  return n;
}

// The object's block interface (HostXYBlock), or null when it offers none: then its points go
// one call each.
com::ComPtr<host::HostXYBlock> blockOf(const com::ComPtr<HostXYData>& data) {
  com::ComPtr<host::HostXYBlock> block;
  if (com::FAILED(data->QueryInterface(host::HostXYBlock::kIID, block.putVoid()))) block.reset();
  return block;
}

static_assert(sizeof(XYPoint) == 2 * sizeof(double), "a point list is x, y pairs");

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
  if (const auto block = blockOf(data); block && n > 0) {
    points.resize(static_cast<std::size_t>(n));
    if (com::SUCCEEDED(block->GetPoints(1, n, reinterpret_cast<double*>(points.data())))) return points;
    points.clear();  // the point calls below report which point fails
  }
  points.reserve(static_cast<std::size_t>(n));
  for (std::int32_t i = 1; i <= n; ++i) {
    double x = 0, y = 0;
    com::check(data->GetPoint(i, &x, &y), data);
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
  com::check(data->EnableDataEvents(0), data);
  if (const auto block = blockOf(data)) {
    // The same points and user values as the calls below leave.
    com::check(block->SetPoints(n, reinterpret_cast<const double*>(points.data())), data);
  } else {
    com::check(data->SetNumberOfPoints(n + 1), data);
    const XYPoint* p = points.data();
    for (std::int32_t i = 1; i <= n; ++i, ++p) com::check(data->SetPoint(i, p->x, p->y), data);
    com::check(data->SetNumberOfPoints(n), data);
  }
  com::check(data->EnableDataEvents(1), data);
  if (!label.empty()) {
    com::Bstr separator(", ");
    com::check(data->AppendToTitle(separator.get()), data);
    com::Bstr text(label);
    com::check(data->AppendToTitle(text.get()), data);
  }
}

void writeUserValues(com::IUnknown* xyData, const std::vector<std::int32_t>& values) {
  com::ComPtr<HostXYData> data = attachXYData(xyData);
  const std::int32_t n = pointCountOf(data);
  if (static_cast<std::size_t>(n) != values.size())
    throw MessageError("Assertion Failure: incorrect number of user values.");
  com::check(data->EnableDataEvents(0), data);
  for (std::int32_t i = 1; i <= n; ++i) com::check(data->SetUserValue(i, values[static_cast<std::size_t>(i - 1)]), data);
  com::check(data->EnableDataEvents(1), data);
}

void setXYDataEvents(com::IUnknown* xyData, bool enabled) {
  com::ComPtr<HostXYData> data = attachXYData(xyData);
  com::check(data->EnableDataEvents(enabled ? 1 : 0), data);
}

}  // namespace curvix

#pragma once
// Packed binary XY blocks carried in automation strings (IXYBinary). The
// strings are byte containers: their byte length counts, not their text.
#include "mathlib/frame/CurvixInterfaces.h"
#include "platform/automation/Object.h"

namespace curvix {

class XYBinary : public com::DispatchObject<XYBinary, IXYBinary, com::SupportsErrorInfo> {
 public:
  XYBinary();

  HRESULT ConvertToBinary(IUnknown* xyData, std::int32_t swapBytes, BSTR* binaryData) override;
  HRESULT ConvertFromBinary(BSTR binaryData, std::int32_t swapBytes, IUnknown* xyData) override;
  HRESULT Swap4Bytes(BSTR binaryData) override;
  HRESULT AddBinary(BSTR binary1, BSTR binary2, BSTR* binarySum, float tolerance) override;
};

}  // namespace curvix

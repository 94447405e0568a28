#pragma once
// Reports the library's version to clients that refuse to run with an old
// one (ICurvixVersionObject). Answers no ISupportErrorInfo.
#include "mathlib/frame/CurvixInterfaces.h"
#include "platform/automation/Object.h"

namespace curvix {

inline constexpr double kLibraryVersion = 1.37;

class CurvixVersionObject : public com::DispatchObject<CurvixVersionObject, ICurvixVersionObject> {
 public:
  CurvixVersionObject();
  HRESULT GetLibraryVersion(double* version) override;
};

}  // namespace curvix

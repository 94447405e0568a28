#pragma once
// Export of a host chromatogram's run as a Level 4 MAT-file (IMatLabUtils).
// The matrix names and two options are write-only properties kept by the
// object for every later export.
#include "mathlib/frame/CurvixInterfaces.h"
#include "mathlib/operations/MatLabWriter.h"
#include "platform/automation/Object.h"

namespace curvix {

class MatLabUtils : public com::DispatchObject<MatLabUtils, IMatLabUtils, com::SupportsErrorInfo> {
 public:
  MatLabUtils();

  HRESULT ConvertToMatLab(IUnknown* pralChromData, double startMass, double endMass, double stepMass,
                          BSTR matLabFilename) override;
  // The setters copy the value and always succeed; they run outside the method frame.
  HRESULT put_MassListMatrixName(BSTR name) override;
  HRESULT put_ScanTimeMatrixName(BSTR name) override;
  HRESULT put_FileNameMatrixName(BSTR name) override;
  HRESULT put_IntensityMatrixName(BSTR name) override;
  HRESULT put_SaveFileNameMatrix(std::int32_t save) override;
  HRESULT put_UseScanTimeNotScanNumber(std::int32_t useScanTime) override;

  const MatLabOptions& options() const { return m_options; }

 private:
  MatLabOptions m_options;
};

}  // namespace curvix

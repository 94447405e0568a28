#pragma once
// The progress bar and the label of the form model as automation objects, so that a form can hand
// its controls to a component that knows them only as automation objects (the macro's MS/MS export
// engine advances a progress bar and captions a label this way).
//
// Each object is a view of a model the form owns (shared with it). Through the interface every
// property reads and writes. By name (IDispatch) the properties only read: the runtime gives each
// name a single member, so a put by name would reach the get.
//
// Failures: a value the model refuses gives E_INVALIDARG with an error object ("Invalid property
// value"); a null result pointer gives E_POINTER.
#include <memory>

#include "platform/automation/Object.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressBar.h"

namespace quorvex::ui {

struct IProgressBarControl : com::IDispatch {
  using Base = com::IDispatch;
  static constexpr com::IID kIID = com::guidOf("{279B61BE-7C05-4ADC-83C7-E7FE157E7CDA}");
  virtual com::HRESULT get_Value(double* value) = 0;
  virtual com::HRESULT put_Value(double value) = 0;
  virtual com::HRESULT get_Min(double* minimum) = 0;
  virtual com::HRESULT put_Min(double minimum) = 0;
  virtual com::HRESULT get_Max(double* maximum) = 0;
  virtual com::HRESULT put_Max(double maximum) = 0;
  static const com::InterfaceInfo& describe();
};

struct ILabelControl : com::IDispatch {
  using Base = com::IDispatch;
  static constexpr com::IID kIID = com::guidOf("{AA3BAB88-5ACD-4906-8B82-25F31BE1B63D}");
  virtual com::HRESULT get_Caption(com::BSTR* caption) = 0;
  virtual com::HRESULT put_Caption(com::BSTR caption) = 0;
  static const com::InterfaceInfo& describe();
};

class ProgressBarObject
    : public com::DispatchObject<ProgressBarObject, IProgressBarControl, com::SupportsErrorInfo> {
 public:
  explicit ProgressBarObject(std::shared_ptr<ProgressBar> bar);

  ProgressBar& model() { return *m_bar; }

  com::HRESULT get_Value(double* value) override;
  com::HRESULT put_Value(double value) override;
  com::HRESULT get_Min(double* minimum) override;
  com::HRESULT put_Min(double minimum) override;
  com::HRESULT get_Max(double* maximum) override;
  com::HRESULT put_Max(double maximum) override;

 private:
  std::shared_ptr<ProgressBar> m_bar;
};

class LabelObject : public com::DispatchObject<LabelObject, ILabelControl, com::SupportsErrorInfo> {
 public:
  explicit LabelObject(std::shared_ptr<Label> label);

  Label& model() { return *m_label; }

  com::HRESULT get_Caption(com::BSTR* caption) override;
  com::HRESULT put_Caption(com::BSTR caption) override;

 private:
  std::shared_ptr<Label> m_label;
};

}  // namespace quorvex::ui

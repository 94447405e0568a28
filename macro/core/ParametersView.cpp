/*
 * Each call here goes through object() first, so a view without an object raises error 91 before a
 * getter is reached.
 */
#include "macro/core/ParametersView.h"

#include "macro/settings/MacroError.h"

namespace macro {

IProcessingParameters* ParametersView::object() const {
  if (!m_params) throw MacroError(kErrorObjectNotSet, "Object variable or With block variable not set");
  return m_params.get();
}

// The getter takes the charge by address, so whatever it writes there changes this by-value copy,
// not the caller's variable.
std::int16_t ParametersView::getDefaultChargeStates(std::int16_t charge) const {
  IProcessingParameters* p = object();
  std::int16_t value = 0;
  if (const com::HRESULT hr = p->getDefaultChargeStates(&charge, &value); com::FAILED(hr))
    com::check(hr, p, IProcessingParameters::kIID);
  return value;
}

void ParametersView::DebugDump() const {
  IProcessingParameters* p = object();
  if (const com::HRESULT hr = p->DebugDump(); com::FAILED(hr)) com::check(hr, p, IProcessingParameters::kIID);
}

}  // namespace macro

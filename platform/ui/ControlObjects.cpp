/*
 * Forwards property calls on the automation objects to the shared ProgressBar and Label models and
 * turns the outcome into an HRESULT. Calls that may throw go through guarded(), which maps
 * exceptions to error codes; the progress bar's getters check the result pointer and copy the
 * number directly. The describe() functions list the getters alone, so the setters are reached
 * through the interface and not by name.
 */
#include "platform/ui/ControlObjects.h"

#include <stdexcept>

namespace quorvex::ui {
namespace {

// Runs a change on a model; the model's refusal becomes E_INVALIDARG with its text.
template <class Change>
com::HRESULT guarded(const char* source, Change&& change) {
  // The order of the handlers matters: std::exception is the base of the other two and would catch
  // them if it came first. Running out of memory sets no error text; the other failures record the
  // exception's message under the source name.
  try {
    change();
    return com::S_OK;
  } catch (const std::invalid_argument& e) {
    com::setThreadError(e.what(), source);
    return com::E_INVALIDARG;
  } catch (const std::bad_alloc&) {
    return com::E_OUTOFMEMORY;
  } catch (const std::exception& e) {
    com::setThreadError(e.what(), source);
    return com::E_FAIL;
  }
}

constexpr const char* kProgressBarSource = "ProgressBar";
constexpr const char* kLabelSource = "Label";

}  // namespace

const com::InterfaceInfo& IProgressBarControl::describe() {
  using namespace com;
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const InterfaceInfo info = InterfaceBuilder<IProgressBarControl>("IProgressBarControl", kIID,
                                                                          "IProgressBarControl Interface")
                                        .propertyGet<&IProgressBarControl::get_Value>("Value")
                                        .propertyGet<&IProgressBarControl::get_Min>("Min")
                                        .propertyGet<&IProgressBarControl::get_Max>("Max")
                                        .build();
  return info;
}

const com::InterfaceInfo& ILabelControl::describe() {
  using namespace com;
  static const InterfaceInfo info = InterfaceBuilder<ILabelControl>("ILabelControl", kIID, "ILabelControl Interface")
                                        .propertyGet<&ILabelControl::get_Caption>("Caption")
                                        .build();
  return info;
}

ProgressBarObject::ProgressBarObject(std::shared_ptr<ProgressBar> bar) : m_bar(std::move(bar)) {
  // A null model is replaced by a new one, so m_bar is never null and the methods use it
  // unchecked.
  if (!m_bar) m_bar = std::make_shared<ProgressBar>();
}

com::HRESULT ProgressBarObject::get_Value(double* value) {
  if (!value) return com::E_POINTER;
  *value = m_bar->value();
  return com::S_OK;
}

com::HRESULT ProgressBarObject::put_Value(double value) {
  // Capturing by reference is fine because guarded() runs the change before it returns.
  return guarded(kProgressBarSource, [&] { m_bar->setValue(value); });
}

com::HRESULT ProgressBarObject::get_Min(double* minimum) {
  if (!minimum) return com::E_POINTER;
  *minimum = m_bar->minimum();
  return com::S_OK;
}

com::HRESULT ProgressBarObject::put_Min(double minimum) {
  return guarded(kProgressBarSource, [&] { m_bar->setMinimum(minimum); });
}

com::HRESULT ProgressBarObject::get_Max(double* maximum) {
  if (!maximum) return com::E_POINTER;
  *maximum = m_bar->maximum();
  return com::S_OK;
}

com::HRESULT ProgressBarObject::put_Max(double maximum) {
  return guarded(kProgressBarSource, [&] { m_bar->setMaximum(maximum); });
}

LabelObject::LabelObject(std::shared_ptr<Label> label) : m_label(std::move(label)) {
  // As with the progress bar, the label object always has a model.
  if (!m_label) m_label = std::make_shared<Label>();
}

com::HRESULT LabelObject::get_Caption(com::BSTR* caption) {
  if (!caption) return com::E_POINTER;
  // Guarded although it only reads, since building the string can throw. *caption is assigned only
  // after the conversion succeeds, so an exception leaves the caller's variable untouched.
  return guarded(kLabelSource, [&] { *caption = com::bstrFromUtf8(m_label->caption()); });
}

com::HRESULT LabelObject::put_Caption(com::BSTR caption) {
  // The conversion to UTF-8 runs inside the guard too, so its exceptions become error codes like
  // those of the model.
  return guarded(kLabelSource, [&] { m_label->setCaption(com::utf8FromBstr(caption)); });
}

}  // namespace quorvex::ui

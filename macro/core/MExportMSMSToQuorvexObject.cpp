/*
 * Puts the export engine behind a COM automation interface. An export call checks its by-reference
 * pointers, turns the host's strings, objects and arrays into the engine's own types, and passes
 * them to the one engine that the object holds. The getters read that same engine, so they report
 * on the exports run before them on the same object. Each method body runs inside a frame that
 * hands failures back to the caller as result codes.
 */
#include "macro/core/MExportMSMSToQuorvexObject.h"

#include <algorithm>
#include <limits>

#include "macro/core/HostCalls.h"
#include "macro/settings/AutomationFrame.h"
#include "macro/settings/MacroError.h"
#include "macro/settings/MacroModule.h"
#include "macro/settings/NumberText.h"
#include "platform/system/AsciiCase.h"

namespace macro {
namespace {

using quorvex::ui::ILabelControl;
using quorvex::ui::IProgressBarControl;

// The interface-checked arguments of an export call.
struct ExportArguments {
  // UTF-8, converted from the caller's BSTR.
  std::string filePath;
  ParametersView params;
  // Null when the caller passed Nothing, as is the label below; the engine is then given a null
  // pointer.
  com::ComPtr<IProgressBarControl> progress;
  com::ComPtr<ILabelControl> label;
};

// Gathers the arguments that the export calls share. The label argument is the one pointer that
// may itself be null, because DoExport has no label parameter; the calls that have one check that
// pointer before they come here.
ExportArguments argumentsOf(com::BSTR* filePath, com::IUnknown** params, com::IUnknown** progress,
                            com::IUnknown** label) {
  // Comes before the first dereference; a null pointer is refused here instead of being read
  // through.
  requirePointers(filePath, params, progress);
  ExportArguments a;
  a.filePath = com::utf8FromBstr(*filePath);
  // The settings object is mandatory, so Nothing is refused with error 13, while the same Nothing
  // is accepted for the progress bar and the label.
  a.params = ParametersView(hostcall::require<IProcessingParameters>(*params));
  a.progress = hostcall::optional<IProgressBarControl>(*progress);
  if (label) a.label = hostcall::optional<ILabelControl>(*label);
  return a;
}

}  // namespace

// Copies the array with its lower bound, so a cycle number is looked up relative to that bound. An
// array with lower bound 1 holding True, False, True becomes lowerBound 1 and entries {true,
// false, true}, which speaks for cycles 1 to 3.
CycleSelection cycleSelectionOf(const com::SAFEARRAY* array) {
  if (!array) throw subscriptOutOfRangeError();
  // The element type must be settled before the data pointer is cast below, since a cast to the
  // wrong type would read elements of another size.
  if (array->vt != com::VT_BOOL) throw typeMismatchError();
  CycleSelection selection;
  selection.lowerBound = array->lowerBound;
  selection.entries.assign(array->count, false);
  const auto* values = static_cast<const com::VARIANT_BOOL*>(array->data);
  // Automation's True is -1, so the test is against VARIANT_FALSE and not against 1; any nonzero
  // element selects its cycle.
  for (std::uint32_t i = 0; i < array->count; ++i) selection.entries[i] = values[i] != com::VARIANT_FALSE;
  return selection;
}

const com::InterfaceInfo& IMExportMSMSToQuorvex::describe() {
  using namespace com;
  // Built on the first call and shared afterwards. The methods are listed in the order in which
  // the interface declares them, with one flag for each parameter; a new or changed method has to
  // be altered in both places.
  static const InterfaceInfo info =
      InterfaceBuilder<IMExportMSMSToQuorvex>("IMExportMSMSToQuorvex", kIID, "IMExportMSMSToQuorvex Interface")
          .method<&IMExportMSMSToQuorvex::GetQueryStringHelper>("GetQueryStringHelper", {RetVal})
          .method<&IMExportMSMSToQuorvex::DoExport>("DoExport", {InOut, InOut, InOut, InOut, InOut})
          .method<&IMExportMSMSToQuorvex::DoExportRange>("DoExportRange", {InOut, InOut, InOut, InOut, InOut, InOut, InOut})
          .method<&IMExportMSMSToQuorvex::DoExportSpecificCycles>("DoExportSpecificCycles",
                                                                  {InOut, InOut, InOut, InOut, InOut, InOut})
          .method<&IMExportMSMSToQuorvex::DoExportPrivate>("DoExportPrivate",
                                                           {InOut, InOut, InOut, InOut, InOut, InOut, InOut, InOut})
          .method<&IMExportMSMSToQuorvex::CancelExport>("CancelExport", {})
          .method<&IMExportMSMSToQuorvex::wasCancelled>("wasCancelled", {RetVal})
          .method<&IMExportMSMSToQuorvex::numSpectraInResult>("numSpectraInResult", {RetVal})
          .method<&IMExportMSMSToQuorvex::GetResultString>("GetResultString", {RetVal})
          .method<&IMExportMSMSToQuorvex::GetResultFilename>("GetResultFilename", {RetVal})
          .method<&IMExportMSMSToQuorvex::GetExportSummary>("GetExportSummary", {RetVal})
          .method<&IMExportMSMSToQuorvex::GetExportCount>("GetExportCount", {InOut, RetVal})
          .build();
  return info;
}

MExportMSMSToQuorvexObject::MExportMSMSToQuorvexObject() : DispatchObject(&macroModule()) {}

// Names the class and interface for the error report and turns what the body throws into the
// returned HRESULT. As a private template it can be defined here, ahead of its uses, because they
// are all in this source file.
template <class Body>
com::HRESULT MExportMSMSToQuorvexObject::frame(Body&& body) {
  return macroFrame(kMExportMSMSToQuorvexProgId, IMExportMSMSToQuorvex::kIID, std::forward<Body>(body));
}

com::HRESULT MExportMSMSToQuorvexObject::GetQueryStringHelper(IQuorvexStringHelper** result) {
  return frame([&] {
    requirePointers(result);
    QuorvexStringHelperObject& helper = m_engine.GetQueryStringHelper();
    // A COM caller releases the interface pointers it receives. Without this extra reference, that
    // release would take away one the engine still counts on.
    helper.AddRef();
    *result = &helper;
  });
}

com::HRESULT MExportMSMSToQuorvexObject::DoExport(com::BSTR* filePath, std::int32_t* sampleIndex,
                                                  com::IUnknown** params, com::IUnknown** progress,
                                                  std::int32_t* startCycle) {
  return frame([&] {
    requirePointers(sampleIndex, startCycle);
    ExportArguments a = argumentsOf(filePath, params, progress, nullptr);
    // The progress pointer is only lent: the local argument set keeps its reference until the
    // engine returns.
    m_engine.DoExport(a.filePath, *sampleIndex, std::move(a.params), a.progress.get(), *startCycle);
  });
}

com::HRESULT MExportMSMSToQuorvexObject::DoExportRange(com::BSTR* filePath, std::int32_t* sampleIndex,
                                                       com::IUnknown** params, com::IUnknown** progress,
                                                       std::int32_t* startCycle, std::int32_t* endCycle,
                                                       com::IUnknown** sampleNameLabel) {
  return frame([&] {
    // The pointer to the label variable is required even though the variable may hold Nothing.
    requirePointers(sampleIndex, startCycle, endCycle, sampleNameLabel);
    ExportArguments a = argumentsOf(filePath, params, progress, sampleNameLabel);
    m_engine.DoExportRange(a.filePath, *sampleIndex, std::move(a.params), a.progress.get(), *startCycle, *endCycle,
                           a.label.get());
  });
}

com::HRESULT MExportMSMSToQuorvexObject::DoExportSpecificCycles(com::BSTR* filePath, std::int32_t* sampleIndex,
                                                                com::IUnknown** params, com::IUnknown** progress,
                                                                com::IUnknown** sampleNameLabel,
                                                                com::SAFEARRAY** useCycles) {
  return frame([&] {
    requirePointers(sampleIndex, sampleNameLabel, useCycles);
    ExportArguments a = argumentsOf(filePath, params, progress, sampleNameLabel);
    // The selection is a copy, so a script that changes its array while events run in mid-export
    // does not alter the running export.
    const CycleSelection selection = cycleSelectionOf(*useCycles);
    m_engine.DoExportSpecificCycles(a.filePath, *sampleIndex, std::move(a.params), a.progress.get(), a.label.get(),
                                    selection);
  });
}

com::HRESULT MExportMSMSToQuorvexObject::DoExportPrivate(com::BSTR* filePath, std::int32_t* sampleIndex,
                                                         com::IUnknown** params, com::IUnknown** progress,
                                                         std::int32_t* startCycle, std::int32_t* endCycle,
                                                         com::IUnknown** sampleNameLabel, com::SAFEARRAY** useCycles) {
  return frame([&] {
    requirePointers(sampleIndex, startCycle, endCycle, sampleNameLabel, useCycles);
    ExportArguments a = argumentsOf(filePath, params, progress, sampleNameLabel);
    const CycleSelection selection = cycleSelectionOf(*useCycles);
    m_engine.DoExportPrivate(a.filePath, *sampleIndex, std::move(a.params), a.progress.get(), *startCycle, *endCycle,
                             a.label.get(), selection);
  });
}

com::HRESULT MExportMSMSToQuorvexObject::CancelExport() {
  // Usually arrives while an export call on the same object is still on the stack, from an event
  // handler the engine has let run.
  return frame([&] { m_engine.CancelExport(); });
}

com::HRESULT MExportMSMSToQuorvexObject::wasCancelled(com::VARIANT_BOOL* result) {
  return frame([&] {
    requirePointers(result);
    *result = com::toVariantBool(m_engine.wasCancelled());
  });
}

com::HRESULT MExportMSMSToQuorvexObject::numSpectraInResult(std::int32_t* result) {
  return frame([&] {
    requirePointers(result);
    *result = m_engine.numSpectraInResult();
  });
}

com::HRESULT MExportMSMSToQuorvexObject::GetResultString(com::BSTR* result) {
  return frame([&] {
    requirePointers(result);
    *result = com::bstrFromUtf8(m_engine.GetResultString());
  });
}

com::HRESULT MExportMSMSToQuorvexObject::GetResultFilename(com::BSTR* result) {
  return frame([&] {
    requirePointers(result);
    *result = com::bstrFromUtf8(m_engine.GetResultFilename());
  });
}

}  // namespace macro

namespace macro {

com::HRESULT MExportMSMSToQuorvexObject::GetExportSummary(com::BSTR* result) {
  return frame([&] {
    requirePointers(result);
    *result = com::bstrFromUtf8(m_engine.exportSummary().text());
  });
}

com::HRESULT MExportMSMSToQuorvexObject::GetExportCount(com::BSTR* name, std::int32_t* result) {
  return frame([&] {
    requirePointers(name, result);
    const std::string wanted = com::utf8FromBstr(*name);
    for (const ExportSummary::Entry& e : ExportSummary::entries()) {
      if (!quorvex::system::equalsIgnoringAsciiCase(wanted, e.name)) continue;
      // The entry holds a pointer to a member of the summary, which is applied to this engine's
      // counts. They are 64-bit and the result is a Long, so the value is capped: 3,000,000,000
      // would be returned as 2,147,483,647 and not wrap to a negative number.
      const std::int64_t count = m_engine.exportSummary().*e.count;
      *result = static_cast<std::int32_t>(std::min<std::int64_t>(count, std::numeric_limits<std::int32_t>::max()));
      return;
    }
    // Reached when no entry matched; the caller's result variable has not been written.
    throw MacroError(kErrorMacro, "GetExportCount: there is no export count named \"" + wanted + "\".");
  });
}

}  // namespace macro

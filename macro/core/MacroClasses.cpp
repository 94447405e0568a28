/*
 * Holds the table of automation classes that can be created by CLSID, each with its registration
 * data and a function that makes its class factory. Registration can walk the whole table, while a
 * request for one class finds its row by CLSID and then calls the row's function. A new class
 * needs a row here to be found.
 */
#include "macro/core/MacroClasses.h"

#include <vector>

#include "macro/core/MExportMSMSToQuorvexObject.h"
#include "macro/core/MExportMSToQuorvexObject.h"
#include "macro/core/MSpectrumObject.h"
#include "macro/core/ProcessClass.h"
#include "macro/core/QuorvexStringHelperObject.h"
#include "macro/core/QuorvexWebSearchObject.h"
#include "macro/core/TuviFileInfoObject.h"
#include "macro/settings/MacroModule.h"
#include "macro/settings/ProcessingParametersObject.h"

namespace macro {
namespace {

template <class Object>
com::ComPtr<com::IClassFactory> factoryOf() {
  // Each call makes a new factory tied to the macro module. The table stores only the function's
  // address, so building it creates no factories.
  return com::ComPtr<com::IClassFactory>(com::ClassFactory<Object>::create(&macroModule()));
}

// One ProgID per class: the versioned and version-independent forms are the same text, so the
// version-independent one stays empty.
MacroClass entry(const com::CLSID& clsid, const char* progId, const char* className,
                 com::ComPtr<com::IClassFactory> (*factory)()) {
  // "Apartment" is the COM threading model under which objects live in a single-threaded
  // apartment. The description is put together from the class name, for example "MSpectrum Class".
  return MacroClass{com::ClassRegistration{clsid, progId, "", std::string(className) + " Class", "Apartment", std::nullopt},
                    factory};
}

}  // namespace

std::span<const MacroClass> macroClasses() {
  // Built once on first use and not changed afterwards, so spans and row pointers handed out stay
  // valid.
  static const std::vector<MacroClass> table = {
      entry(kProcessClassClsid, kProcessClassProgId, "ProcessClass", &factoryOf<ProcessClassObject>),
      entry(kTuviFileInfoClsid, kTuviFileInfoProgId, "TuviFileInfo", &factoryOf<TuviFileInfoObject>),
      entry(kProcessingParametersClsid, kProcessingParametersProgId, "ProcessingParameters",
            &factoryOf<ProcessingParametersObject>),
      entry(kQuorvexStringHelperClsid, kQuorvexStringHelperProgId, "QuorvexStringHelper",
            &factoryOf<QuorvexStringHelperObject>),
      entry(kMSpectrumClsid, kMSpectrumProgId, "MSpectrum", &factoryOf<MSpectrumObject>),
      entry(kMExportMSMSToQuorvexClsid, kMExportMSMSToQuorvexProgId, "MExportMSMSToQuorvex",
            &factoryOf<MExportMSMSToQuorvexObject>),
      entry(kMExportMSToQuorvexClsid, kMExportMSToQuorvexProgId, "MExportMSToQuorvex",
            &factoryOf<MExportMSToQuorvexObject>),
      entry(kQuorvexWebSearchClsid, kQuorvexWebSearchProgId, "QuorvexWebSearch", &factoryOf<QuorvexWebSearchObject>),
  };
  return table;
}

const MacroClass* findMacroClass(const com::CLSID& clsid) {
  for (const MacroClass& c : macroClasses())
    if (c.registration.clsid == clsid) return &c;
  // An unknown CLSID gives null, which callers must test before they use the row.
  return nullptr;
}

}  // namespace macro

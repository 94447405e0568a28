/*
 * Holds the constant table that ties each class of the library to its CLSID, its interface, its
 * registered name and a function that makes its class object. The registry strings are not stored:
 * they are put together from a row's registryName when asked for, and registration() gathers them
 * into one record. A lookup by CLSID walks the rows and returns a pointer into the table, whose
 * makeClassObject the caller can then use. The table is const with static storage, so those
 * pointers and the span stay valid while the module is loaded.
 */
#include "mathlib/frame/ClassTable.h"

#include <array>

#include "mathlib/frame/CurvixVersionObject.h"
#include "mathlib/frame/FFTCurvix.h"
#include "mathlib/frame/GeneralCurvix.h"
#include "mathlib/frame/MatLabUtils.h"
#include "mathlib/frame/ProcessingCurvix.h"
#include "mathlib/frame/SimpleCurvix.h"
#include "mathlib/frame/XYBinary.h"

namespace curvix {

namespace {

// The library's objects count themselves in the module; the class object
// counts only its locks.
template <class T>
com::IClassFactory* makeClassObject(com::ModuleCounter* module) {
  // detach() gives up the smart pointer's reference without releasing it, so the caller owns the
  // reference and must release it.
  return com::ClassFactory<T>::create(module).detach();
}

// The IID and the describe function both come from I, so they cannot disagree; interfaceName is
// typed by hand and has to match.
template <class T, class I>
constexpr CurvixClass entry(const char* className, const com::CLSID& clsid, const char* interfaceName,
                            const char* registryName, int script, bool supportsErrorInfo) {
  return CurvixClass{className,         clsid,          interfaceName, I::kIID, registryName, script,
                     supportsErrorInfo, &I::describe, &makeClassObject<T>};
}

// More rows than kCurvixClassCount do not compile, but fewer do: the rows left over would hold
// null names and function pointers.
const std::array<CurvixClass, kCurvixClassCount> kClasses = {
    entry<GeneralCurvix, IGeneralCurvix>("GeneralCurvix", kGeneralCurvixClsid, "IGeneralCurvix", "GeneralMathUtils",
                                         101, true),
    entry<SimpleCurvix, ISimpleCurvix>("SimpleCurvix", kSimpleCurvixClsid, "ISimpleCurvix", "SimpleCurvix", 102,
                                       false),
    entry<FFTCurvix, IFFTCurvix>("FFTCurvix", kFFTCurvixClsid, "IFFTCurvix", "FFTCurvix", 103, true),
    entry<MatLabUtils, IMatLabUtils>("MatLabUtils", kMatLabUtilsClsid, "IMatLabUtils", "MatLabUtils", 104, true),
    entry<ProcessingCurvix, IProcessingCurvix>("ProcessingCurvix", kProcessingCurvixClsid, "IProcessingCurvix",
                                               "ProcessingCurvix", 105, true),
    entry<CurvixVersionObject, ICurvixVersionObject>("CurvixVersionObject", kCurvixVersionObjectClsid,
                                                     "ICurvixVersionObject", "CurvixVersionObject", 106, false),
    entry<XYBinary, IXYBinary>("XYBinary", kXYBinaryClsid, "IXYBinary", "XYBinary", 108, true),
};

}  // namespace

std::string CurvixClass::progId() const { return versionIndependentProgId() + ".1"; }

std::string CurvixClass::versionIndependentProgId() const { return std::string("Curvix.") + registryName; }

std::string CurvixClass::description() const { return std::string(registryName) + " Class"; }

com::ClassRegistration CurvixClass::registration() const {
  com::ClassRegistration r;
  r.clsid = clsid;
  r.progId = progId();
  r.versionIndependentProgId = versionIndependentProgId();
  r.description = description();
  r.threadingModel = "Apartment";
  r.typeLib = kCurvixLibId;
  return r;
}

std::span<const CurvixClass> curvixClasses() { return kClasses; }

const CurvixClass* findCurvixClass(const com::CLSID& clsid) {
  for (const CurvixClass& c : kClasses)
    if (c.clsid == clsid) return &c;
  return nullptr;
}

}  // namespace curvix

/*
 * Builds the run-time tables through which scripts and by-name callers reach the host objects'
 * methods. Each describe() pairs member pointers with the names they are called by and marks every
 * parameter as input, output or return value. A table is a function-local static, built on the
 * first call and returned by reference from then on, so it does not depend on the start-up order
 * of other source files. Derived interfaces take in their base's table through inherit(), and the
 * argument of that call builds the base table first if nothing has asked for it yet.
 */
#include "macro/host/HostInterfaces.h"

namespace host {

using namespace com;

// The braces hold one flag per C++ parameter, in order: GetX(index, x) is {In, RetVal}, so a
// script passes the index and gets x as the result of the call. A signature changed in the header
// needs its flags changed here too.
const InterfaceInfo& HostXYData::describe() {
  // GetPoint, GetYRange and FindMaxInXRange each yield two values, so these are marked Out and
  // come back through arguments; RetVal is kept for methods with a single result.
  static const InterfaceInfo info = InterfaceBuilder<HostXYData>("HostXYData", kIID, "HostXYData Interface")
      .method<&HostXYData::GetX>("GetX", {In, RetVal})
      .method<&HostXYData::GetY>("GetY", {In, RetVal})
      .method<&HostXYData::GetNumberOfPoints>("GetNumberOfPoints", {RetVal})
      .method<&HostXYData::GetXUnits>("GetXUnits", {RetVal})
      .method<&HostXYData::GetTitle>("GetTitle", {RetVal})
      .method<&HostXYData::SetPoint>("SetPoint", {In, In, In})
      .method<&HostXYData::AddPoint>("AddPoint", {In, In})
      .method<&HostXYData::GetPoint>("GetPoint", {In, Out, Out})
      .method<&HostXYData::GetYRange>("GetYRange", {Out, Out})
      .method<&HostXYData::FindMaxInXRange>("FindMaxInXRange", {In, In, Out, Out})
      .method<&HostXYData::AppendToTitle>("AppendToTitle", {In})
      .method<&HostXYData::FindIndexOfX>("FindIndexOfX", {In, In, RetVal})
      .method<&HostXYData::AddXYData>("AddXYData", {In, In})
      .method<&HostXYData::EnableDataEvents>("EnableDataEvents", {In})
      .method<&HostXYData::SetNumberOfPoints>("SetNumberOfPoints", {In})
      .method<&HostXYData::SetY>("SetY", {In, In})
      .method<&HostXYData::SetUserValue>("SetUserValue", {In, In})
      .method<&HostXYData::GetUserValue>("GetUserValue", {In, RetVal})
      .build();
  return info;
}

// Only the centroid flag is added here. Point methods such as GetX can be called by name on a
// spectrum because the HostXYData table is inherited.
const InterfaceInfo& HostSpectrum::describe() {
  static const InterfaceInfo info = InterfaceBuilder<HostSpectrum>("HostSpectrum", kIID, "HostSpectrum Interface")
      .inherit(HostXYData::describe())
      .method<&HostSpectrum::IsCentroided>("IsCentroided", {RetVal})
      .method<&HostSpectrum::SetCentroided>("SetCentroided", {In})
      .build();
  return info;
}

// Load's five parameters are all inputs: it returns no data itself, and the loaded points are read
// afterwards through the inherited point methods.
const InterfaceInfo& HostFileSpectrum::describe() {
  static const InterfaceInfo info = InterfaceBuilder<HostFileSpectrum>("HostFileSpectrum", kIID, "HostFileSpectrum Interface")
      .inherit(HostSpectrum::describe())
      .method<&HostFileSpectrum::Load>("Load", {In, In, In, In, In})
      .method<&HostFileSpectrum::SetDataFile>("SetDataFile", {In})
      .build();
  return info;
}

// Inherits from HostXYData directly, not from HostSpectrum, so this table has no IsCentroided or
// SetCentroided. Load takes no time range, unlike the one of HostFileSpectrum.
const InterfaceInfo& HostFileChromatogram::describe() {
  static const InterfaceInfo info = InterfaceBuilder<HostFileChromatogram>("HostFileChromatogram", kIID, "HostFileChromatogram Interface")
      .inherit(HostXYData::describe())
      .method<&HostFileChromatogram::Load>("Load", {In, In, In})
      .method<&HostFileChromatogram::GetDataFileName>("GetDataFileName", {RetVal})
      .method<&HostFileChromatogram::SetDataFile>("SetDataFile", {In})
      .method<&HostFileChromatogram::GetSampleIndex>("GetSampleIndex", {RetVal})
      .method<&HostFileChromatogram::GetPeriodIndex>("GetPeriodIndex", {RetVal})
      .method<&HostFileChromatogram::GetExperimentIndex>("GetExperimentIndex", {RetVal})
      .build();
  return info;
}

const InterfaceInfo& HostExperiment::describe() {
  static const InterfaceInfo info = InterfaceBuilder<HostExperiment>("HostExperiment", kIID, "HostExperiment Interface")
      .method<&HostExperiment::GetScanType>("GetScanType", {RetVal})
      .method<&HostExperiment::GetFixedMass>("GetFixedMass", {RetVal})
      .build();
  return info;
}

// GetExperiment returns an interface pointer as its RetVal, so a script can call on into the
// experiment; by COM convention a C++ caller owns the returned reference and releases it.
const InterfaceInfo& HostPeriod::describe() {
  static const InterfaceInfo info = InterfaceBuilder<HostPeriod>("HostPeriod", kIID, "HostPeriod Interface")
      .method<&HostPeriod::GetExperiment>("GetExperiment", {In, RetVal})
      .method<&HostPeriod::GetNumberOfExperiments>("GetNumberOfExperiments", {RetVal})
      .build();
  return info;
}

// The inputs differ between look-alike methods: GetCycleAtTime takes sample, experiment and time,
// with no period, while GetCycleTime takes sample, period, experiment and cycle. By-name callers
// get no compiler check of that order.
const InterfaceInfo& HostDataFile::describe() {
  static const InterfaceInfo info = InterfaceBuilder<HostDataFile>("HostDataFile", kIID, "HostDataFile Interface")
      .method<&HostDataFile::GetNumberOfPeriods>("GetNumberOfPeriods", {In, RetVal})
      .method<&HostDataFile::GetNumberOfCycles>("GetNumberOfCycles", {In, In, RetVal})
      .method<&HostDataFile::GetCycleAtTime>("GetCycleAtTime", {In, In, In, RetVal})
      .method<&HostDataFile::GetNumberOfSamples>("GetNumberOfSamples", {RetVal})
      .method<&HostDataFile::GetExperiment>("GetExperiment", {In, In, In, RetVal})
      .method<&HostDataFile::GetNumberOfExperiments>("GetNumberOfExperiments", {In, In, RetVal})
      .method<&HostDataFile::GetPeriod>("GetPeriod", {In, In, RetVal})
      .method<&HostDataFile::IsAcquiring>("IsAcquiring", {RetVal})
      .method<&HostDataFile::GetFileName>("GetFileName", {RetVal})
      .method<&HostDataFile::GetCycleTime>("GetCycleTime", {In, In, In, In, RetVal})
      .method<&HostDataFile::GetSampleName>("GetSampleName", {In, RetVal})
      .method<&HostDataFile::GetPrecursorCharge>("GetPrecursorCharge", {In, In, In, In, RetVal})
      .build();
  return info;
}

const InterfaceInfo& HostFileOpener::describe() {
  static const InterfaceInfo info = InterfaceBuilder<HostFileOpener>("HostFileOpener", kIID, "HostFileOpener Interface")
      .method<&HostFileOpener::OpenDataFile>("OpenDataFile", {In, In, RetVal})
      .build();
  return info;
}

// Built on the HostSpectrum table, so pane data answers the point, centroid and origin methods by
// name through one object.
const InterfaceInfo& HostPaneData::describe() {
  static const InterfaceInfo info = InterfaceBuilder<HostPaneData>("HostPaneData", kIID, "HostPaneData Interface")
      .inherit(HostSpectrum::describe())
      .method<&HostPaneData::GetTuviFileObject>("GetTuviFileObject", {RetVal})
      .method<&HostPaneData::GetPeriodNumber>("GetPeriodNumber", {RetVal})
      .method<&HostPaneData::GetExperimentNumber>("GetExperimentNumber", {RetVal})
      .method<&HostPaneData::GetSampleNumber>("GetSampleNumber", {RetVal})
      .method<&HostPaneData::GetStartTime>("GetStartTime", {RetVal})
      .build();
  return info;
}

// Data is typed as HostXYData, so a C++ caller that needs the origin methods of HostPaneData has
// to query for that interface or call them by name.
const InterfaceInfo& HostPane::describe() {
  static const InterfaceInfo info = InterfaceBuilder<HostPane>("HostPane", kIID, "HostPane Interface")
      .method<&HostPane::Data>("Data", {RetVal})
      .build();
  return info;
}

const InterfaceInfo& HostPaneList::describe() {
  static const InterfaceInfo info = InterfaceBuilder<HostPaneList>("HostPaneList", kIID, "HostPaneList Interface")
      .method<&HostPaneList::Item>("Item", {In, RetVal})
      .method<&HostPaneList::ActivePaneIndex>("ActivePaneIndex", {RetVal})
      .build();
  return info;
}

// Both ends are in minutes, while HostFileSpectrum::Load takes seconds: a selection starting at
// 1.5 has to be passed on as 90.
const InterfaceInfo& HostSelection::describe() {
  static const InterfaceInfo info = InterfaceBuilder<HostSelection>("HostSelection", kIID, "HostSelection Interface")
      .method<&HostSelection::Start>("Start", {RetVal})
      .method<&HostSelection::End>("End", {RetVal})
      .build();
  return info;
}

const InterfaceInfo& HostSelectionList::describe() {
  static const InterfaceInfo info = InterfaceBuilder<HostSelectionList>("HostSelectionList", kIID, "HostSelectionList Interface")
      .method<&HostSelectionList::Count>("Count", {RetVal})
      .method<&HostSelectionList::Item>("Item", {In, RetVal})
      .build();
  return info;
}

// Two walks start here: Panes, Item, Data leads to the points shown, and Selections, Item, Start
// and End lead to the marked time ranges.
const InterfaceInfo& HostGraphWindow::describe() {
  static const InterfaceInfo info = InterfaceBuilder<HostGraphWindow>("HostGraphWindow", kIID, "HostGraphWindow Interface")
      .method<&HostGraphWindow::Panes>("Panes", {RetVal})
      .method<&HostGraphWindow::Selections>("Selections", {RetVal})
      .build();
  return info;
}

// The empty braces mean no parameters at all. The command works on whichever spectrum is active,
// so the caller has to make sure the intended one is active before the call.
const InterfaceInfo& HostSpectrumCommands::describe() {
  static const InterfaceInfo info = InterfaceBuilder<HostSpectrumCommands>("HostSpectrumCommands", kIID, "HostSpectrumCommands Interface")
      .method<&HostSpectrumCommands::CentroidActiveSpectrum>("CentroidActiveSpectrum", {})
      .build();
  return info;
}

const InterfaceInfo& HostApplication::describe() {
  static const InterfaceInfo info = InterfaceBuilder<HostApplication>("HostApplication", kIID, "HostApplication Interface")
      .method<&HostApplication::ActiveGraphWindow>("ActiveGraphWindow", {RetVal})
      .method<&HostApplication::SpectrumCommands>("SpectrumCommands", {RetVal})
      .build();
  return info;
}

}  // namespace host

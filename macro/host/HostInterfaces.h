#pragma once
// The host workstation's data and window objects, as the macro and the
// math library call them. Points and samples count from 1; periods,
// experiments and cycles from 0; times are in seconds unless marked.
// Every interface is dual: the vtable for C++ callers, IDispatch (from the
// table of describe()) for scripts and by-name calls.
#include <cstdint>

#include "platform/automation/Dispatch.h"

namespace host {

using com::BSTR;
using com::HRESULT;
using com::IUnknown;
using com::VARIANT_BOOL;

struct HostXYData : com::IDispatch {
  using Base = com::IDispatch;
  static constexpr com::IID kIID = com::guidOf("{5F25920F-611C-11D1-A9C6-0060977F5C78}");
  virtual HRESULT GetX(std::int32_t index, double* x) = 0;
  virtual HRESULT GetY(std::int32_t index, double* y) = 0;
  virtual HRESULT GetNumberOfPoints(std::int32_t* count) = 0;
  virtual HRESULT GetXUnits(BSTR* units) = 0;  // "min" for a chromatogram
  virtual HRESULT GetTitle(BSTR* title) = 0;
  virtual HRESULT SetPoint(std::int32_t index, double x, double y) = 0;
  virtual HRESULT AddPoint(double x, double y) = 0;
  virtual HRESULT GetPoint(std::int32_t index, double* x, double* y) = 0;
  virtual HRESULT GetYRange(double* low, double* high) = 0;  // 0, 0 when empty
  // The most intense point with x1 <= X <= x2 (the first of equals):
  // its Y and its index; 0 and 0 when the range holds no point.
  virtual HRESULT FindMaxInXRange(double x1, double x2, double* maxY, std::int32_t* index) = 0;
  virtual HRESULT AppendToTitle(BSTR text) = 0;
  // Index of the point for X = x in data sorted by X: mode 0 the last point
  // with X <= x, mode 1 the nearest point, mode 2 the first point with
  // X >= x; clamped to 1..count; 0 when the object is empty.
  virtual HRESULT FindIndexOfX(double x, std::int32_t mode, std::int32_t* index) = 0;
  // Adds the other object's intensities in: a point within tolerance of one
  // of ours adds its Y to it, any other point is inserted in X order.
  virtual HRESULT AddXYData(IUnknown* other, double tolerance) = 0;
  virtual HRESULT EnableDataEvents(std::int32_t enabled) = 0;
  virtual HRESULT SetNumberOfPoints(std::int32_t count) = 0;
  virtual HRESULT SetY(std::int32_t index, double y) = 0;
  virtual HRESULT SetUserValue(std::int32_t index, std::int32_t value) = 0;  // a centroid's charge
  virtual HRESULT GetUserValue(std::int32_t index, std::int32_t* value) = 0;
  static const com::InterfaceInfo& describe();
};

// The points of an XY object as one block, for callers that move whole spectra: an optional
// interface, asked for with QueryInterface, as automation objects offer a faster interface beside
// their dual one. It changes no result: each member does what the point calls it names do. A
// caller of an object without it goes point by point. xy holds x then y of each point (2 * count
// values); indexes are 1-based.
struct HostXYBlock : IUnknown {
  using Base = IUnknown;
  static constexpr com::IID kIID = com::guidOf("{A3C1E5D2-4B7F-4E19-8D2A-6F0B9C3E1A10}");
  // GetPoint of points first .. first + count - 1 into xy. Fails with DISP_E_BADINDEX, writing
  // nothing, unless all of them are there (count 0: any first).
  virtual HRESULT GetPoints(std::int32_t first, std::int32_t count, double* xy) = 0;
  // SetNumberOfPoints(count), then SetPoint(i, x, y) of each point of xy (user values of the points
  // kept stay as they were, those of new points are 0); one change notification.
  virtual HRESULT SetPoints(std::int32_t count, const double* xy) = 0;
  // SetPoints with the points first .. first + count - 1 of source (any HostXYData), read as
  // GetPoints reads them, without a caller's buffer in between; source may be this object.
  virtual HRESULT CopyPoints(IUnknown* source, std::int32_t first, std::int32_t count) = 0;
};

struct HostSpectrum : HostXYData {
  using Base = HostXYData;
  static constexpr com::IID kIID = com::guidOf("{A3C1E5D2-4B7F-4E19-8D2A-6F0B9C3E1A01}");
  virtual HRESULT IsCentroided(VARIANT_BOOL* centroided) = 0;
  virtual HRESULT SetCentroided(VARIANT_BOOL centroided) = 0;
  static const com::InterfaceInfo& describe();
};

struct HostFileSpectrum : HostSpectrum {
  using Base = HostSpectrum;
  static constexpr com::IID kIID = com::guidOf("{A3C1E5D2-4B7F-4E19-8D2A-6F0B9C3E1A02}");
  // Sums every scan of the experiment whose time lies in [startTime,
  // endTime]; equal times load the scan at that time.
  virtual HRESULT Load(std::int32_t sample, std::int32_t period, std::int32_t experiment, double startTime,
                       double endTime) = 0;
  virtual HRESULT SetDataFile(BSTR path) = 0;
  static const com::InterfaceInfo& describe();
};

// One point per cycle: X the cycle's time in minutes, Y the experiment's
// total ion current in it (0 when it produced no scan).
struct HostFileChromatogram : HostXYData {
  using Base = HostXYData;
  static constexpr com::IID kIID = com::guidOf("{A3C1E5D2-4B7F-4E19-8D2A-6F0B9C3E1A03}");
  virtual HRESULT Load(std::int32_t sample, std::int32_t period, std::int32_t experiment) = 0;
  virtual HRESULT GetDataFileName(BSTR* path) = 0;
  virtual HRESULT SetDataFile(BSTR path) = 0;
  virtual HRESULT GetSampleIndex(std::int32_t* sample) = 0;
  virtual HRESULT GetPeriodIndex(std::int32_t* period) = 0;
  virtual HRESULT GetExperimentIndex(std::int32_t* experiment) = 0;
  static const com::InterfaceInfo& describe();
};

struct HostExperiment : com::IDispatch {
  using Base = com::IDispatch;
  static constexpr com::IID kIID = com::guidOf("{A3C1E5D2-4B7F-4E19-8D2A-6F0B9C3E1A04}");
  virtual HRESULT GetScanType(std::int32_t* scanType) = 0;
  virtual HRESULT GetFixedMass(double* fixedMass) = 0;
  static const com::InterfaceInfo& describe();
};

struct HostPeriod : com::IDispatch {
  using Base = com::IDispatch;
  static constexpr com::IID kIID = com::guidOf("{A3C1E5D2-4B7F-4E19-8D2A-6F0B9C3E1A05}");
  virtual HRESULT GetExperiment(std::int32_t experiment, HostExperiment** result) = 0;
  virtual HRESULT GetNumberOfExperiments(std::int32_t* count) = 0;
  static const com::InterfaceInfo& describe();
};

struct HostDataFile : com::IDispatch {
  using Base = com::IDispatch;
  static constexpr com::IID kIID = com::guidOf("{A3C1E5D2-4B7F-4E19-8D2A-6F0B9C3E1A06}");
  virtual HRESULT GetNumberOfPeriods(std::int32_t sample, std::int32_t* count) = 0;
  virtual HRESULT GetNumberOfCycles(std::int32_t sample, std::int32_t period, std::int32_t* count) = 0;
  virtual HRESULT GetCycleAtTime(std::int32_t sample, std::int32_t experiment, double time, std::int32_t* cycle) = 0;
  virtual HRESULT GetNumberOfSamples(std::int32_t* count) = 0;
  virtual HRESULT GetExperiment(std::int32_t sample, std::int32_t period, std::int32_t experiment,
                                HostExperiment** result) = 0;
  virtual HRESULT GetNumberOfExperiments(std::int32_t sample, std::int32_t period, std::int32_t* count) = 0;
  virtual HRESULT GetPeriod(std::int32_t sample, std::int32_t period, HostPeriod** result) = 0;
  virtual HRESULT IsAcquiring(VARIANT_BOOL* acquiring) = 0;
  virtual HRESULT GetFileName(BSTR* path) = 0;
  virtual HRESULT GetCycleTime(std::int32_t sample, std::int32_t period, std::int32_t experiment, std::int32_t cycle,
                               double* time) = 0;
  virtual HRESULT GetSampleName(std::int32_t sample, BSTR* name) = 0;
  // The precursor charge the file records for the experiment's scan in that
  // cycle: 0 when the scan has none (or the experiment produced no scan
  // there); negative for a negative ion.
  virtual HRESULT GetPrecursorCharge(std::int32_t sample, std::int32_t period, std::int32_t experiment,
                                     std::int32_t cycle, std::int32_t* charge) = 0;
  static const com::InterfaceInfo& describe();
};

struct HostFileOpener : com::IDispatch {
  using Base = com::IDispatch;
  static constexpr com::IID kIID = com::guidOf("{A3C1E5D2-4B7F-4E19-8D2A-6F0B9C3E1A07}");
  virtual HRESULT OpenDataFile(BSTR path, std::int32_t sample, HostDataFile** result) = 0;
  static const com::InterfaceInfo& describe();
};

// The data object shown in a pane: a spectrum or chromatogram that also
// answers, by name, where it comes from.
struct HostPaneData : HostSpectrum {
  using Base = HostSpectrum;
  static constexpr com::IID kIID = com::guidOf("{A3C1E5D2-4B7F-4E19-8D2A-6F0B9C3E1A08}");
  virtual HRESULT GetTuviFileObject(HostDataFile** file) = 0;
  virtual HRESULT GetPeriodNumber(std::int32_t* period) = 0;
  virtual HRESULT GetExperimentNumber(std::int32_t* experiment) = 0;
  virtual HRESULT GetSampleNumber(std::int32_t* sample) = 0;
  virtual HRESULT GetStartTime(double* time) = 0;
  static const com::InterfaceInfo& describe();
};

struct HostPane : com::IDispatch {
  using Base = com::IDispatch;
  static constexpr com::IID kIID = com::guidOf("{A3C1E5D2-4B7F-4E19-8D2A-6F0B9C3E1A09}");
  virtual HRESULT Data(HostXYData** data) = 0;
  static const com::InterfaceInfo& describe();
};

struct HostPaneList : com::IDispatch {
  using Base = com::IDispatch;
  static constexpr com::IID kIID = com::guidOf("{A3C1E5D2-4B7F-4E19-8D2A-6F0B9C3E1A0A}");
  virtual HRESULT Item(std::int32_t index, HostPane** pane) = 0;
  virtual HRESULT ActivePaneIndex(std::int32_t* index) = 0;
  static const com::InterfaceInfo& describe();
};

struct HostSelection : com::IDispatch {
  using Base = com::IDispatch;
  static constexpr com::IID kIID = com::guidOf("{A3C1E5D2-4B7F-4E19-8D2A-6F0B9C3E1A0B}");
  virtual HRESULT Start(double* minutes) = 0;
  virtual HRESULT End(double* minutes) = 0;
  static const com::InterfaceInfo& describe();
};

struct HostSelectionList : com::IDispatch {
  using Base = com::IDispatch;
  static constexpr com::IID kIID = com::guidOf("{A3C1E5D2-4B7F-4E19-8D2A-6F0B9C3E1A0C}");
  virtual HRESULT Count(std::int32_t* count) = 0;
  virtual HRESULT Item(std::int32_t index, HostSelection** selection) = 0;  // 1-based; may yield nothing
  static const com::InterfaceInfo& describe();
};

struct HostGraphWindow : com::IDispatch {
  using Base = com::IDispatch;
  static constexpr com::IID kIID = com::guidOf("{A3C1E5D2-4B7F-4E19-8D2A-6F0B9C3E1A0D}");
  virtual HRESULT Panes(HostPaneList** panes) = 0;
  virtual HRESULT Selections(HostSelectionList** selections) = 0;
  static const com::InterfaceInfo& describe();
};

struct HostSpectrumCommands : com::IDispatch {
  using Base = com::IDispatch;
  static constexpr com::IID kIID = com::guidOf("{A3C1E5D2-4B7F-4E19-8D2A-6F0B9C3E1A0E}");
  virtual HRESULT CentroidActiveSpectrum() = 0;
  static const com::InterfaceInfo& describe();
};

struct HostApplication : com::IDispatch {
  using Base = com::IDispatch;
  static constexpr com::IID kIID = com::guidOf("{A3C1E5D2-4B7F-4E19-8D2A-6F0B9C3E1A0F}");
  virtual HRESULT ActiveGraphWindow(HostGraphWindow** window) = 0;  // null when none
  virtual HRESULT SpectrumCommands(HostSpectrumCommands** commands) = 0;
  static const com::InterfaceInfo& describe();
};

// Class identifiers and ProgIDs of the host's creatable classes.
inline constexpr com::CLSID kHostApplicationClsid = com::guidOf("{B7D40E11-2C5A-4F3E-9A17-3E6D8C1F0B01}");
inline constexpr com::CLSID kHostFileOpenerClsid = com::guidOf("{B7D40E11-2C5A-4F3E-9A17-3E6D8C1F0B02}");
inline constexpr com::CLSID kHostXYDataClsid = com::guidOf("{B7D40E11-2C5A-4F3E-9A17-3E6D8C1F0B03}");
inline constexpr com::CLSID kHostSpectrumClsid = com::guidOf("{B7D40E11-2C5A-4F3E-9A17-3E6D8C1F0B04}");
inline constexpr com::CLSID kHostFileSpectrumClsid = com::guidOf("{B7D40E11-2C5A-4F3E-9A17-3E6D8C1F0B05}");
inline constexpr com::CLSID kHostFileChromatogramClsid = com::guidOf("{B7D40E11-2C5A-4F3E-9A17-3E6D8C1F0B06}");
inline constexpr const char* kHostApplicationProgId = "Lumeris.Application";
inline constexpr const char* kHostFileOpenerProgId = "Lumeris.FileOpener";
inline constexpr const char* kHostXYDataProgId = "Lumeris.XYData";
inline constexpr const char* kHostSpectrumProgId = "Lumeris.Spectrum";
inline constexpr const char* kHostFileSpectrumProgId = "Lumeris.FileSpectrum";
inline constexpr const char* kHostFileChromatogramProgId = "Lumeris.FileChromatogram";

}  // namespace host

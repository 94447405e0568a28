#pragma once
// The workstation's window state: which graph window is active and what
// its pane shows, and the window objects through which a processing script
// reads it (HostApplication, HostGraphWindow, panes, selections, the pane's
// data and the spectrum commands).
//
// There is at most one graph window. Its panes show one scan each (a
// spectrum pane) or the total ion chromatogram of a sample (a chromatogram
// pane, x units "min"); the window's selected regions belong to its
// chromatogram. `lumeris run` makes a window of one pane; the workstation
// window shows a chromatogram with a spectrum pane below it and makes the
// pane last clicked the active one. Everything runs on the one
// user-interface thread.
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "lumeris/host/DataFileObjects.h"
#include "lumeris/host/XYDataImpl.h"

namespace lumeris::host {

using ::host::HostApplication;
using ::host::HostGraphWindow;
using ::host::HostPane;
using ::host::HostPaneData;
using ::host::HostPaneList;
using ::host::HostSelection;
using ::host::HostSelectionList;
using ::host::HostSpectrumCommands;
using ::host::HostXYData;

// A region selected in a chromatogram, in minutes; start = end is a bare
// cursor position. startMinutes <= endMinutes.
struct Selection {
  double startMinutes = 0.0;
  double endMinutes = 0.0;
  friend bool operator==(const Selection&, const Selection&) = default;
};

enum class PaneKind { Spectrum, Chromatogram };

// The data object of a pane: the points shown, and by name (GetTuviFileObject,
// GetSampleNumber ...) where they come from.
class PaneDataObject : public ::host::XYDataImpl<PaneDataObject, HostPaneData> {
 public:
  PaneDataObject(PaneKind kind, DataFilePtr file, int sample, int period, int experiment, double startTime)
      : m_kind(kind), m_file(std::move(file)), m_sample(sample), m_period(period), m_experiment(experiment),
        m_startTime(startTime) {}

  PaneKind kind() const { return m_kind; }
  const DataFilePtr& file() const { return m_file; }
  int sample() const { return m_sample; }
  int period() const { return m_period; }
  int experiment() const { return m_experiment; }
  double startTime() const { return m_startTime; }

  // Replaces a profile by its centroids (centroidProfile below) and marks
  // the data centroided; data already centroided stays as it is.
  void centroidInPlace();

  com::HRESULT GetTuviFileObject(HostDataFile** file) override;
  com::HRESULT GetPeriodNumber(std::int32_t* period) override;
  com::HRESULT GetExperimentNumber(std::int32_t* experiment) override;
  com::HRESULT GetSampleNumber(std::int32_t* sample) override;
  // Seconds: the scan's time for a spectrum, the first cycle's time for a
  // chromatogram (0 when it has no cycles).
  com::HRESULT GetStartTime(double* time) override;

 private:
  PaneKind m_kind;
  DataFilePtr m_file;
  int m_sample;
  int m_period;
  int m_experiment;
  double m_startTime;
};

class PaneObject : public com::DispatchObject<PaneObject, HostPane, com::SupportsErrorInfo> {
 public:
  explicit PaneObject(com::ComPtr<PaneDataObject> data) : m_data(std::move(data)) {}
  com::HRESULT Data(HostXYData** data) override;
  const com::ComPtr<PaneDataObject>& data() const { return m_data; }

 private:
  com::ComPtr<PaneDataObject> m_data;
};

// The window's panes as they were when the list was asked for; panes count
// from 1.
class PaneListObject : public com::DispatchObject<PaneListObject, HostPaneList, com::SupportsErrorInfo> {
 public:
  PaneListObject(std::vector<com::ComPtr<PaneObject>> panes, int active)
      : m_panes(std::move(panes)), m_active(active) {}
  com::HRESULT Item(std::int32_t index, HostPane** pane) override;
  com::HRESULT ActivePaneIndex(std::int32_t* index) override;

 private:
  std::vector<com::ComPtr<PaneObject>> m_panes;
  int m_active;
};

class SelectionObject : public com::DispatchObject<SelectionObject, HostSelection, com::SupportsErrorInfo> {
 public:
  explicit SelectionObject(Selection selection) : m_selection(selection) {}
  com::HRESULT Start(double* minutes) override;
  com::HRESULT End(double* minutes) override;

 private:
  Selection m_selection;
};

// Selections count from 1, in the order they were made.
class SelectionListObject : public com::DispatchObject<SelectionListObject, HostSelectionList, com::SupportsErrorInfo> {
 public:
  explicit SelectionListObject(std::vector<Selection> selections) : m_selections(std::move(selections)) {}
  com::HRESULT Count(std::int32_t* count) override;
  com::HRESULT Item(std::int32_t index, HostSelection** selection) override;

 private:
  std::vector<Selection> m_selections;
};

// "START-END" in minutes, or one time for a bare cursor position, as the
// command lines take a selection; nothing when the text is neither. The dash
// that separates may not be a sign (first character) or part of an exponent
// ("1e-3"). Start and end keep the order given.
// A finite number written in full ("1.5", "-2e3"); nullopt for anything else.
std::optional<double> parseFinite(std::string_view text);

std::optional<Selection> parseSelectionText(std::string_view text);

// Selections with start after end are swapped; they must be finite
// (std::invalid_argument otherwise).
std::vector<Selection> normalisedSelections(std::vector<Selection> selections);

// A graph window: one or more panes (counted from 1), the active one, and
// the regions selected in its chromatogram. A script reads the panes and
// selections as they are when it asks (Panes and Selections hand out
// snapshots); the front end changes them between scripts.
class GraphWindowObject : public com::DispatchObject<GraphWindowObject, HostGraphWindow, com::SupportsErrorInfo> {
 public:
  GraphWindowObject(com::ComPtr<PaneDataObject> data, std::vector<Selection> selections);
  com::HRESULT Panes(HostPaneList** panes) override;
  com::HRESULT Selections(HostSelectionList** selections) override;

  const com::ComPtr<PaneDataObject>& activePaneData() const { return paneData(m_active); }
  const std::vector<Selection>& selections() const { return m_selections; }
  int paneCount() const { return static_cast<int>(m_panes.size()); }
  int activePaneIndex() const { return m_active; }
  // index from 1 to paneCount() (std::out_of_range otherwise).
  const com::ComPtr<PaneDataObject>& paneData(int index) const;

  // As normalisedSelections; a failure keeps the selections that were there.
  void setSelections(std::vector<Selection> selections);
  // std::out_of_range for an index that names no pane.
  void setActivePane(int index);
  // Appends a pane; returns its index. It does not become active.
  int addPane(com::ComPtr<PaneDataObject> data);
  // Puts data in place of pane index (std::out_of_range when there is none).
  void replacePane(int index, com::ComPtr<PaneDataObject> data);
  // Removes every pane after the first; the first becomes active.
  void keepFirstPaneOnly();

 private:
  void checkIndex(int index) const;

  std::vector<com::ComPtr<PaneObject>> m_panes;
  int m_active = 1;
  std::vector<Selection> m_selections;
};

// How the host centroids its active spectrum: the project's peak
// centroider, whole-peak centroids down to half height reporting the summed
// intensity, merging centroids closer than 0.05 m/z (apexes split by noise
// within one peak, about a peak width of time-of-flight data, yet well below
// the 0.2 m/z between isotopes of a charge-5 ion).
inline constexpr double kCentroidHeightFraction = 0.5;
inline constexpr double kCentroidMergeDistance = 0.05;  // m/z

// The centroids of a profile, in ascending m/z (the profile is put in m/z
// order first when it is not); user values 0.
std::vector<::host::XYEntry> centroidProfile(const std::vector<::host::XYEntry>& profile);

class SpectrumCommandsObject
    : public com::DispatchObject<SpectrumCommandsObject, HostSpectrumCommands, com::SupportsErrorInfo> {
 public:
  SpectrumCommandsObject() = default;
  // Centroids the active pane's spectrum in place (centroidProfile) and
  // marks it centroided; a spectrum already centroided is left as it is.
  // Fails with an error object when there is no graph window or its pane
  // shows a chromatogram.
  com::HRESULT CentroidActiveSpectrum() override;
};

// Creatable: the entry to the window state.
class ApplicationObject : public com::DispatchObject<ApplicationObject, HostApplication, com::SupportsErrorInfo> {
 public:
  ApplicationObject() = default;
  // The active graph window, null (and S_OK) when there is none.
  com::HRESULT ActiveGraphWindow(HostGraphWindow** window) override;
  com::HRESULT SpectrumCommands(HostSpectrumCommands** commands) override;
};

// The process's window state. Showing a new pane replaces the window; a
// failed show keeps the window that was there.
class Workstation {
 public:
  static Workstation& instance();

  // A spectrum pane: the scan of the experiment nearest in time to minutes
  // among the cycles in which the experiment produced a scan (a tie takes
  // the lower cycle). The file is opened through the file cache. Throws
  // lumeris::DataFileError (file, indexes, an experiment without scans, an
  // undecodable scan) or std::invalid_argument (minutes not a number).
  void showSpectrum(const std::filesystem::path& file, int sample, int period, int experiment, double minutes);

  // The same scan as showSpectrum, in a pane of the current window: it
  // takes the place of the window's second pane when there is one, else it
  // is added as pane 2; either way it becomes the active pane. Without a
  // window it is showSpectrum. Returns the pane's index. A failure changes
  // nothing.
  int showSpectrumPane(const std::filesystem::path& file, int sample, int period, int experiment, double minutes);

  // The total ion chromatogram of a period of the sample (period 0 unless
  // given): one point per cycle, X = the cycle's time for experiment 0 in
  // minutes (for period 0 the times GetCycleAtTime(sample, 0, t) searches),
  // Y = the sum of every experiment's TIC in that cycle. Pane experiment is
  // 0. Selections as normalisedSelections.
  void showTotalIonChromatogram(const std::filesystem::path& file, int sample,
                                std::vector<Selection> selections = {}, int period = 0);

  void closeGraphWindow();

  // Null when there is no graph window.
  com::ComPtr<GraphWindowObject> activeGraphWindow() const { return m_window; }

  // For tests of what a processing script does when the host cannot centroid: from now on
  // CentroidActiveSpectrum centroids (the default), fails with an error object, or returns success
  // and leaves the profile as it is.
  enum class Centroiding { Centroids, Fails, LeavesTheProfile };
  void setCentroidingForTesting(Centroiding centroiding) { m_centroiding = centroiding; }
  Centroiding centroiding() const { return m_centroiding; }

 private:
  Workstation() = default;
  static com::ComPtr<PaneDataObject> spectrumData(const std::filesystem::path& file, int sample, int period,
                                                  int experiment, double minutes);
  com::ComPtr<GraphWindowObject> m_window;
  Centroiding m_centroiding = Centroiding::Centroids;
};

}  // namespace lumeris::host

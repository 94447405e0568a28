/*
 * Runs the search dialog from reading the host's active pane to handing a query file to the
 * browser. Loading the form fills m_fileInfo, m_isSpectrum and m_useCycles, and enableScopes turns
 * them into the scopes on offer, so the pane has to be read first. "Search" then takes one of two
 * paths: the spectrum in the active pane is written directly as a query, while the other three
 * scopes go through the exporter kept in m_exporter. Both paths build the query in a replacement
 * file, commit it, release the guard on a fresh file and then open the browser. Errors travel as
 * exceptions to the event handlers, which log and show them.
 */
#include "macro/core/MainForm.h"

#include <filesystem>
#include <fstream>

#include "macro/core/HostCalls.h"
#include "macro/core/OptionsForm.h"
#include "macro/core/QueryText.h"
#include "macro/settings/MLogger.h"
#include "macro/settings/MacroError.h"
#include "macro/settings/NumberText.h"
#include "macro/settings/ProcessingParametersObject.h"
#include "macro/settings/SearchFileLocation.h"
#include "platform/system/ReplacementFile.h"
#include "platform/ui/ControlObjects.h"
#include "platform/ui/Toolkit.h"

namespace macro {
namespace {

using quorvex::ui::ControlKind;
using quorvex::ui::Geometry;

// Being noreturn, it can stand as a one-line guard; the message ends up in the error box of the
// handler that catches it.
[[noreturn]] void raise(const char* message) { throw MacroError(kErrorMacro, message); }

void showError(const std::string& description) { quorvex::ui::currentToolkit().showMessage(description, "Error"); }

// The host's application object and the data of its active pane; "A graph window must be
// active." when there is no graph window.
struct ActivePane {
  com::ComPtr<host::HostGraphWindow> window;
  // Kept as the general data interface; callers ask it for HostPaneData or HostSpectrum with
  // hostcall::require, depending on what they need.
  com::ComPtr<host::HostXYData> data;
};

// Walks from the application to the active window, its pane list, the active pane and that pane's
// data. It is called afresh on load and again for a search on the loaded spectrum, so nothing of
// the pane is kept between the two.
ActivePane findActivePane() {
  ActivePane pane;
  try {
    auto app = com::createInstance<host::HostApplication>(host::kHostApplicationProgId);
    // com::check throws on a failing result, so a host that cannot be created and one that reports
    // an error end in the same catch.
    com::check(app->ActiveGraphWindow(pane.window.put()), app);
  } catch (const std::exception&) {
    pane.window.reset();  // the host's error counts as no window
  }
  if (!pane.window) raise("A graph window must be active.");
  com::ComPtr<host::HostPaneList> panes;
  com::check(pane.window->Panes(panes.put()), pane.window);
  std::int32_t active = 0;
  com::check(panes->ActivePaneIndex(&active), panes);
  com::ComPtr<host::HostPane> item;
  com::check(panes->Item(active, item.put()), panes);
  com::check(item->Data(pane.data.put()), item);
  // A pane without data is reported as a type mismatch, so callers can use pane.data without a
  // null check.
  if (!pane.data) throw typeMismatchError();
  return pane;
}

// A new empty query file made for this search (temporary folder or folder option) is removed
// again when the search ends without writing into it; a file the user named stays untouched.
class FreshFileGuard {
 public:
  // An empty path means there is nothing to remove, so a file that is not fresh disarms the guard
  // from the start.
  explicit FreshFileGuard(const SearchFileChoice& choice) : m_path(choice.fresh ? choice.path : "") {}
  ~FreshFileGuard() {
    if (m_path.empty()) return;
    // The overload with an error code does not throw for a file that is missing or cannot be
    // removed, which matters inside a destructor that may run during another exception.
    std::error_code ignored;
    std::filesystem::remove(m_path, ignored);
  }
  // Called once the query has been committed; after that the destructor leaves the file alone.
  void keep() { m_path.clear(); }

 private:
  std::string m_path;
};

}  // namespace

// The control members are references into m_form, which the class declares before them so that it
// is built first. Moving m_form below them would have them initialized from a form that does not
// exist yet. The handlers capture this, which fits the deleted copy operations.
MainForm::MainForm()
    : m_form("MainForm", "Quorvex Search"),
      m_searchButton(m_form.addControl(ControlKind::CommandButton, "SearchButton", "Search", nullptr, -1,
                                       {150, 292, 82, 28})),
      m_optionsButton(m_form.addControl(ControlKind::CommandButton, "OptionsButton", "Options...", nullptr, -1,
                                        {240, 292, 82, 28})),
      m_cancelButton(m_form.addControl(ControlKind::CommandButton, "CancelButton", "Cancel", nullptr, -1,
                                       {330, 292, 82, 28})),
      m_progressBar1(m_form.addControl(ControlKind::ProgressBar, "ProgressBar1", "", nullptr, -1, {12, 264, 400, 18})),
      m_labelCurrentFileName(
          m_form.addControl(ControlKind::Label, "LabelCurrentFileName", "", nullptr, -1, {92, 150, 320, 20})),
      m_labelCurrentSampleName(
          m_form.addControl(ControlKind::Label, "LabelCurrentSampleName", "", nullptr, -1, {92, 172, 320, 20})),
      m_labelNumPeriods(m_form.addControl(ControlKind::Label, "LabelNumPeriods", "", nullptr, -1, {92, 194, 320, 20})),
      m_labelScanType(m_form.addControl(ControlKind::Label, "LabelScanType", "", nullptr, -1, {92, 216, 320, 20})),
      m_labelDDEData(
          m_form.addControl(ControlKind::Label, "LabelDDEData", "Vorn Data", nullptr, -1, {92, 238, 320, 20})) {
  m_form.setSize(424, 332);
  auto& frame = m_form.addControl(ControlKind::Frame, "SearchFrame", "Search", nullptr, -1, {12, 8, 400, 132});
  const char* scopes[] = {"The current spectrum", "All MS/MS spectra for current sample",
                          "All MS/MS spectra from selected region(s) in TIC",
                          "All MS/MS spectra from all samples for current file"};
  // The index 0 to 3 is the scope number that enableScopes and the switch in SearchButton_Click
  // use, so the order of the captions is part of the logic. The buttons stand at 24, 50, 76 and
  // 102.
  for (int i = 0; i < 4; ++i)
    m_form.addControl(ControlKind::OptionButton, kScopeArray, scopes[i], &frame, i, {14, 24 + 26 * i, 376, 22});
  const char* labels[] = {"File:", "Sample:", "Periods:", "Scan type:"};
  // The captions fall at 150, 172, 194 and 216, the rows of the first four value labels above; the
  // data label at 238 has no caption beside it.
  for (int i = 0; i < 4; ++i)
    m_form.addControl(ControlKind::Label, "Label" + std::to_string(i + 1), labels[i], nullptr, -1,
                      {12, 150 + 22 * i, 76, 20});
  m_form.addControl(ControlKind::Label, "VersionLabel", "Version xxx", nullptr, -1, {12, 298, 130, 20});
  m_labelCurrentFileName.setShowsPath(true);
  m_optionsButton.setTooltip("Click here to set up the web server address and default parameters");
  m_form.setDefaultButton(&m_searchButton);
  m_form.setCancelButton(&m_cancelButton);
  m_searchButton.setClickHandler([this] { SearchButton_Click(); });
  m_optionsButton.setClickHandler([this] { OptionsButton_Click(); });
  m_cancelButton.setClickHandler([this] { CancelButton_Click(); });
  m_form.setLoadHandler([this] { Form_Load(); });
  // The close box during an export stops it as "Cancel" does: a closed dialog hands nothing over.
  m_form.setUnloadHandler([this] {
    // There is no exporter until a search over the file has started, hence the test.
    if (m_exporter) m_exporter->engine().CancelExport();
  });
}

// An error is shown and the form unloaded, so whoever calls load() has to ask isLoaded() before
// showing the dialog.
void MainForm::Form_Load() {
  try {
    MLogger::WriteLog("MainForm.Form_Load - start");
    m_useCycles.clear();
    // Has to exist before readActiveWindow, which stores the file and the indexes in it.
    m_fileInfo = TuviFileInfoObject::create();
    readActiveWindow();
    TuviFileInfo& info = m_fileInfo->info();
    m_form.setCaption(std::string("Quorvex Search - version ") + TuviFileInfo::kDllVersion);
    // A long path is shown shortened in its middle, the file's own name kept; the tooltip has it all.
    m_labelCurrentFileName.setCaption(info.GetFilename());
    m_labelCurrentFileName.setTooltip(info.GetFilename());
    m_labelCurrentSampleName.setCaption(info.getSampleName());
    m_labelNumPeriods.setCaption(integerText(info.getNumPeriods()));
    m_labelScanType.setCaption(info.getScanTypeText());
    // The label is built with its text in place and is emptied for data that is not DDE.
    if (!info.isDDE()) m_labelDDEData.setCaption("");
    // Comes last because it depends on everything read above, and because it raises an error for
    // data that fits no scope.
    enableScopes();
  } catch (const std::exception& e) {
    const std::string description = describeError(e);
    MLogger::WriteLog("MainForm.Form_Load - error: " + description);
    showError(description);
    m_form.unload();
  }
}

// Tells a chromatogram from a spectrum by the unit of the x axis: "min" is a chromatogram,
// anything else counts as a spectrum. For a spectrum, period, experiment and cycle are looked up.
// For a chromatogram these stay 0 and the selected regions are collected instead.
void MainForm::readActiveWindow() {
  const ActivePane pane = findActivePane();
  const auto data = hostcall::require<host::HostPaneData>(pane.data.get());
  com::Bstr units;
  com::check(data->GetXUnits(units.put()), data);
  m_isSpectrum = units.utf8() != "min";
  com::ComPtr<host::HostDataFile> file;
  com::check(data->GetTuviFileObject(file.put()), data);
  if (!file) throw typeMismatchError();
  std::int32_t sample = 0, period = 0, experiment = 0, cycle = 0;
  com::check(data->GetSampleNumber(&sample), data);
  if (m_isSpectrum) {
    com::check(data->GetPeriodNumber(&period), data);
    com::check(data->GetExperimentNumber(&experiment), data);
    double startTime = 0;
    com::check(data->GetStartTime(&startTime), data);
    // The start time is passed on unchanged, whereas getSelectedCycles multiplies its minutes by
    // 60: GetCycleAtTime works in seconds.
    com::check(file->GetCycleAtTime(sample, experiment, startTime, &cycle), file);
  } else {
    getSelectedCycles(pane.window.get(), file.get(), data.get());
  }
  com::Bstr fileName;
  com::check(file->GetFileName(fileName.put()), file);
  m_fileInfo->info().setFileNameAndIndex(fileName.utf8(), sample, period, experiment, cycle);
}

// Turns the regions selected in the window into one flag per cycle in m_useCycles. A region
// covering cycles 3 to 5, for example, gives six entries with 3, 4 and 5 true. Overlapping regions
// simply set the same flags again.
void MainForm::getSelectedCycles(host::HostGraphWindow* window, host::HostDataFile* file, host::HostPaneData* data) {
  m_useCycles.clear();
  com::ComPtr<host::HostSelectionList> selections;
  com::check(window->Selections(selections.put()), window);
  std::int32_t count = 0;
  com::check(selections->Count(&count), selections);
  struct Range {
    double start = 0, end = 0;
  };
  std::vector<Range> ranges;
  // The host's selection list counts from 1, so the last index is count itself.
  for (std::int32_t i = 1; i <= count; ++i) {
    com::ComPtr<host::HostSelection> selection;
    com::check(selections->Item(i, selection.put()), selections);
    if (!selection) continue;
    Range r;
    com::check(selection->Start(&r.start), selection);
    com::check(selection->End(&r.end), selection);
    ranges.push_back(r);
  }
  // The first bare cursor position (start = end) is tolerated; anything else is a region.
  bool region = false, cursorTolerated = false;
  for (const Range& r : ranges) {
    // A lone cursor at 2.0 sets cursorTolerated and leaves region false. A cursor at 2.0 followed
    // by 3.1 to 3.4 sets region with the second entry, and so does a second bare cursor.
    if (r.start == r.end && !cursorTolerated && !region)
      cursorTolerated = true;
    else
      region = true;
  }
  // m_useCycles is still empty here, which enableScopes reads as "no regions" and answers by
  // disabling that scope.
  if (!region) return;
  std::int32_t sample = 0;
  com::check(data->GetSampleNumber(&sample), data);
  for (const Range& r : ranges) {
    std::int32_t startCycle = 0, endCycle = 0;
    // The axis is in minutes and the call takes seconds: a region starting at 2.5 is looked up at
    // 150.
    com::check(file->GetCycleAtTime(sample, 0, r.start * 60, &startCycle), file);
    com::check(file->GetCycleAtTime(sample, 0, r.end * 60, &endCycle), file);
    if (endCycle < 0) continue;  // the period has no cycles
    // The vector only grows, so a later region that ends earlier does not cut off the flags of the
    // one before.
    if (m_useCycles.size() < static_cast<std::size_t>(endCycle) + 1)
      m_useCycles.resize(static_cast<std::size_t>(endCycle) + 1, false);
    // A negative start cycle is raised to 0 before it becomes an index.
    for (std::int32_t c = std::max(startCycle, 0); c <= endCycle; ++c) m_useCycles[static_cast<std::size_t>(c)] = true;
  }
}

// Chooses the preset scope and greys those that do not fit. An MS/MS spectrum starts with scope 0.
// A chromatogram cannot use scope 0 and starts with scope 1, or with scope 2 when DDE data has
// selected regions. A spectrum that is not MS/MS keeps scope 0 alone.
void MainForm::enableScopes() {
  const TuviFileInfo& info = m_fileInfo->info();
  if (info.isMSMS()) {
    if (m_isSpectrum) {
      scope(0).setValue(1);
      scope(1).setEnabled(true);
    } else {
      scope(0).setEnabled(false);
      scope(1).setValue(1);
    }
    if (m_useCycles.empty() || m_isSpectrum || !info.isDDE())
      scope(2).setEnabled(false);
    else
      scope(2).setValue(1);
    // The sample count is text here, so it is compared with "1"; performSearchOnSpectraInFile
    // parses the same text as a number.
    if (info.getNumberOfSamples() == "1") scope(3).setEnabled(false);
  } else if (m_isSpectrum) {
    scope(0).setValue(1);
    for (int i = 1; i <= 3; ++i) scope(i).setEnabled(false);
  } else {
    // A chromatogram without MS/MS data fits none of the four scopes; the error makes Form_Load
    // unload the form.
    raise("For single MS data you must active a spectrum.");
  }
}

void MainForm::SearchButton_Click() {
  try {
    MLogger::WriteLog("MainForm.SearchButton_Click - start");
    m_searchButton.setEnabled(false);
    m_optionsButton.setEnabled(false);
    int selected = -1;
    for (int i = 0; i < 4; ++i) {
      // The lowest scope that is set wins. With none set, selected stays -1, the switch does
      // nothing and the dialog closes.
      if (scope(i).value() != 0 && selected < 0) selected = i;
      scope(i).setEnabled(false);
    }
    // "Search" and "Options..." have just been disabled, so the focus goes to the button that
    // still works during the search.
    m_cancelButton.setFocus();
    switch (selected) {
      case 0: performSearchOnLoadedSpectrum(); break;
      case 1: performSearchOnSpectraInFile(false, false); break;
      case 2: performSearchOnSpectraInFile(true, false); break;
      case 3: performSearchOnSpectraInFile(false, true); break;
      default: break;
    }
    // Also reached when a search returns early, for example because no file was chosen or the
    // export was cancelled.
    m_form.unload();
  } catch (const std::exception& e) {
    const std::string description = describeError(e);
    MLogger::WriteLog("MainForm.SearchButton_Click - error: " + description);
    showError(description);
  }
}

void MainForm::CancelButton_Click() {
  // The request goes to the engine before the form unloads; performSearchOnSpectraInFile sees it
  // through wasCancelled() after the export returns.
  if (m_exporter) m_exporter->engine().CancelExport();
  m_form.unload();
}

void MainForm::OptionsButton_Click() {
  const TuviFileInfo& info = m_fileInfo->info();
  OptionsForm options;
  // Has to come before show(): loading the options form decides from these three values which
  // sections can be edited.
  options.helper().SetSearchParameters(scope(0).value() != 0, info.isDDE(),
                                       info.isTOFSurveyDDE() || info.haveEngineDDEChargeState());
  options.show();
}

// Builds the query from the points of the active spectrum, after making sure that they are
// centroided. The early return and each error leave the chosen file's earlier content in place.
void MainForm::performSearchOnLoadedSpectrum() {
  MLogger::WriteLog("MainForm.performSearchOnLoadedSpectrum - start");
  const SearchFileChoice choice = SearchFileLocation::chooseSearchFile(m_commonDialog1);
  // An empty path means no file was chosen; the search ends without a message.
  if (choice.path.empty()) return;
  FreshFileGuard fresh(choice);

  const ActivePane pane = findActivePane();
  const auto spectrum = hostcall::require<host::HostSpectrum>(pane.data.get());
  if (!hostcall::isCentroided(spectrum.get())) {
    try {
      auto app = com::createInstance<host::HostApplication>(host::kHostApplicationProgId);
      com::ComPtr<host::HostSpectrumCommands> commands;
      com::check(app->SpectrumCommands(commands.put()), app);
      // A missing command object is no error at this point; the second isCentroided check below
      // decides.
      if (commands) com::check(commands->CentroidActiveSpectrum(), commands);
    } catch (const std::exception&) {
      // The host's own failure is not reported; only whether the spectrum is centroided counts.
    }
    if (!hostcall::isCentroided(spectrum.get())) raise("Lumeris could not centroid the active spectrum.");
  }

  const TuviFileInfo& info = m_fileInfo->info();
  // This flag sets the search kind and whether a precursor is needed, while isMSMS below controls
  // the peak filter alone. The two can differ for DDE data.
  const bool msms = info.isMSMSButNotDDE();
  double precursor = 0;
  if (msms) {
    precursor = TuviFileInfo::ParseParentMZFromTitle(hostcall::titleOf(spectrum.get()));
    // Zero is taken as "no precursor found in the title", since an ion search cannot do without
    // one.
    if (precursor == 0) raise("Could not get precursor m/z.");
  }
  const std::int32_t n = hostcall::numberOfPoints(spectrum.get());
  const double largest = hostcall::largestY(spectrum.get());
  const bool isMSMS = info.isMSMS();
  std::vector<query::Peak> peaks;
  // The host counts points from 1, so the loop includes n.
  for (std::int32_t i = 1; i <= n; ++i) {
    double x = 0, y = 0;
    com::check(spectrum->GetPoint(i, &x, &y), spectrum);
    // Above 50 points, a peak has to exceed 1% of the largest one: with a largest value of 2000,
    // an intensity of 20 is dropped and 20.1 stays. With exactly 50 points this filter is off.
    // Negating the comparison also drops a value that is not a number.
    if (!isMSMS && n > 50 && !(y > largest / 100)) continue;
    // The limit itself is excluded: a peak at exactly 100 is dropped.
    if (!isMSMS && !(x > 100)) continue;
    peaks.push_back({x, y});
  }
  const query::SearchKind kind = msms ? query::SearchKind::MsMsIonSearch : query::SearchKind::PeptideMassFingerprint;
  const std::string text = query::currentSpectrumQuery(kind, precursor, peaks);

  // The earlier content of the file stays until the new one is complete.
  quorvex::system::ReplacementFile file(choice.path);
  {
    std::ofstream out(file.path(), std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffer, so a full disk may show up only here; the stream is therefore
    // tested after close() and before the commit.
    out.close();
    if (!out) throw fileError(EIO, choice.path);
  }
  file.commit();
  // After the commit, so that a failed commit still removes a fresh file, and before the browser
  // step, which needs the file and may itself fail.
  fresh.keep();
  QuorvexWebSearch::OpenExplorerWindow(getSearchTitle(false), choice.path, msms, searchAbandoned());
}

// Exports the MS/MS spectra of one sample or all of them, either whole or restricted to the cycles
// flagged in m_useCycles. DoExportSpecificCycles and DoExportRange write through the same text
// helper, so the file handling around them is shared.
void MainForm::performSearchOnSpectraInFile(bool useSelectedRegions, bool allSamples) {
  MLogger::WriteLog("MainForm.performSearchOnSpectraInFile - start");
  const SearchFileChoice choice = SearchFileLocation::chooseSearchFile(m_commonDialog1);
  if (choice.path.empty()) return;
  FreshFileGuard fresh(choice);
  const TuviFileInfo& info = m_fileInfo->info();
  // -1 stands for all samples in the exporter's calls.
  const std::int32_t sampleIndex = allSamples ? -1 : info.getSampleIndex();

  quorvex::ui::ProgressBar& bar = *m_progressBar1.progressModel();
  // The bar counts cycles for DDE data, otherwise experiments times periods: 3 experiments in 2
  // periods give 6, and 4 samples make that 24. The cast makes the product a double, so it cannot
  // overflow an integer.
  double maximum = info.isDDE() ? info.getNumCyclesInFirstPeriod()
                                : static_cast<double>(info.getMaxExperiments()) * info.getNumPeriods();
  if (allSamples) maximum *= parseDouble(info.getNumberOfSamples());
  bar.setMinimum(0);
  bar.setMaximum(std::max(maximum, 0.0));
  bar.setValue(0);

  // The export goes to a file beside the query file, which replaces it only once complete: a
  // failed or cancelled export leaves the earlier file as it was and no half-written one.
  quorvex::system::ReplacementFile staging(choice.path);
  // Held in a member, not a local, so that "Cancel" and the unload handler can reach the engine
  // while the export is running.
  m_exporter = MExportMSMSToQuorvexObject::create();
  MExportMSMSToQuorvex& engine = m_exporter->engine();
  QuorvexStringHelper& text = engine.GetQueryStringHelper().helper();
  // The file name has to be set before the header is appended, and the header before the export
  // adds its spectra.
  text.SetFilename(staging.path().string());
  text.Append(query::headerLines(query::SearchKind::MsMsIonSearch));
  auto params = ProcessingParametersObject::create();
  params->parameters().SetInfoFromRegistry();
  const ParametersView view{com::ComPtr<IProcessingParameters>(params.get())};
  auto progress = quorvex::ui::ProgressBarObject::create(m_progressBar1.progressModel());
  auto sampleLabel = quorvex::ui::LabelObject::create(m_labelCurrentSampleName.labelModel());
  if (useSelectedRegions) {
    CycleSelection selection;
    // With a lower bound of 0, the position in entries is the cycle number itself, as
    // getSelectedCycles stored it.
    selection.lowerBound = 0;
    selection.entries = m_useCycles;
    if (selection.entries.empty()) selection = CycleSelection::none();
    engine.DoExportSpecificCycles(info.GetFilename(), sampleIndex, view, progress.get(), sampleLabel.get(), selection);
  } else {
    engine.DoExportRange(info.GetFilename(), sampleIndex, view, progress.get(), -1, -1, sampleLabel.get());
  }
  // Closes the staging file before anything is decided, so it is complete when committed and no
  // longer open when its guard discards it.
  text.CloseFile();
  if (engine.wasCancelled()) return;  // the staging file and a fresh file go with their guards
  if (engine.numSpectraInResult() == 0) {
    // A query without spectra is not searched; a file the user named keeps its earlier content.
    quorvex::ui::currentToolkit().showMessage("Sorry, there were no valid MS/MS spectra in this data.", "Quorvex Export");
    return;
  }
  staging.commit();
  // From here on a failing browser step no longer costs the user the exported query.
  fresh.keep();
  QuorvexWebSearch::OpenExplorerWindow(getSearchTitle(allSamples), choice.path, true, searchAbandoned());
}

// "Cancel" (or the close box) while the browser loads the form unloads the dialog: the user has
// given the search up, and the browser step stops waiting for the page.
QuorvexWebSearch::Abandoned MainForm::searchAbandoned() const {
  // The function captures this, so it must not be kept beyond the life of the form.
  return [this] { return !m_form.isLoaded(); };
}

std::string MainForm::getSearchTitle(bool allSamples) const {
  const TuviFileInfo& info = m_fileInfo->info();
  if (allSamples) return info.GetFilename() + " (all samples)";
  return info.GetFilename() + " (sample number " + integerText(info.getSampleIndex()) + ")";
}

}  // namespace macro

#pragma once
// The search dialog "Quorvex Search": which data the active graph window shows, the four search
// scopes that make sense for it, and the searches behind "Search" (the spectrum in the active
// pane, all MS/MS spectra of the sample, those of the regions selected in the chromatogram, or
// those of every sample), "Cancel" (also during a running export) and "Options...".
//
// The form is modal and lives for one run of the macro. Errors of a search are shown in a box
// titled "Error"; the form then stays open with its controls disabled and "Cancel" closes it.
#include <string>
#include <vector>

#include "macro/core/MExportMSMSToQuorvexObject.h"
#include "macro/core/QuorvexWebSearch.h"
#include "macro/core/TuviFileInfoObject.h"
#include "macro/host/HostInterfaces.h"
#include "platform/ui/CommonDialog.h"
#include "platform/ui/Form.h"

namespace macro {

class MainForm {
 public:
  static constexpr const char* kScopeArray = "Radio_Search";

  MainForm();
  MainForm(const MainForm&) = delete;
  MainForm& operator=(const MainForm&) = delete;

  quorvex::ui::Form& form() { return m_form; }
  // Loads the form (Form_Load); afterwards the form is not loaded when Form_Load failed.
  void load() { m_form.load(); }
  bool isLoaded() const { return m_form.isLoaded(); }
  void showModal() { m_form.showModal(); }

 private:
  void Form_Load();
  void readActiveWindow();
  void getSelectedCycles(host::HostGraphWindow* window, host::HostDataFile* file, host::HostPaneData* data);
  void enableScopes();
  void SearchButton_Click();
  void CancelButton_Click();
  void OptionsButton_Click();
  void performSearchOnLoadedSpectrum();
  void performSearchOnSpectraInFile(bool useSelectedRegions, bool allSamples);
  std::string getSearchTitle(bool allSamples) const;
  QuorvexWebSearch::Abandoned searchAbandoned() const;
  quorvex::ui::Control& scope(int index) { return m_form.control(kScopeArray, index); }

  quorvex::ui::Form m_form;
  quorvex::ui::Control& m_searchButton;
  quorvex::ui::Control& m_optionsButton;
  quorvex::ui::Control& m_cancelButton;
  quorvex::ui::Control& m_progressBar1;
  quorvex::ui::Control& m_labelCurrentFileName;
  quorvex::ui::Control& m_labelCurrentSampleName;
  quorvex::ui::Control& m_labelNumPeriods;
  quorvex::ui::Control& m_labelScanType;
  quorvex::ui::Control& m_labelDDEData;
  quorvex::ui::CommonDialog m_commonDialog1;

  com::ComPtr<TuviFileInfoObject> m_fileInfo;
  bool m_isSpectrum = false;
  // True for every cycle (from 0) inside a selected chromatogram region; empty when none.
  std::vector<bool> m_useCycles;
  com::ComPtr<MExportMSMSToQuorvexObject> m_exporter;
};

}  // namespace macro

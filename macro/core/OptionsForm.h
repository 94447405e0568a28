#pragma once
// The options dialog "Quorvex Search - Options": default precursor charges, survey-scan
// centroiding of data-dependent files, grouping of dependent MS/MS scans, MS/MS processing and
// the search server. The form forwards its events to its OptionsFormHelper, which fills the
// controls from the settings, enables the sections that apply to the search about to run,
// validates every enabled box and writes the settings of the enabled sections.
//
// Sections: the charge section and the MS/MS processing section apply unless the search is on the
// single spectrum of the active pane; the survey section also needs a data-dependent file whose
// charge can be determined; the averaging section a data-dependent file. The need-peaks box sits
// in the processing section and is validated and saved with it; the precursor tolerance, maximum
// cycle gap and minimum cycles per group are validated and saved with the averaging section, so
// that every box the user can edit is checked and stored, and none that is greyed.
#include <string>

#include "macro/settings/ProcessingParameters.h"
#include "platform/ui/Form.h"

namespace macro {

class OptionsForm;

class OptionsFormHelper {
 public:
  explicit OptionsFormHelper(OptionsForm& form) : m_form(form) {}

  // What the search about to run is: on the active pane's single spectrum, on a data-dependent
  // file, with a charge that can be determined from the survey scan.
  void SetSearchParameters(bool singleSpectrum, bool ddeData, bool needGuessChargeState);
  void SetupDialogItems();
  void EnableOrDisableDialogItems();
  void ValidateAndSaveDialogItems();
  void SetQuorvexDefaultParams();
  void SetSearchFileLocation();

 private:
  void ValidateDialogItems();
  void SaveDialogItems();
  void EnableFrame(quorvex::ui::Control& frame, bool on);
  quorvex::ui::Control& c(const char* name, int index = -1);
  // The selected server option, 4 when none is selected.
  int selectedServer();

  OptionsForm& m_form;
  bool m_singleSpectrum = false;
  bool m_ddeData = false;
  bool m_needGuessChargeState = false;
  ProcessingParameters m_params;
};

class OptionsForm {
 public:
  OptionsForm();
  OptionsForm(const OptionsForm&) = delete;
  OptionsForm& operator=(const OptionsForm&) = delete;

  quorvex::ui::Form& form() { return m_form; }
  OptionsFormHelper& helper() { return m_helper; }
  // Loads the form (SetupDialogItems) and shows it modally; SetSearchParameters comes first.
  void show() { m_form.showModal(); }

 private:
  quorvex::ui::Form m_form;
  OptionsFormHelper m_helper;
};

}  // namespace macro

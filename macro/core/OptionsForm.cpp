/*
 * Builds the options dialog and moves the user's settings between the registry and its controls.
 * Loading the form fills the controls from the stored parameters and then sets which of them can
 * be edited; clicks on the server options and on three check boxes repeat that second step. "OK"
 * validates, saves and closes, in that order. The enabled state is more than looks: validation and
 * saving both read it, so a greyed section is neither checked nor written and keeps its stored
 * values. Controls are found by name, and the two tables of centroid names let the survey and the
 * MS/MS group share their code.
 */
#include "macro/core/OptionsForm.h"

#include <cmath>
#include <cstdio>

#include "macro/core/QuorvexWebSearch.h"
#include "macro/settings/MNumberUtils.h"
#include "macro/settings/MacroError.h"
#include "macro/settings/NumberText.h"
#include "macro/settings/RegistryFuncs.h"
#include "macro/settings/SearchFileLocation.h"
#include "macro/settings/SettingsCatalog.h"
#include "platform/automation/Activation.h"
#include "platform/automation/Bstr.h"
#include "platform/browser/WebBrowserInterface.h"
#include "platform/ui/Toolkit.h"

namespace macro {
namespace {

using quorvex::ui::Control;
using quorvex::ui::ControlKind;
using quorvex::ui::Form;
using quorvex::ui::Geometry;

// Index 0 is the Quorvex on this computer, 1 the local server, 2 the public site and 3 Protein
// Prospector. The same number is stored as QuorvexURLOption.
constexpr const char* kServerArray = "Radio_WebServer";
// Index i stands for charge i + 1, so indexes 0 to 4 cover 1+ to 5+.
constexpr const char* kChargeArray = "CheckBox_Charge";

void showError(const std::string& description) { quorvex::ui::currentToolkit().showMessage(description, "Error"); }

// The "0.0e+0" format: one decimal of the mantissa, the exponent with its sign and no leading
// zeros ("1.5e+3", "2.0e-4", "0.0e+0"), "." whatever the locale.
std::string scientificOneDecimal(double value) {
  char buffer[64];
  // 1500 becomes "1.5e+03" here; the steps below shorten the exponent to give "1.5e+3".
  std::snprintf(buffer, sizeof buffer, "%.1e", value);
  std::string text(buffer);
  // snprintf follows the C locale in force, which may use a decimal comma.
  for (char& ch : text)
    if (ch == ',') ch = '.';
  const auto e = text.find('e');
  // Text without an exponent, such as "inf" or "nan", is returned as it is.
  if (e == std::string::npos || e + 2 > text.size()) return text;
  // Skips the "e" and the sign. The loop below keeps at least one digit, so "00" ends as "0" and
  // not as nothing.
  std::string digits = text.substr(e + 2);
  while (digits.size() > 1 && digits.front() == '0') digits.erase(0, 1);
  return text.substr(0, e + 2) + digits;
}

// Check boxes are stored as the text "1" or "0".
std::string checkText(const Control& box) { return box.value() != 0 ? "1" : "0"; }

// All settings of this dialog go through here to the same registry key; nothing is checked at this
// level.
void write(const char* name, const std::string& value) { RegistryFuncs::WriteUserSetting(kUserSettingsKey, name, value); }

// A number box checked against its bounds: focus and selection on failure, as the dialogs do.
void validate(Control& box, const NumberBounds& bounds) {
  // Whole-number bounds are narrowed to 16 bits, so they have to lie between -32768 and 32767. The
  // parsed number is not used: what counts is that a bad entry throws, and saving later takes the
  // text of the box.
  if (bounds.whole)
    MNumberUtils::GetIntegerFromTextBox(box.textBox(), static_cast<std::int16_t>(bounds.min),
                                        static_cast<std::int16_t>(bounds.max));
  else
    MNumberUtils::GetNumberFromTextBox(box.textBox(), bounds.min, bounds.max);
}

// Everything other than "amu" counts as ppm, a list without a selection included.
bool isPPM(const Control& unitList) { return unitList.listText() != "amu"; }

// A group of centroid parameters: the height percentage, the merge distance and its unit, with
// their labels and the settings they show.
struct CentroidBoxes {
  // The first six members are control names. The tables below fill them by position, so a change
  // in their order has to be made in both tables too.
  const char* heightLabel;
  const char* height;
  const char* percentLabel;
  const char* mergeLabel;
  const char* merge;
  const char* unit;
  // The last three are names of stored settings, used for saving and for finding the tooltip
  // texts.
  const char* heightSetting;
  const char* mergeSetting;
  const char* unitSetting;
};
constexpr CentroidBoxes kSurveyBoxes{"LabelDDEHeightPerc", "TextDDESurveyHeightPerc", "LabelDDEPercent",
                                     "LabelDDEMergeDist",  "TextDDESurveyMergeDist",  "DDEMergeDistInPPMCombo",
                                     "DDESurveyHtPerc",    "DDESurveyMergeDist",      "DDEMergeDistInPPM"};
constexpr CentroidBoxes kMSMSBoxes{"LabelMSMSHeightPerc", "TextMSMSCentroidHeightPerc", "LabelMSMSPercent",
                                   "LabelMSMSMergeDist",  "TextMSMSCentroidMergeDist",  "MSMSMergeDistInPPMCombo",
                                   "MSMSCentroidHtPerc",  "MSMSCentroidMergeDist",      "MSMSMergeDistInPPM"};

// Where a group's two rows stand in their frame: the labels at `left`, the boxes at `boxX`, "%"
// and the unit list right after the boxes; the first row's boxes at `top`, the next 32 below.
struct CentroidRows {
  int left, labelWidth, boxX, boxWidth, unitWidth, top;
};

void loadCentroidBoxes(Form& f, const CentroidBoxes& b, double heightPercent, double mergeDistance, bool ppm) {
  f.control(b.height).setText(generalNumber(heightPercent));
  f.control(b.merge).setText(generalNumber(mergeDistance));
  // Relies on the order in which buildOptionsForm adds the entries: "amu" at 0 and "ppm" at 1.
  f.control(b.unit).setListIndex(ppm ? 1 : 0);
}

void enableCentroidBoxes(Form& f, const CentroidBoxes& b, bool on) {
  // Labels are greyed along with their boxes, so the whole group looks the same.
  for (const char* name : {b.height, b.merge, b.heightLabel, b.mergeLabel, b.percentLabel, b.unit})
    f.control(name).setEnabled(on);
}

void validateCentroidBoxes(Form& f, const CentroidBoxes& b) {
  validate(f.control(b.height), OptionsRules::kHeightPercent);
  // The unit decides the permitted range of the merge distance, so the same number can pass in one
  // unit and fail in the other.
  validate(f.control(b.merge), OptionsRules::mergeDistance(isPPM(f.control(b.unit))));
}

void saveCentroidBoxes(Form& f, const CentroidBoxes& b) {
  // The text is written as typed, which makes validateCentroidBoxes a precondition for this
  // function.
  write(b.heightSetting, f.control(b.height).text());
  write(b.mergeSetting, f.control(b.merge).text());
  write(b.unitSetting, isPPM(f.control(b.unit)) ? "1" : "0");
}

// The form's controls, with their captions and tooltips; positions in pixels.
void buildOptionsForm(Form& f) {
  f.setSize(660, 528);
  auto frame = [&f](const char* name, const char* caption, Geometry g) -> Control& {
    return f.addControl(ControlKind::Frame, name, caption, nullptr, -1, g);
  };
  // The container passed as "in" is what EnableFrame later goes by: a control given the wrong
  // frame would be enabled and greyed with the wrong section. OK and Cancel have none and so are
  // not touched by it. An index of -1 marks a control that belongs to no array.
  auto add = [&f](ControlKind kind, const std::string& name, const char* caption, Control* in, Geometry g,
                  const char* tooltip = "", int index = -1) -> Control& {
    Control& c = f.addControl(kind, name, caption, in, index, g);
    if (*tooltip) c.setTooltip(tooltip);
    return c;
  };
  using K = ControlKind;
  auto centroidRows = [&add](Control& in, const CentroidBoxes& b, CentroidRows r) {
    // For the survey group this is 132 + 64 + 4 = 200, where the percent sign and the unit list
    // start. Its rows are at 52 and 84.
    const int after = r.boxX + r.boxWidth + 4;
    add(K::Label, b.heightLabel, "Height percentage:", &in, {r.left, r.top + 2, r.labelWidth, 20});
    add(K::TextBox, b.height, "", &in, {r.boxX, r.top, r.boxWidth, 24});
    add(K::Label, b.percentLabel, "%", &in, {after, r.top + 2, 20, 20});
    add(K::Label, b.mergeLabel, "Merge distance:", &in, {r.left, r.top + 34, r.labelWidth, 20});
    add(K::TextBox, b.merge, "", &in, {r.boxX, r.top + 32, r.boxWidth, 24});
    add(K::ComboBox, b.unit, "", &in, {after, r.top + 32, r.unitWidth, 24});
  };

  Control& server = frame("FrameWebServer", "Quorvex parameters", {12, 8, 636, 136});
  // The last argument of these four buttons is the server number. selectedServer returns it and
  // SaveDialogItems stores it, so renumbering would change the meaning of settings already saved.
  add(K::OptionButton, kServerArray, "Quorvex on this computer", &server, {12, 22, 240, 22},
      "This button will only be enabled if you have Quorvex installed on this computer.", 0);
  add(K::OptionButton, kServerArray, "Local Quorvex:", &server, {12, 48, 134, 22},
      "Click here and enter the address of the Quorvex server on your intranet", 1);
  add(K::TextBox, "LocalQuorvexWebServerURL", "", &server, {146, 47, 296, 24});
  add(K::OptionButton, kServerArray, "Brevant public web site", &server, {12, 76, 240, 22},
      "Select this button to use the public Brevant Web site", 2);
  add(K::OptionButton, kServerArray, "Protein Prospector:", &server, {12, 104, 134, 22},
      "Select this button to use the public Brevant Web site", 3);
  add(K::TextBox, "ProteinProspectorWebServerURL", "", &server, {146, 103, 296, 24});
  add(K::CommandButton, "SetQuorvexDefaultParams", "Set default parameters...", &server, {460, 22, 164, 28},
      "Opens the default search parameters page of the selected Quorvex server");
  add(K::CommandButton, "SearchFileLocation", "Set search file location...", &server, {460, 58, 164, 28},
      "Where the script writes the file of the Quorvex search");

  Control& survey = frame("FrameDDESurvey", "Vorn survey scan centroid parameters", {12, 152, 330, 118});
  add(K::CheckBox, "CheckDDESurveyAutoDetermineCharge", "Try to determine charge state from survey scan", &survey,
      {10, 22, 314, 22});
  centroidRows(survey, kSurveyBoxes, {10, 118, 132, 64, 88, 52});

  Control& averaging = frame("FrameAveraging", "MS/MS averaging of Vorn dependents", {12, 278, 330, 118});
  add(K::Label, "LabelPrecursorTol", "Precursor mass tolerance for grouping", &averaging, {10, 24, 244, 20});
  add(K::TextBox, "TextMSMSAvePrecusorTol", "", &averaging, {258, 22, 60, 24});
  add(K::Label, "LabelMaxCycBetween", "Max. number cycles between groups", &averaging, {10, 56, 244, 20});
  add(K::TextBox, "TextMSMSAveMaxCycBetween", "", &averaging, {258, 54, 60, 24});
  add(K::Label, "LabelMinCyclesPerGp", "Min. number cycles per group", &averaging, {10, 88, 244, 20});
  add(K::TextBox, "TextMSMSAveMinCyclesPerGp", "", &averaging, {258, 86, 60, 24});

  Control& charge = frame("FrameCharge", "Default precursor charge states", {12, 404, 330, 84});
  // Gives the captions "1+" to "5+" at 10, 66, 122, 178 and 234.
  for (int i = 0; i < 5; ++i)
    add(K::CheckBox, kChargeArray, (std::to_string(i + 1) + "+").c_str(), &charge, {10 + 56 * i, 22, 52, 22}, "", i);
  add(K::CheckBox, "LimitChargeCheck", "Discard ions with charge of 5+ or higher", &charge, {10, 52, 282, 22});

  Control& msms = frame("FrameMSMS", "MS/MS data processing", {352, 152, 296, 244});
  add(K::Label, "LabelThreshold", "Remove peaks if intensity < ", &msms, {10, 24, 180, 20});
  add(K::TextBox, "TextMSMSThreshold", "", &msms, {10, 46, 96, 24});
  add(K::ComboBox, "MSMSThresholdCombo", "", &msms, {112, 46, 128, 24});
  add(K::CheckBox, "CheckMSMSCentroidEnable", "Centroid all MS/MS data", &msms, {10, 80, 272, 22});
  add(K::CheckBox, "CheckMSMSSmoothCentroid", "Smooth before centroiding", &msms, {28, 104, 254, 22});
  centroidRows(msms, kMSMSBoxes, {28, 130, 162, 60, 64, 134});
  add(K::Label, "LabelNeedXPeaks", "Reject spectra if less than ", &msms, {10, 208, 166, 20});
  add(K::TextBox, "TextMSMSAveNeedXPeaks", "", &msms, {178, 206, 48, 24});
  add(K::Label, "LabelPeaks", "peaks", &msms, {232, 208, 50, 20});

  for (const char* list : {kSurveyBoxes.unit, kMSMSBoxes.unit}) {
    // The order matters, because loadCentroidBoxes selects by position: 0 for amu, 1 for ppm.
    f.control(list).addEntry("amu");
    f.control(list).addEntry("ppm");
  }
  // The position is also the stored value of MSMSThresholdInPercent: 0 for absolute, 1 for a
  // percentage.
  f.control("MSMSThresholdCombo").addEntry("(absolute)");
  f.control("MSMSThresholdCombo").addEntry("% of maximum");

  Control& ok = add(K::CommandButton, "OK", "OK", nullptr, {460, 490, 90, 30});
  Control& cancel = add(K::CommandButton, "Cancel", "Cancel", nullptr, {558, 490, 90, 30});
  f.setDefaultButton(&ok);
  f.setCancelButton(&cancel);
}

// The boxes, lists and check boxes that show a setting carry the setting's description as tooltip.
void describeSettings(Form& f) {
  // Pairs a control name on the left with a setting name on the right; the two often differ in
  // spelling, so neither can be derived from the other. The centroid boxes and charge boxes are
  // handled by the loops below.
  static const std::pair<const char*, const char*> shows[] = {
      {"LocalQuorvexWebServerURL", "QuorvexURL"},
      {"ProteinProspectorWebServerURL", "ProteinProspectorURL"},
      {"CheckDDESurveyAutoDetermineCharge", "DDEAutoDetermineCharge"},
      {"TextMSMSAvePrecusorTol", "MSMSAvePrecursorTol"},
      {"TextMSMSAveMaxCycBetween", "MSMSAveMaxCycBetween"},
      {"TextMSMSAveMinCyclesPerGp", "MSMSAveMinCyclesPerGroup"},
      {"LimitChargeCheck", "strDiscardHighChargeStates"},
      {"TextMSMSThreshold", "MSMSThreshold"},
      {"MSMSThresholdCombo", "MSMSThresholdInPercent"},
      {"CheckMSMSCentroidEnable", "MSMSCentroidEnable"},
      {"CheckMSMSSmoothCentroid", "MSMSSmoothCentroid"},
      {"TextMSMSAveNeedXPeaks", "MSMSAveNeedXPeaks"}};
  auto describe = [](Control& c, const std::string& setting) {
    // A setting that the catalog does not know leaves the tooltip as it was.
    if (const SettingInfo* info = findUserSetting(setting)) c.setTooltip(info->meaning);
  };
  for (const auto& [control, setting] : shows) describe(f.control(control), setting);
  for (const CentroidBoxes* b : {&kSurveyBoxes, &kMSMSBoxes}) {
    describe(f.control(b->height), b->heightSetting);
    describe(f.control(b->merge), b->mergeSetting);
    describe(f.control(b->unit), b->unitSetting);
  }
  // Control index 0 belongs to strDefaultChargeState1, and so on up to index 4 and
  // strDefaultChargeState5.
  for (int i = 0; i < 5; ++i) describe(f.control(kChargeArray, i), "strDefaultChargeState" + std::to_string(i + 1));
}

}  // namespace

// The controls have to be built before anything else here, since the tooltips and the handlers
// look them up by name. The values are filled in by the load handler and not by the constructor.
OptionsForm::OptionsForm() : m_form("OptionsForm", "Quorvex Search - Options"), m_helper(*this) {
  buildOptionsForm(m_form);
  describeSettings(m_form);
  m_form.setLoadHandler([this] { m_helper.SetupDialogItems(); });
  m_form.control("OK").setClickHandler([this] { m_helper.ValidateAndSaveDialogItems(); });
  m_form.control("Cancel").setClickHandler([this] { m_form.unload(); });
  m_form.control("SetQuorvexDefaultParams").setClickHandler([this] { m_helper.SetQuorvexDefaultParams(); });
  m_form.control("SearchFileLocation").setClickHandler([this] { m_helper.SetSearchFileLocation(); });
  // Each of these clicks can change which other controls make sense, so they all lead to the one
  // method that works out the complete state.
  for (Control* option : m_form.controlArray(kServerArray))
    option->setClickHandler([this] { m_helper.EnableOrDisableDialogItems(); });
  for (const char* box : {"CheckDDESurveyAutoDetermineCharge", "CheckMSMSCentroidEnable", "LimitChargeCheck"})
    m_form.control(box).setClickHandler([this] { m_helper.EnableOrDisableDialogItems(); });
}

// Control names are plain strings, so the compiler cannot notice a misspelled one.
Control& OptionsFormHelper::c(const char* name, int index) { return m_form.form().control(name, index); }

// Has to be called before the form loads: SetupDialogItems ends by working out the enabled state
// from these three values.
void OptionsFormHelper::SetSearchParameters(bool singleSpectrum, bool ddeData, bool needGuessChargeState) {
  m_singleSpectrum = singleSpectrum;
  m_ddeData = ddeData;
  m_needGuessChargeState = needGuessChargeState;
}

// Works in two stages. If the stored parameters cannot be read, the factory defaults take their
// place and the dialog carries on after a message. An error while filling the controls is shown,
// and the remaining controls stay as they were.
void OptionsFormHelper::SetupDialogItems() {
  try {
    m_params.SetInfoFromRegistry();
  } catch (const MacroError&) {
    m_params.SetToFactoryDefault();
    showError("Could not read options from registry - default values will be used.");
  }
  try {
    // The parameters number charge states from 1 and the controls from 0.
    for (int i = 0; i < 5; ++i)
      c(kChargeArray, i).setValue(m_params.getDefaultChargeStates(static_cast<std::int16_t>(i + 1)) != 0);
    c("LimitChargeCheck").setValue(m_params.getDiscardHighCharges() != 0);
    c("CheckDDESurveyAutoDetermineCharge").setValue(m_params.getDDEAutoDetermineCharge() != 0);
    loadCentroidBoxes(m_form.form(), kSurveyBoxes, m_params.getDDESurveyHtPerc(), m_params.getDDESurveyMergeDist(),
                      m_params.getDDEMergeDistInPPM());
    c("TextMSMSAveNeedXPeaks").setText(integerText(m_params.getMSMSAveNeedXPeaks()));
    c("TextMSMSAvePrecusorTol").setText(generalNumber(m_params.getMSMSAvePrecursorTol()));
    c("TextMSMSAveMaxCycBetween").setText(integerText(m_params.getMSMSAveMaxCycBetween()));
    c("TextMSMSAveMinCyclesPerGp").setText(integerText(m_params.getMSMSAveMinCyclesPerGp()));
    // The two server addresses are read straight from the user settings and not through m_params;
    // a missing one shows as an empty box.
    c("LocalQuorvexWebServerURL").setText(RegistryFuncs::ReadUserSetting(kUserSettingsKey, "QuorvexURL", ""));
    c("ProteinProspectorWebServerURL")
        .setText(RegistryFuncs::ReadUserSetting(kUserSettingsKey, "ProteinProspectorURL", ""));
    // A stored location without a matching button gives null here, so no server is selected and
    // selectedServer answers 4.
    if (Control* server = m_form.form().findControl(kServerArray, QuorvexWebSearch::GetWebSearchLocation()))
      server->setValue(1);
    c("CheckMSMSCentroidEnable").setValue(m_params.getMSMSCentroidEnable() != 0);
    const double threshold = m_params.getMSMSThresholdPerc();
    c("TextMSMSThreshold")
        .setText(m_params.getMSMSThresholdInPercent() ? generalNumber(threshold) : scientificOneDecimal(threshold));
    c("MSMSThresholdCombo").setListIndex(1);
    c("CheckMSMSSmoothCentroid").setValue(m_params.getMSMSSmoothCentroid());
    loadCentroidBoxes(m_form.form(), kMSMSBoxes, m_params.getMSMSCentroidHtPerc(), m_params.getMSMSCentroidMergeDist(),
                      m_params.getMSMSMergeDistInPPM());
    // Has to come last, because it decides from the check boxes and server options set above.
    EnableOrDisableDialogItems();
  } catch (const std::exception& e) {
    showError(describeError(e));
  }
}

// Finds the frame's controls by their container and gives them all the same state as the frame.
// Finer rules for a single control therefore have to be applied after this call, or it would
// overwrite them.
void OptionsFormHelper::EnableFrame(Control& frame, bool on) {
  for (const auto& control : m_form.form().controls())
    if (control->container() == &frame) control->setEnabled(on);
  frame.setEnabled(on);
}

int OptionsFormHelper::selectedServer() {
  for (Control* option : m_form.form().controlArray(kServerArray))
    if (option->value() != 0) return option->index();
  // One past the last server number, meaning that none is selected. Callers compare with 1 and 3
  // or test for at most 3, so it matches no server.
  return 4;
}

// Works out the complete enabled state from the current values, so it can be called after any
// change. In each section EnableFrame goes first and the exceptions follow.
void OptionsFormHelper::EnableOrDisableDialogItems() {
  EnableFrame(c("FrameCharge"), !m_singleSpectrum);
  if (c("LimitChargeCheck").value() != 0) {
    // Discarding charges of 5+ and higher rules out 5+ as a default, so its box is greyed and also
    // cleared; it is then saved as "0". Unticking the limit makes the box available again but does
    // not restore its tick.
    c(kChargeArray, 4).setEnabled(false);
    c(kChargeArray, 4).setValue(0);
  }

  // All three conditions are needed: the charge has to be guessed, the data has to be DDE, and
  // more than the single spectrum has to be searched.
  const bool survey = m_needGuessChargeState && m_ddeData && !m_singleSpectrum;
  EnableFrame(c("FrameDDESurvey"), survey);
  // The check box itself follows the frame; the height and merge controls additionally need it
  // ticked.
  enableCentroidBoxes(m_form.form(), kSurveyBoxes, survey && c("CheckDDESurveyAutoDetermineCharge").value() != 0);

  EnableFrame(c("FrameAveraging"), m_ddeData && !m_singleSpectrum);

  c(kServerArray, 0).setEnabled(QuorvexWebSearch::IsQuorvexOnThisComputer());
  const int server = selectedServer();
  // Each address box can be edited just while its own server is selected; its text stays in the
  // box otherwise.
  c("LocalQuorvexWebServerURL").setEnabled(server == 1);
  c("ProteinProspectorWebServerURL").setEnabled(server == 3);
  c("SetQuorvexDefaultParams").setEnabled(QuorvexWebSearch::IsQuorvexLocation(server));

  const bool processing = !m_singleSpectrum;
  EnableFrame(c("FrameMSMS"), processing);
  // EnableFrame has just enabled this list together with its frame. It is meant to stay greyed in
  // every state, so the line has to follow that call.
  c("MSMSThresholdCombo").setEnabled(false);
  // For a single spectrum EnableFrame has already greyed the whole section, and the lines below
  // could enable parts of it again.
  if (!processing) return;
  const bool centroid = c("CheckMSMSCentroidEnable").value() != 0;
  c("CheckMSMSSmoothCentroid").setEnabled(centroid);
  enableCentroidBoxes(m_form.form(), kMSMSBoxes, centroid);
}

// Validation throws before the first write, so an invalid entry leaves all stored settings as they
// were. The form closes after a successful save; after an error it stays open with the user's
// entries.
void OptionsFormHelper::ValidateAndSaveDialogItems() {
  try {
    ValidateDialogItems();
    SaveDialogItems();
    m_form.form().unload();
  } catch (const std::exception& e) {
    showError(describeError(e));
  }
}

// Checks the sections that can be edited and stops at the first entry that fails, so the user sees
// one message at a time.
void OptionsFormHelper::ValidateDialogItems() {
  const bool survey = c("FrameDDESurvey").enabled();
  if (survey && c("CheckDDESurveyAutoDetermineCharge").value() != 0) validateCentroidBoxes(m_form.form(), kSurveyBoxes);
  // Each of the four grouping boxes is checked (and saved) with the section it sits in: the
  // need-peaks box with the processing section, the other three with the averaging section.
  if (c("FrameMSMS").enabled()) validate(c("TextMSMSAveNeedXPeaks"), OptionsRules::kNeedXPeaks);
  if (c("FrameAveraging").enabled()) {
    validate(c("TextMSMSAvePrecusorTol"), OptionsRules::kPrecursorTolerance);
    validate(c("TextMSMSAveMaxCycBetween"), OptionsRules::kMaxCyclesBetween);
    validate(c("TextMSMSAveMinCyclesPerGp"), OptionsRules::kMinCyclesPerGroup);
  }
  const int server = selectedServer();
  // A server with an address of its own needs that address; servers 0 and 2 have no box to fill
  // in.
  if (server == 1 && c("LocalQuorvexWebServerURL").text().empty())
    throw MacroError(kErrorMacro, OptionsRules::kNeedIntranetSite);
  if (server == 3 && c("ProteinProspectorWebServerURL").text().empty())
    throw MacroError(kErrorMacro, OptionsRules::kNeedProteinProspectorSite);
  if (c("TextMSMSThreshold").isUsable())
    validate(c("TextMSMSThreshold"), OptionsRules::threshold(c("MSMSThresholdCombo").listText() == "% of maximum"));
  // The MS/MS centroid boxes are checked when the user can edit them: a greyed section (single
  // spectrum) keeps its stored values, checked or not.
  Control& centroid = c("CheckMSMSCentroidEnable");
  if (centroid.isUsable() && centroid.value() != 0) validateCentroidBoxes(m_form.form(), kMSMSBoxes);
}

// Repeats the conditions of ValidateDialogItems, because the text of the boxes is written without
// another check. A new setting needs the same condition in both methods, or unchecked text could
// reach the registry.
void OptionsFormHelper::SaveDialogItems() {
  if (c("FrameCharge").enabled()) {
    // Writes all five states, the cleared ones as "0", so a tick removed by the user is removed
    // from the settings too.
    for (int i = 0; i < 5; ++i) write(("strDefaultChargeState" + std::to_string(i + 1)).c_str(), checkText(c(kChargeArray, i)));
    write("strDiscardHighChargeStates", checkText(c("LimitChargeCheck")));
  }
  if (c("FrameDDESurvey").enabled()) {
    write("DDEAutoDetermineCharge", checkText(c("CheckDDESurveyAutoDetermineCharge")));
    // The height, merge and unit values were validated under this same condition; with the box
    // unticked their stored values stay.
    if (c("CheckDDESurveyAutoDetermineCharge").value() != 0) saveCentroidBoxes(m_form.form(), kSurveyBoxes);
  }
  if (c("FrameMSMS").enabled()) write("MSMSAveNeedXPeaks", c("TextMSMSAveNeedXPeaks").text());  // as validated
  if (c("FrameAveraging").enabled()) {
    write("MSMSAvePrecursorTol", c("TextMSMSAvePrecusorTol").text());
    write("MSMSAveMaxCycBetween", c("TextMSMSAveMaxCycBetween").text());
    write("MSMSAveMinCyclesPerGroup", c("TextMSMSAveMinCyclesPerGp").text());
  }
  const int server = selectedServer();
  // With no server selected the number is 4, which is not stored, so the earlier choice remains.
  if (server <= 3) write("QuorvexURLOption", integerText(server));
  // Just the address of the selected server is written; an edit to the other box is dropped when
  // the dialog closes.
  if (server == 1) write("QuorvexURL", c("LocalQuorvexWebServerURL").text());
  if (server == 3) write("ProteinProspectorURL", c("ProteinProspectorWebServerURL").text());
  if (c("TextMSMSThreshold").isUsable()) {
    write("MSMSThreshold", c("TextMSMSThreshold").text());
    // The list position serves directly as the flag: 1 means that the threshold is a percentage of
    // the maximum.
    write("MSMSThresholdInPercent", integerText(c("MSMSThresholdCombo").listIndex()));
  }
  Control& centroid = c("CheckMSMSCentroidEnable");
  if (centroid.isUsable()) {
    write("MSMSCentroidEnable", checkText(centroid));
    // The tick itself is stored either way, the values that depend on it just when it is set,
    // matching what was validated.
    if (centroid.value() != 0) {
      write("MSMSSmoothCentroid", checkText(c("CheckMSMSSmoothCentroid")));
      saveCentroidBoxes(m_form.form(), kMSMSBoxes);
    }
  }
}

void OptionsFormHelper::SetQuorvexDefaultParams() {
  try {
    const std::string address =
        QuorvexWebSearch::GetQuorvexOptionsURL(selectedServer(), c("LocalQuorvexWebServerURL").text());
    // A browser that cannot be created is shown with the creation error's own description (no
    // chromedriver, no Chromium, the browser module not registered).
    const auto browser = QuorvexWebSearch::CreateBrowser();
    com::check(browser->put_Visible(com::VARIANT_TRUE), browser);
    com::Bstr url(address);
    // This is the pointer held by url, passed by address because Navigate expects it that way; url
    // has to live until the call returns.
    com::BSTR text = url.get();
    com::check(browser->Navigate(&text), browser);
  } catch (const std::exception& e) {
    showError(describeError(e));
  }
}

// Opens a dialog of its own and takes nothing back from it, so the "OK" of this form neither
// checks nor saves what is chosen there.
void OptionsFormHelper::SetSearchFileLocation() {
  SearchFileLocation location;
  location.show();
}

}  // namespace macro

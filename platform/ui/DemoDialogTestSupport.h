#pragma once
// The dialog the toolkit tests drive: the same form under the headless and the Qt toolkit.
#include <string>

#include "platform/ui/CommonDialog.h"
#include "platform/ui/Form.h"
#include "platform/ui/Toolkit.h"

namespace quorvex::ui::testing {

// A small dialog: a name box, a unit list, a check box and two options in a frame; OK reports
// what it saw in a message box and closes; "Save as..." asks for a file.
struct DemoDialog {
  Form form{"DemoForm", "Demo"};
  Control& frame = form.addControl(ControlKind::Frame, "Frame", "Choice");
  Control& choice0 = form.addControl(ControlKind::OptionButton, "Choice", "zero", &frame, 0);
  Control& choice1 = form.addControl(ControlKind::OptionButton, "Choice", "one", &frame, 1);
  Control& name = form.addControl(ControlKind::TextBox, "NameBox");
  Control& unit = form.addControl(ControlKind::ComboBox, "Unit");
  Control& flag = form.addControl(ControlKind::CheckBox, "Flag", "Flag");
  Control& locked = form.addControl(ControlKind::CommandButton, "Locked", "Locked");
  Control& saveAs = form.addControl(ControlKind::CommandButton, "SaveAs", "Save as...");
  Control& ok = form.addControl(ControlKind::CommandButton, "OK", "OK");
  Control& cancel = form.addControl(ControlKind::CommandButton, "Cancel", "Cancel");
  std::string outcome;

  DemoDialog() {
    unit.addEntry("amu");
    unit.addEntry("ppm");
    locked.setEnabled(false);
    form.setCancelButton(&cancel);
    ok.setClickHandler([this] {
      const std::string seen = name.text() + "," + unit.listText() + "," + std::to_string(flag.value()) + "," +
                               std::to_string(choice1.value());
      if (currentToolkit().messageBox("Save " + seen + "?", "Demo", MessageButtons::YesNo) == MessageResult::Yes)
        outcome = seen;
      form.unload();
    });
    cancel.setClickHandler([this] {
      outcome = "cancelled";
      form.unload();
    });
    saveAs.setClickHandler([this] {
      CommonDialog dialog;
      dialog.setCancelError(true);
      dialog.setDialogTitle("Save");
      dialog.setFlags(kFilePathMustExist);
      try {
        dialog.showSave();
        name.setText(dialog.fileName());
      } catch (const DialogCancelled& e) {
        name.setText("cancel " + std::to_string(e.number()));
      }
    });
  }
};

}  // namespace quorvex::ui::testing

#include "setup/SetupForms.h"

#include "platform/ui/Toolkit.h"

namespace setup {

namespace ui = quorvex::ui;

std::unique_ptr<ui::Form> makeWarningForm(const std::string& programName, bool* accepted) {
  auto form = std::make_unique<ui::Form>("RDWarningForm", programName);
  form->setSize(460, 220);
  form->addControl(ui::ControlKind::Label, "Heading", kNoticeHeading, nullptr, -1, {16, 12, 420, 24});
  form->addControl(ui::ControlKind::Label, "NoticeText", kNoticeText, nullptr, -1, {16, 44, 420, 96});
  ui::Control& accept = form->addControl(ui::ControlKind::CommandButton, "Accept", kAcceptCaption, nullptr, -1,
                                         {120, 160, 100, 30});
  ui::Control& abort = form->addControl(ui::ControlKind::CommandButton, "Abort", kDeclineCaption, nullptr, -1,
                                        {240, 160, 100, 30});
  form->setCancelButton(&abort);
  *accepted = false;
  ui::Form* self = form.get();
  accept.setClickHandler([self, accepted] {
    *accepted = true;
    self->unload();
  });
  abort.setClickHandler([self] { self->unload(); });
  return form;
}

std::unique_ptr<ui::Form> makeWaitForm() {
  auto form = std::make_unique<ui::Form>("WaitForm", kWaitCaption);
  form->setSize(300, 90);
  form->addControl(ui::ControlKind::Label, "MessageLabel", kWaitText, nullptr, -1, {20, 28, 260, 24});
  return form;
}

void ToolkitWindows::showWaitForm() {
  // Shown without blocking: the form is loaded and the toolkit lets its paint events run, so it
  // is on the screen before the work starts.
  m_waitForm = makeWaitForm();
  m_waitForm->load();
  ui::currentToolkit().processPendingEvents();
}

void ToolkitWindows::closeWaitForm() {
  if (!m_waitForm) return;
  m_waitForm->unload();
  m_waitForm.reset();
  ui::currentToolkit().processPendingEvents();
}

bool ToolkitWindows::showWarningDialog(const std::string& programName) {
  bool accepted = false;
  const std::unique_ptr<ui::Form> form = makeWarningForm(programName, &accepted);
  form->showModal();
  return accepted;
}

void ToolkitWindows::showMessageBox(const std::string& text, const std::string& title) {
  ui::currentToolkit().showMessage(text, title);
}

}  // namespace setup

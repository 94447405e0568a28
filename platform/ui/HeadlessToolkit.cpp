#include "platform/ui/HeadlessToolkit.h"

#include "platform/ui/Form.h"

namespace quorvex::ui {

bool HeadlessToolkit::isKeyDown(int virtualKey) { return m_keysDown.count(virtualKey) != 0; }

bool HeadlessToolkit::bringWindowToFront(const WindowHandle& window) {
  if (window.empty()) return false;
  m_foregroundRequests.push_back(window);
  return true;
}

void HeadlessToolkit::processPendingEvents() {
  ++m_pendingEventRuns;
  // A copy, so that a hook may replace itself while it runs.
  if (auto hook = m_pendingEventsHook) hook();
  m_runner.runDuringPendingEvents(m_shown.empty() ? nullptr : m_shown.back(), m_actor);
}

MessageResult HeadlessToolkit::messageBox(std::string_view text, std::string_view title, MessageButtons buttons) {
  m_messages.push_back({std::string(text), std::string(title)});
  if (!m_runner.active()) return buttonsOf(buttons).front();
  return m_runner.answerMessageBox(text, title, buttons);
}

void HeadlessToolkit::showModal(Form& form) {
  m_formsShown.push_back(form.name() + ": " + form.caption());
  if (!m_runner.active())
    m_runner.fail("The form \"" + form.caption() + "\" (" + form.name() +
                  ") was shown modally, but no step script drives the dialogs.");
  m_shown.push_back(&form);
  struct Pop {
    std::vector<Form*>& shown;
    ~Pop() { shown.pop_back(); }
  } pop{m_shown};
  while (form.isShown()) m_runner.runNextFormStep(form, m_actor);
}

std::optional<std::string> HeadlessToolkit::showFileDialog(const FileDialogRequest& request) {
  m_fileDialogsShown.push_back(request);
  if (!m_runner.active())
    m_runner.fail("The file dialog \"" + request.title + "\" was shown, but no step script drives the dialogs.");
  return m_runner.answerFileDialog(request);
}

std::optional<std::string> HeadlessToolkit::chooseFolder(const FolderRequest& request) {
  m_foldersAsked.push_back(request);
  if (!m_runner.active())
    m_runner.fail("The folder chooser \"" + request.title + "\" was shown, but no step script drives the dialogs.");
  return m_runner.answerFolder(request);
}

void HeadlessToolkit::setKeyDown(int virtualKey, bool down) {
  if (down)
    m_keysDown.insert(virtualKey);
  else
    m_keysDown.erase(virtualKey);
}

void HeadlessToolkit::releaseAllKeys() { m_keysDown.clear(); }

void HeadlessToolkit::setPendingEventsHook(std::function<void()> hook) { m_pendingEventsHook = std::move(hook); }

void HeadlessToolkit::clearRecords() {
  m_foregroundRequests.clear();
  m_messages.clear();
  m_formsShown.clear();
  m_fileDialogsShown.clear();
  m_foldersAsked.clear();
  m_pendingEventRuns = 0;
}

}  // namespace quorvex::ui

#pragma once
// A toolkit without a display. Key state is whatever a test says; foreground requests and message
// boxes are recorded; "let pending events run" calls a hook a test may set.
//
// With a step script (StepScript.h) it runs the dialogs as a user would: a modal form takes its
// steps one after another until it closes, message boxes, file dialogs and folder choosers take
// the next step as their answer, and a long operation that lets events run gets the steps behind
// an "events N" step. The first disagreement ends everything with ScriptFailure (and stays
// recorded: every later dialog fails at once).
//
// Without a script, message boxes are recorded and answered with their default button, while a
// modal form, a file dialog or a folder chooser fails (nobody could answer it).
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/StepScript.h"
#include "platform/ui/Toolkit.h"

namespace quorvex::ui {

struct RecordedMessage {
  std::string text;
  std::string title;
  friend bool operator==(const RecordedMessage&, const RecordedMessage&) = default;
};

class HeadlessToolkit : public Toolkit {
 public:
  bool isKeyDown(int virtualKey) override;
  bool bringWindowToFront(const WindowHandle& window) override;
  void processPendingEvents() override;
  MessageResult messageBox(std::string_view text, std::string_view title, MessageButtons buttons) override;
  void showModal(Form& form) override;
  std::optional<std::string> showFileDialog(const FileDialogRequest& request) override;
  std::optional<std::string> chooseFolder(const FolderRequest& request) override;

  // Script: holds or releases a key (e.g. Shift and Ctrl held).
  void setKeyDown(int virtualKey, bool down);
  void releaseAllKeys();

  // Script: runs on every processPendingEvents (stands for the events a user would cause, such
  // as a click on "Cancel"). Empty: nothing happens.
  void setPendingEventsHook(std::function<void()> hook);
  int pendingEventRuns() const { return m_pendingEventRuns; }

  // The step script that drives the dialogs (parseSteps; std::invalid_argument when malformed).
  void setSteps(const std::string& text) { m_runner.setSteps(parseSteps(text)); }
  StepRunner& runner() { return m_runner; }
  const StepRunner& runner() const { return m_runner; }

  // Every window brought to the front, oldest first. Requests for an empty handle are refused
  // and not recorded.
  const std::vector<WindowHandle>& foregroundRequests() const { return m_foregroundRequests; }
  // Every message shown, oldest first.
  const std::vector<RecordedMessage>& messages() const { return m_messages; }
  // The forms shown, oldest first, as "Name: caption" at the moment they were shown.
  const std::vector<std::string>& formsShown() const { return m_formsShown; }
  // Every file dialog and folder chooser shown, oldest first, as it was asked for.
  const std::vector<FileDialogRequest>& fileDialogsShown() const { return m_fileDialogsShown; }
  const std::vector<FolderRequest>& foldersAsked() const { return m_foldersAsked; }
  void clearRecords();

 private:
  std::set<int> m_keysDown;
  std::function<void()> m_pendingEventsHook;
  int m_pendingEventRuns = 0;
  std::vector<WindowHandle> m_foregroundRequests;
  std::vector<RecordedMessage> m_messages;
  std::vector<std::string> m_formsShown;
  std::vector<FileDialogRequest> m_fileDialogsShown;
  std::vector<FolderRequest> m_foldersAsked;
  std::vector<Form*> m_shown;  // modal forms, the top one last
  StepRunner m_runner;
  ModelActor m_actor;
};

}  // namespace quorvex::ui

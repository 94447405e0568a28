#pragma once
// Step scripts: what a user does in the dialogs, written down, so that a dialog runs without a
// person (tests, batch runs, demonstrations). Both toolkits run the same scripts.
//
// Steps are separated by ";" or line breaks; blank steps and lines starting with "#" are skipped.
// In a text argument "\;" stands for ";", "\n" for a line break, "\r", "\t" and "\\" as usual.
//
//   click NAME | click NAME(INDEX)   a button, an option button of a control array, a check box
//   type NAME TEXT                   replaces a text box's text (TEXT may be empty)
//   choose NAME ENTRY                a combo box entry, by its text
//   answer msgbox BUTTON             the next message box (OK, Cancel, Yes, No, Retry)
//   expect msgbox TEXT               the next message box shows exactly TEXT; answered by its
//                                    default button
//   answer file PATH | cancel file   the next file dialog
//   answer folder PATH | cancel folder  the next folder chooser
//   expect caption NAME TEXT         a control's caption (NAME may be the form's own name)
//   expect enabled NAME | expect disabled NAME
//   expect checked NAME | expect unchecked NAME   an option button (selected) or a check box
//   press Enter | press Escape       the form's default or cancel button
//   close                            the form's close box (unloads it)
//   events N                         lets N rounds of pending events pass first (a long
//                                    operation lets events run; the step after this one runs
//                                    inside the N-th round: "click CancelButton" during an export)
//
// The script fails, with a message naming the step, as soon as it and the dialogs disagree: a
// step names a control that is absent, disabled or of the wrong kind, a message box or dialog
// comes when the next step is meant for a form (or the reverse), an expectation is not met, or a
// modal dialog is still open when the script has run out of steps (it never waits).
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Form.h"
#include "platform/ui/Toolkit.h"

namespace quorvex::ui {

// The script and the dialogs disagree. Deliberately not a std::exception: a dialog's own error
// handler (which reports what it catches in a message box) must not swallow it; it ends the
// modal dialogs and reaches the program that runs the script.
class ScriptFailure {
 public:
  explicit ScriptFailure(std::string message) : m_message(std::move(message)) {}
  const std::string& message() const { return m_message; }

 private:
  std::string m_message;
};

struct Step {
  enum class Action {
    Click,
    Type,
    Choose,
    AnswerMsgbox,
    ExpectMsgbox,
    AnswerFile,
    CancelFile,
    AnswerFolder,
    CancelFolder,
    ExpectCaption,
    ExpectEnabled,
    ExpectDisabled,
    ExpectChecked,
    ExpectUnchecked,
    Press,
    Events,
    Close,
  };
  Action action = Action::Click;
  int number = 0;       // 1-based position in the script
  std::string source;   // the step as written
  std::string target;   // the control's name
  int index = -1;       // the control's index in its array, -1 for none
  std::string argument; // text, entry, button, path or key
  int count = 0;        // events

  // Steps that act on the form on top (as opposed to a message box, file dialog or chooser).
  bool isFormStep() const;
  // "step 4 (click SearchButton)"
  std::string describe() const;
};

// Throws std::invalid_argument naming the step for an unknown action or a malformed step.
std::vector<Step> parseSteps(std::string_view text);

// The text of a script given as FILE|TEXT: the file's content when the argument names a
// readable regular file, else the argument itself.
std::string stepTextOf(const std::string& fileOrText);

// How a form step acts: the headless toolkit changes the model, the Qt toolkit works its widgets.
class StepActor {
 public:
  virtual ~StepActor() = default;
  virtual void click(Control& control) = 0;
  virtual void type(Control& control, const std::string& text) = 0;
  virtual void choose(Control& control, int entryIndex) = 0;
  virtual void press(Form& form, bool escape) = 0;
  virtual void close(Form& form) = 0;
};

// Acts on the model directly.
class ModelActor : public StepActor {
 public:
  void click(Control& control) override { control.click(); }
  void type(Control& control, const std::string& text) override { control.setText(text); }
  void choose(Control& control, int entryIndex) override { control.setListIndex(entryIndex); }
  void press(Form& form, bool escape) override;
  void close(Form& form) override { form.unload(); }
};

// A script being run, and how it ended. Without steps the runner is inactive: toolkits then
// leave the dialogs to a person (Qt) or record message boxes and refuse modal forms (headless).
class StepRunner {
 public:
  void setSteps(std::vector<Step> steps);
  bool active() const { return m_active; }
  // The first disagreement; nothing while all went well.
  const std::optional<std::string>& failure() const { return m_failure; }
  // Records the failure (the first one counts) and throws ScriptFailure with it.
  [[noreturn]] void fail(const std::string& message);
  void throwIfFailed() const;
  // Steps not run yet, as written.
  std::vector<std::string> unusedSteps() const;
  // Where message box texts are echoed (standard error by default; null: nowhere).
  void setEcho(std::ostream* echo) {
    m_echo = echo;
    m_echoSet = true;
  }

  // The next step, for the form shown on top that waits for its user. Fails when the script has
  // run out or the next step is meant for another kind of dialog.
  void runNextFormStep(Form& form, StepActor& actor);
  // A round of pending events with `top` on top (may be null): counts an "events" step down, or
  // runs the next step when it is a form step (one per round). Returns whether a step ran.
  bool runDuringPendingEvents(Form* top, StepActor& actor);

  MessageResult answerMessageBox(std::string_view text, std::string_view title, MessageButtons buttons);
  std::optional<std::string> answerFileDialog(const FileDialogRequest& request);
  std::optional<std::string> answerFolder(const FolderRequest& request);

 private:
  const Step* next() const { return m_next < m_steps.size() ? &m_steps[m_next] : nullptr; }
  void runFormStep(const Step& step, Form& form, StepActor& actor);
  Control& usableControl(const Step& step, Form& form, std::initializer_list<ControlKind> kinds);

  std::vector<Step> m_steps;
  std::size_t m_next = 0;
  int m_eventsLeft = -1;  // rounds still to pass for the "events" step in front, -1 none started
  bool m_active = false;
  std::optional<std::string> m_failure;
  std::ostream* m_echo = nullptr;
  bool m_echoSet = false;
};

}  // namespace quorvex::ui

#pragma once
// The Qt 6 Widgets toolkit: every form of the model becomes a real modal QDialog (labels, push
// buttons, radio buttons, check boxes, line edits, drop-down lists, group boxes and progress bars
// at the model's positions), message boxes are QMessageBox, the common file dialog and the folder
// chooser are Qt's own widget-based QFileDialog, and letting pending events run is processing the
// Qt events that wait.
//
// The widgets and the model stay in step both ways: what the user does to a widget goes to the
// model (a click, typed text, a list entry), and whatever product code changes in the model is
// shown at once (captions, enabled states, values; label and progress-bar models, which product
// code may change through their automation views, are shown again whenever events run).
//
// With a step script (StepScript.h) the same steps as on the headless toolkit drive the windows:
// each step runs inside the modal loop of the window on top, through the widgets (a click is the
// button's click, typing sets the line edit's text, a choice sets the list's entry). A failure of
// the script, or an exception that escapes a handler, closes every open window and is raised
// again where the outermost window was shown, so nothing is left waiting.
//
// The toolkit uses the program's QApplication, or makes one for as long as it lives.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/StepScript.h"
#include "platform/ui/Toolkit.h"

class QApplication;
class QFontMetrics;
class QWidget;
class QDialog;

namespace quorvex::ui {

class FormWindow;

class QtToolkit : public Toolkit {
 public:
  QtToolkit();
  ~QtToolkit() override;

  bool isKeyDown(int virtualKey) override;
  bool bringWindowToFront(const WindowHandle& window) override;
  void processPendingEvents() override;
  MessageResult messageBox(std::string_view text, std::string_view title, MessageButtons buttons) override;
  void showModal(Form& form) override;
  std::optional<std::string> showFileDialog(const FileDialogRequest& request) override;
  std::optional<std::string> chooseFolder(const FolderRequest& request) override;

  // The step script that drives the windows (std::invalid_argument when malformed).
  void setSteps(const std::string& text) { m_runner.setSteps(parseSteps(text)); }
  StepRunner& runner() { return m_runner; }

  // Writes a PNG of every window when it is first shown: DIR/NN-NAME.png (NN counts from 01, NAME
  // is the form's name, "MessageBox", "FileDialog" or "FolderDialog"). The folder is made when
  // missing.
  void setScreenshotFolder(std::filesystem::path folder);
  const std::vector<std::filesystem::path>& screenshots() const { return m_screenshots; }

  // Called with every window when it is first shown, before any step acts on it; the name is as
  // in the screenshots.
  void setShownHook(std::function<void(QWidget& window, const std::string& name)> hook) { m_shownHook = std::move(hook); }

  // The window the outermost dialogs belong to (the host program's main window): they open
  // centred over it and stay above it. Null: they stand alone. The toolkit does not own it and
  // forgets it when it is destroyed.
  void setOwnerWindow(QWidget* owner) { m_owner = owner; }

  // Internal to the windows of this toolkit: runs a handler of the model from a Qt signal; an
  // exception closes every open window and is raised again when the modal loops have ended.
  void guarded(const std::function<void()>& handler);
  void windowShown(QWidget& window, const std::string& name);

 private:
  template <typename Dialog, typename Answer>
  void runScripted(Dialog& dialog, const std::string& name, Answer answer);
  void closeAllWindows();
  // Raises a pending exception again; it is forgotten once no more than `outermostDepth` modal
  // dialogs are on the stack (the caller's own included).
  void rethrowPending(std::size_t outermostDepth);
  QWidget* topWindow() const;

  std::unique_ptr<QApplication> m_application;  // made here when the program had none
  StepRunner m_runner;
  std::vector<FormWindow*> m_open;  // the forms shown, the top one last
  std::vector<QDialog*> m_dialogs;  // every modal dialog shown, forms and boxes, the top one last
  std::exception_ptr m_pending;
  QPointer<QWidget> m_owner;  // forgotten when the window goes
  std::filesystem::path m_screenshotFolder;
  std::vector<std::filesystem::path> m_screenshots;
  std::function<void(QWidget&, const std::string&)> m_shownHook;
};

// A QApplication for the process when there is none yet (null otherwise). The toolkit makes its
// own this way and ends it with itself, before the process's exit handlers run.
std::unique_ptr<QApplication> makeApplicationIfNeeded();

// The path as it fits into `width` pixels: whole when it fits; else shortened in the middle of its
// folders with "…", the file's own name (after the last "/") kept whole; a name that does not fit
// even alone is itself shortened in its middle.
QString elidedPath(const QString& path, const QFontMetrics& metrics, int width);

// A Qt name filter list ("Quorvex Generic File (*.qgf)") from the common dialog's
// "Description|pattern|..." filter.
std::vector<QString> qtNameFilters(const std::string& filter);

}  // namespace quorvex::ui

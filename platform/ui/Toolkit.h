#pragma once
// The user-interface toolkit the product's forms and window helpers run on. Product code talks to
// the process-wide current toolkit only; which toolkit that is (the scripted headless one for
// tests and batch runs, a desktop one later) is chosen by the program that loads the product.
//
// Every call happens on the user-interface thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex::ui {

class Form;

// Virtual key codes of the keys the product asks about.
inline constexpr int kVirtualKeyShift = 16;
inline constexpr int kVirtualKeyControl = 17;

// An opaque identifier of a top-level window, as the component that owns the window hands it out
// (for example the browser driver's window handle). Empty means no window.
using WindowHandle = std::string;

// The buttons of a message box, and the one the user pressed. The first button of each set is
// the default button (Enter).
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class MessageResult { Ok, Cancel, Yes, No, Retry };

// "OK", "Cancel", "Yes", "No", "Retry": the buttons' captions, as scripts name them.
std::string_view buttonName(MessageResult button);
// The buttons of a set, the default first.
std::vector<MessageResult> buttonsOf(MessageButtons buttons);

// The common file dialog's flags that the toolkits honour (the values of the desktop dialog).
inline constexpr std::int32_t kFileOverwritePrompt = 0x2;  // saving over a file asks first
inline constexpr std::int32_t kFileHideReadOnly = 0x4;
inline constexpr std::int32_t kFilePathMustExist = 0x800;
inline constexpr std::int32_t kFileMustExist = 0x1000;

struct FileDialogRequest {
  bool open = true;  // false: a save dialog
  std::string title;
  // "Description|pattern|Description|pattern", patterns separated by ";" ("*.qgf" or "*.a;*.b").
  std::string filter;
  std::string fileName;  // the name or path the dialog starts with
  std::int32_t flags = 0;
};

struct FolderRequest {
  std::string title;
  std::string startFolder;  // "" or a missing folder: the toolkit's choice
};

class Toolkit {
 public:
  virtual ~Toolkit() = default;

  // Whether the key is held down at this moment.
  virtual bool isKeyDown(int virtualKey) = 0;

  // Asks the window system to make the window the foreground window. Returns false when the
  // request was refused or the window is unknown; the caller carries on either way.
  virtual bool bringWindowToFront(const WindowHandle& window) = 0;

  // Lets the events that are waiting run (a long operation calls this so that its dialog stays
  // responsive and a "Cancel" click is seen). Handlers may run re-entrantly inside this call.
  virtual void processPendingEvents() = 0;

  // Shows a modal message box and returns the button the user pressed.
  virtual MessageResult messageBox(std::string_view text, std::string_view title, MessageButtons buttons) = 0;

  // A message box with an OK button.
  void showMessage(std::string_view text, std::string_view title) { messageBox(text, title, MessageButtons::Ok); }

  // Shows the form modally; returns once the form is hidden or unloaded (Form::showModal calls
  // this, with the form marked shown). Handlers of the form run inside.
  virtual void showModal(Form& form) = 0;

  // The common file dialog: the path chosen, or nothing when the user cancelled.
  virtual std::optional<std::string> showFileDialog(const FileDialogRequest& request) = 0;

  // The folder chooser: the folder chosen (as the toolkit gives it, without a trailing "/"
  // unless it is the root), or nothing when the user cancelled.
  virtual std::optional<std::string> chooseFolder(const FolderRequest& request) = 0;
};

// Whether windows can be shown: DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM is set (not empty).
bool hasDisplay();

// The toolkit a program should start with: "qt" or "headless" from QUORVEX_UI when set, else
// "qt" when there is a display (hasDisplay), else "headless".
std::string preferredToolkitName();

// The toolkit in use. Until a program installs one, this is a headless toolkit with no key held
// and no event hook, so that library code never finds itself without a toolkit.
Toolkit& currentToolkit();

// Installs a toolkit for the whole process and returns the previous one; null puts back a fresh
// headless toolkit.
std::shared_ptr<Toolkit> setCurrentToolkit(std::shared_ptr<Toolkit> toolkit);

}  // namespace quorvex::ui

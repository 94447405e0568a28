#pragma once
// The user-interface toolkit the product's forms and window helpers run on. Product code talks to
// the process-wide current toolkit only; which toolkit that is (the scripted headless one for
// tests and batch runs, a desktop one later) is chosen by the program that loads the product.
//
// Every call happens on the user-interface thread.
#include <memory>
#include <string>
#include <string_view>

namespace quorvex::ui {

// Virtual key codes of the keys the product asks about.
inline constexpr int kVirtualKeyShift = 16;
inline constexpr int kVirtualKeyControl = 17;

// An opaque identifier of a top-level window, as the component that owns the window hands it out
// (for example the browser driver's window handle). Empty means no window.
using WindowHandle = std::string;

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

  // Shows a modal message with an OK button and returns when the user has closed it.
  virtual void showMessage(std::string_view text, std::string_view title) = 0;
};

// The toolkit in use. Until a program installs one, this is a headless toolkit with no key held
// and no event hook, so that library code never finds itself without a toolkit.
Toolkit& currentToolkit();

// Installs a toolkit for the whole process and returns the previous one; null puts back a fresh
// headless toolkit.
std::shared_ptr<Toolkit> setCurrentToolkit(std::shared_ptr<Toolkit> toolkit);

}  // namespace quorvex::ui

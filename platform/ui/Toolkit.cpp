/*
 * Keeps the process-wide current toolkit and the tables that turn message box sets into buttons
 * and captions. The toolkit sits in one slot behind a mutex; setCurrentToolkit swaps it, and the
 * slot never holds null.
 */
#include "platform/ui/Toolkit.h"

#include <cstdlib>
#include <mutex>

#include "platform/ui/HeadlessToolkit.h"

namespace quorvex::ui {
namespace {

// The toolkit is used from the user-interface thread only; the mutex guards just the pointer
// swap, for programs that install their toolkit from another thread before the UI starts.
std::mutex g_mutex;

// Created on first use, so code that runs during static initialisation already finds a toolkit.
std::shared_ptr<Toolkit>& slot() {
  static std::shared_ptr<Toolkit> current = std::make_shared<HeadlessToolkit>();
  return current;
}

}  // namespace

std::string_view buttonName(MessageResult button) {
  switch (button) {
    case MessageResult::Ok: return "OK";
    case MessageResult::Cancel: return "Cancel";
    case MessageResult::Yes: return "Yes";
    case MessageResult::No: return "No";
    case MessageResult::Retry: return "Retry";
  }
  return "OK";
}

// The order matters: callers take the front element as the default button.
std::vector<MessageResult> buttonsOf(MessageButtons buttons) {
  using R = MessageResult;
  switch (buttons) {
    case MessageButtons::Ok: return {R::Ok};
    case MessageButtons::OkCancel: return {R::Ok, R::Cancel};
    case MessageButtons::YesNo: return {R::Yes, R::No};
    case MessageButtons::YesNoCancel: return {R::Yes, R::No, R::Cancel};
    case MessageButtons::RetryCancel: return {R::Retry, R::Cancel};
  }
  return {R::Ok};
}

namespace {
bool isSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}
}  // namespace

bool hasDisplay() { return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM"); }

std::string preferredToolkitName() {
  if (isSet("QUORVEX_UI")) return std::getenv("QUORVEX_UI");
  return hasDisplay() ? "qt" : "headless";
}

// The lock covers the lookup alone. The reference owns nothing and stays valid just as long as the
// toolkit is installed or held elsewhere.
Toolkit& currentToolkit() {
  std::lock_guard lock(g_mutex);
  return *slot();
}

std::shared_ptr<Toolkit> setCurrentToolkit(std::shared_ptr<Toolkit> toolkit) {
  std::lock_guard lock(g_mutex);
  if (!toolkit) toolkit = std::make_shared<HeadlessToolkit>();
  // After the swap the parameter holds the old toolkit, so returning it hands its ownership to the
  // caller.
  std::swap(slot(), toolkit);
  return toolkit;
}

}  // namespace quorvex::ui

#include "platform/ui/HeadlessToolkit.h"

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
}

void HeadlessToolkit::showMessage(std::string_view text, std::string_view title) {
  m_messages.push_back({std::string(text), std::string(title)});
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
  m_pendingEventRuns = 0;
}

}  // namespace quorvex::ui

#pragma once
// A toolkit without a display: the key state is whatever a script says, foreground requests and
// message boxes are recorded, and "let pending events run" calls a hook that a script may set.
#include <functional>
#include <set>
#include <string>
#include <vector>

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
  void showMessage(std::string_view text, std::string_view title) override;

  // Script: holds or releases a key (e.g. Shift and Ctrl held).
  void setKeyDown(int virtualKey, bool down);
  void releaseAllKeys();

  // Script: runs on every processPendingEvents (stands for the events a user would cause, such
  // as a click on "Cancel"). Empty: nothing happens.
  void setPendingEventsHook(std::function<void()> hook);
  int pendingEventRuns() const { return m_pendingEventRuns; }

  // Every window brought to the front, oldest first. Requests for an empty handle are refused
  // and not recorded.
  const std::vector<WindowHandle>& foregroundRequests() const { return m_foregroundRequests; }
  // Every message shown, oldest first.
  const std::vector<RecordedMessage>& messages() const { return m_messages; }
  void clearRecords();

 private:
  std::set<int> m_keysDown;
  std::function<void()> m_pendingEventsHook;
  int m_pendingEventRuns = 0;
  std::vector<WindowHandle> m_foregroundRequests;
  std::vector<RecordedMessage> m_messages;
};

}  // namespace quorvex::ui

#include "platform/ui/Toolkit.h"

#include <mutex>

#include "platform/ui/HeadlessToolkit.h"

namespace quorvex::ui {
namespace {

// The toolkit is used from the user-interface thread only; the mutex guards just the pointer
// swap, for programs that install their toolkit from another thread before the UI starts.
std::mutex g_mutex;

std::shared_ptr<Toolkit>& slot() {
  static std::shared_ptr<Toolkit> current = std::make_shared<HeadlessToolkit>();
  return current;
}

}  // namespace

Toolkit& currentToolkit() {
  std::lock_guard lock(g_mutex);
  return *slot();
}

std::shared_ptr<Toolkit> setCurrentToolkit(std::shared_ptr<Toolkit> toolkit) {
  std::lock_guard lock(g_mutex);
  if (!toolkit) toolkit = std::make_shared<HeadlessToolkit>();
  std::swap(slot(), toolkit);
  return toolkit;
}

}  // namespace quorvex::ui

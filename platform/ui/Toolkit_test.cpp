/*
 * Checks the process-wide toolkit slot and what the headless toolkit records when no script is
 * set. Calls go in through currentToolkit, as product code makes them, and the results are read
 * from the HeadlessToolkit itself. Each test that installs a toolkit puts the previous one back,
 * because the default test relies on finding the original.
 */
#include "platform/ui/Toolkit.h"

#include <gtest/gtest.h>

#include "platform/ui/HeadlessToolkit.h"

namespace quorvex::ui {
namespace {

// Installs a headless toolkit for one test and puts the previous one back.
class ScopedHeadless {
 public:
  // Relies on m_toolkit being declared first: it must exist before the initialiser of m_previous
  // installs it.
  ScopedHeadless() : m_toolkit(std::make_shared<HeadlessToolkit>()), m_previous(setCurrentToolkit(m_toolkit)) {}
  ~ScopedHeadless() { setCurrentToolkit(m_previous); }
  HeadlessToolkit& operator*() { return *m_toolkit; }
  HeadlessToolkit* operator->() { return m_toolkit.get(); }

 private:
  std::shared_ptr<HeadlessToolkit> m_toolkit;
  std::shared_ptr<Toolkit> m_previous;
};

// Needs the slot as the process starts with it, so it fails if another test leaves its own toolkit
// or a held key behind.
TEST(Toolkit, DefaultToolkitIsHeadlessWithNoKeyHeld) {
  Toolkit& toolkit = currentToolkit();
  EXPECT_NE(dynamic_cast<HeadlessToolkit*>(&toolkit), nullptr);
  EXPECT_FALSE(toolkit.isKeyDown(kVirtualKeyShift));
  EXPECT_FALSE(toolkit.isKeyDown(kVirtualKeyControl));
  toolkit.processPendingEvents();  // no hook: nothing happens
}

TEST(Toolkit, InstalledToolkitAnswersAndNullRestoresAFreshHeadlessOne) {
  auto mine = std::make_shared<HeadlessToolkit>();
  mine->setKeyDown(kVirtualKeyShift, true);
  auto previous = setCurrentToolkit(mine);
  EXPECT_EQ(&currentToolkit(), mine.get());
  EXPECT_TRUE(currentToolkit().isKeyDown(kVirtualKeyShift));

  // Null installs a new headless toolkit, not the one from the start, so the Shift key held on the
  // replaced toolkit no longer counts. The returned pointer is the toolkit that was replaced.
  auto replaced = setCurrentToolkit(nullptr);
  EXPECT_EQ(replaced, mine);
  EXPECT_NE(&currentToolkit(), mine.get());
  EXPECT_FALSE(currentToolkit().isKeyDown(kVirtualKeyShift));
  setCurrentToolkit(previous);
}

TEST(HeadlessToolkit, ScriptedKeyStateHoldsAndReleasesKeys) {
  ScopedHeadless toolkit;
  toolkit->setKeyDown(kVirtualKeyShift, true);
  toolkit->setKeyDown(kVirtualKeyControl, true);
  EXPECT_TRUE(currentToolkit().isKeyDown(kVirtualKeyShift));
  EXPECT_TRUE(currentToolkit().isKeyDown(kVirtualKeyControl));
  // A key code that was never set reads as released.
  EXPECT_FALSE(currentToolkit().isKeyDown(18));
  // Keys are kept separately: releasing Shift leaves Control held until releaseAllKeys.
  toolkit->setKeyDown(kVirtualKeyShift, false);
  EXPECT_FALSE(currentToolkit().isKeyDown(kVirtualKeyShift));
  EXPECT_TRUE(currentToolkit().isKeyDown(kVirtualKeyControl));
  toolkit->releaseAllKeys();
  EXPECT_FALSE(currentToolkit().isKeyDown(kVirtualKeyControl));
}

TEST(HeadlessToolkit, RecordsForegroundRequestsAndRefusesAnEmptyHandle) {
  ScopedHeadless toolkit;
  EXPECT_TRUE(currentToolkit().bringWindowToFront("browser-1"));
  EXPECT_FALSE(currentToolkit().bringWindowToFront(""));
  EXPECT_TRUE(currentToolkit().bringWindowToFront("browser-2"));
  // The refused request with the empty handle leaves no entry, so two of the three calls are
  // recorded, in call order.
  EXPECT_EQ(toolkit->foregroundRequests(), (std::vector<WindowHandle>{"browser-1", "browser-2"}));
}

TEST(HeadlessToolkit, RecordsMessagesInOrder) {
  ScopedHeadless toolkit;
  currentToolkit().showMessage("Failed to set key", "Quorvex search submission error");
  currentToolkit().showMessage("second", "Error");
  // Ends the test on a wrong count, since the next lines index both entries.
  ASSERT_EQ(toolkit->messages().size(), 2u);
  EXPECT_EQ(toolkit->messages()[0], (RecordedMessage{"Failed to set key", "Quorvex search submission error"}));
  EXPECT_EQ(toolkit->messages()[1].title, "Error");
  toolkit->clearRecords();
  EXPECT_TRUE(toolkit->messages().empty());
}

TEST(HeadlessToolkit, PendingEventsRunTheHookEveryTime) {
  ScopedHeadless toolkit;
  int clicks = 0;
  toolkit->setPendingEventsHook([&] { ++clicks; });
  currentToolkit().processPendingEvents();
  currentToolkit().processPendingEvents();
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(toolkit->pendingEventRuns(), 2);
  toolkit->setPendingEventsHook({});
  // Without a hook the run is still counted: clicks stays at 2 while pendingEventRuns goes to 3.
  currentToolkit().processPendingEvents();
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(toolkit->pendingEventRuns(), 3);
}

// Replacing the hook from inside must not destroy the function that is running. The first round
// runs the old hook and installs the new one, which runs from the second round on, so both
// counters end at 1.
TEST(HeadlessToolkit, HookMayReplaceItselfWhileRunning) {
  ScopedHeadless toolkit;
  int first = 0, second = 0;
  HeadlessToolkit* raw = &*toolkit;
  toolkit->setPendingEventsHook([&, raw] {
    ++first;
    raw->setPendingEventsHook([&] { ++second; });
  });
  currentToolkit().processPendingEvents();
  currentToolkit().processPendingEvents();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
}

}  // namespace
}  // namespace quorvex::ui

/*
 * Drives the logger through its public functions and checks the log file, the stored "Debug" value
 * and the on/off state. The logger keeps its state for the whole process, so the fixture resets it
 * around each test and points it at a module path in a temporary folder. Cases that need a fresh
 * first call within one test reset it again themselves.
 */
#include "macro/settings/MLogger.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <optional>

#include "macro/settings/RegistryFuncs.h"
#include "macro/settings/TestSupport.h"
#include "platform/registry/Registry.h"
#include "platform/system/System.h"

namespace macro {
namespace {

namespace reg = quorvex::registry;
using quorvex::ui::kVirtualKeyControl;
using quorvex::ui::kVirtualKeyShift;

// Builds the expected prefix with the same format as the logger, for a time the test chooses.
std::string prefixAt(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%m.%d.%H.%M.%S", &local);
  return buffer;
}

// Every test starts with a logger that has not run, an empty store, no key held, and a module
// file in a folder of its own.
class MLoggerTest : public ::testing::Test {
 protected:
  // The members are constructed before this body runs, so m_dir is ready when modulePath() reads
  // it.
  MLoggerTest() { MLogger::resetForTesting(modulePath()); }
  // Drops the override while m_dir still exists, so that later code does not inherit a path into
  // this test's folder.
  ~MLoggerTest() override { MLogger::resetForTesting(); }

  std::filesystem::path modulePath() const { return m_dir.path() / "QuorvexMacro.so"; }
  std::filesystem::path logFile() const { return m_dir.path() / "QuorvexMacro.debug"; }
  void setDebug(const char* value) { reg::setString(reg::Hive::CurrentUser, kUserSettingsKey, "Debug", value); }

  testing::ScopedTempDir m_dir;
  testing::ScopedRegistry m_registry;
  testing::ScopedHeadlessToolkit m_toolkit;
};

TEST_F(MLoggerTest, DebugOnWritesEveryLineWithTheDatePrefix) {
  setDebug("1");
  const std::time_t before = std::time(nullptr);
  MLogger::WriteLog("ProcessClass.ProcessActive - start");
  MLogger::WriteLog("\tsampleIndex = 1");
  const std::time_t after = std::time(nullptr);

  EXPECT_TRUE(MLogger::isLogging());
  EXPECT_EQ(MLogger::logPath(), logFile());
  const auto lines = testing::logLines(testing::readFileBytes(logFile()));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "ProcessClass.ProcessActive - start");
  EXPECT_EQ(lines[1].text, "\tsampleIndex = 1");
  for (const auto& line : lines) {
    bool matchesClock = false;
    // The clock may tick between the calls, so a prefix matches if it fits any second from before
    // to after. With before = 100 and after = 101, both seconds are tried.
    for (std::time_t t = before; t <= after; ++t) matchesClock = matchesClock || line.prefix == prefixAt(t);
    EXPECT_TRUE(matchesClock) << line.prefix;
  }
}

TEST_F(MLoggerTest, FirstUseDeletesTheOldLog) {
  { std::ofstream(logFile()) << "line of an earlier run\r\n"; }
  setDebug("yes");  // anything but "0" turns logging on
  MLogger::WriteLog("new run");
  const std::string text = testing::readFileBytes(logFile());
  EXPECT_EQ(text.find("earlier run"), std::string::npos);
  EXPECT_NE(text.find("\tnew run\r\n"), std::string::npos);
}

// The macro's entry stores the value it read ("0" when absent), also after a first log line; a
// log started by any other call only reads the user's settings.
TEST_F(MLoggerTest, AbsentDebugIsWrittenBackAsZeroByTheEntryOnlyAndNothingIsLogged) {
  // The stored field is what the registry must hold afterwards; nullopt means that the value must
  // still be absent.
  struct Case {
    const char* name;
    std::function<void()> start;
    std::optional<std::string> stored;
  };
  const Case cases[] = {
      {"a log line", [] { MLogger::WriteLog("not written"); }, std::nullopt},
      {"the entry", [] { MLogger::InitLog(MLogger::DebugSetting::WriteBack); }, "0"},
      {"a log line, then the entry",
       [] {
         MLogger::WriteLog("not written");
         MLogger::InitLog(MLogger::DebugSetting::WriteBack);
       },
       "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a logger that has not started and no stored value, or the case before it
    // would decide the outcome.
    MLogger::resetForTesting(modulePath());
    reg::deleteValue(reg::Hive::CurrentUser, kUserSettingsKey, "Debug");
    c.start();
    MLogger::WriteLog("not written either");
    EXPECT_FALSE(MLogger::isLogging());
    EXPECT_EQ(reg::queryString(reg::Hive::CurrentUser, kUserSettingsKey, "Debug"), c.stored);
    EXPECT_FALSE(std::filesystem::exists(logFile()));
  }
  setDebug("1");
  // The logger still holds the "0" of the last case; without this reset WriteBack would store that
  // over the "1".
  MLogger::resetForTesting(modulePath());
  MLogger::InitLog(MLogger::DebugSetting::WriteBack);
  EXPECT_EQ(reg::queryString(reg::Hive::CurrentUser, kUserSettingsKey, "Debug"), "1") << "a stored value stays";
  EXPECT_TRUE(MLogger::isLogging());
}

TEST_F(MLoggerTest, ShiftAndCtrlHeldAtTheFirstCallTurnLoggingOn) {
  struct Case {
    const char* name;
    bool shift, ctrl, logs;
  };
  const Case cases[] = {{"both", true, true, true}, {"shift only", true, false, false}, {"ctrl only", false, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MLogger::resetForTesting(modulePath());
    std::filesystem::remove(logFile());
    // With "Debug" at "0", the keys alone decide whether logging is on.
    setDebug("0");
    m_toolkit->releaseAllKeys();
    m_toolkit->setKeyDown(kVirtualKeyShift, c.shift);
    m_toolkit->setKeyDown(kVirtualKeyControl, c.ctrl);
    MLogger::WriteLog("line");
    // The keys are released before the second line to show that the decision of the first call
    // holds: with both keys held at first, both lines are written, otherwise neither.
    m_toolkit->releaseAllKeys();
    MLogger::WriteLog("second line, keys released");
    EXPECT_EQ(MLogger::isLogging(), c.logs);
    const std::string text = testing::readFileBytes(logFile());
    EXPECT_EQ(text.find("\tline\r\n") != std::string::npos, c.logs) << text;
    EXPECT_EQ(text.find("\tsecond line, keys released\r\n") != std::string::npos, c.logs) << text;
  }
}

// The counterpart of the test above: the first call has already settled on no logging, so keys
// pressed later are not looked at.
TEST_F(MLoggerTest, KeysHeldOnlyAfterTheFirstCallChangeNothing) {
  MLogger::WriteLog("first");
  m_toolkit->setKeyDown(kVirtualKeyShift, true);
  m_toolkit->setKeyDown(kVirtualKeyControl, true);
  MLogger::WriteLog("second");
  EXPECT_FALSE(MLogger::isLogging());
  EXPECT_FALSE(std::filesystem::exists(logFile()));
}

TEST_F(MLoggerTest, UnwritableFolderLosesTheLogSilently) {
  // A regular file where the folder should be: no process, root included, can write there.
  { std::ofstream(m_dir.path() / "notAFolder") << "x"; }
  // The log path now runs through a regular file, so neither deleting an old log nor opening a new
  // one can succeed.
  MLogger::resetForTesting(m_dir.path() / "notAFolder" / "QuorvexMacro.so");
  setDebug("1");
  EXPECT_NO_THROW(MLogger::WriteLog("lost"));
  EXPECT_NO_THROW(MLogger::WriteLog("lost too"));
  // A failed write does not change the decision, so logging still counts as on although no line
  // was stored.
  EXPECT_TRUE(MLogger::isLogging());
  EXPECT_EQ(testing::readFileBytes(m_dir.path() / "notAFolder"), "x");
  // The loss must not show up as a message to the user either.
  EXPECT_TRUE(m_toolkit->messages().empty());
}

TEST_F(MLoggerTest, LogLivesBesideTheModuleThatHoldsTheLogger) {
  EXPECT_EQ(MLogger::logPathForModule("/opt/lumeris/scripts/QuorvexMacro.so"), "/opt/lumeris/scripts/QuorvexMacro.debug");
  // Only the last extension is replaced, so "a.b.so" keeps its "a.b".
  EXPECT_EQ(MLogger::logPathForModule("/x/a.b.so"), "/x/a.b.debug");
  // Without an override, the module is this test program itself.
  MLogger::resetForTesting();
  // This call writes nothing but still runs InitLog, which sets the path even with logging off.
  MLogger::WriteLog("not written: Debug is absent");
  const auto program = quorvex::system::modulePathOf(reinterpret_cast<const void*>(&prefixAt));
  EXPECT_EQ(MLogger::logPath(), program.parent_path() / (program.stem().string() + ".debug"));
}

}  // namespace
}  // namespace macro

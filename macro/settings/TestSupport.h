#pragma once
// For tests only: scoped fixtures shared by the macro's test programs.
#include <stdlib.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <locale>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/HeadlessToolkit.h"

namespace macro::testing {

// A fresh, empty folder, removed with everything in it at the end of the scope.
class ScopedTempDir {
 public:
  ScopedTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvex-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    m_path = pattern;
  }
  ~ScopedTempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

// Sets an environment variable for the scope and puts the previous value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : m_name(name) {
    if (const char* old = ::getenv(name)) m_previous = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (m_previous)
      ::setenv(m_name.c_str(), m_previous->c_str(), 1);
    else
      ::unsetenv(m_name.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string m_name;
  std::optional<std::string> m_previous;
};

// Empty registry stores of the test's own, whatever folder the test program was started with.
class ScopedRegistry {
 public:
  ScopedRegistry() : m_env("LUMERIS_REGISTRY_DIR", m_dir.path().string()) {}
  const std::filesystem::path& folder() const { return m_dir.path(); }

 private:
  ScopedTempDir m_dir;
  ScopedEnv m_env;
};

// A headless toolkit installed as the current toolkit for the scope.
class ScopedHeadlessToolkit {
 public:
  ScopedHeadlessToolkit()
      : m_toolkit(std::make_shared<quorvex::ui::HeadlessToolkit>()), m_previous(quorvex::ui::setCurrentToolkit(m_toolkit)) {}
  ~ScopedHeadlessToolkit() { quorvex::ui::setCurrentToolkit(m_previous); }
  ScopedHeadlessToolkit(const ScopedHeadlessToolkit&) = delete;
  ScopedHeadlessToolkit& operator=(const ScopedHeadlessToolkit&) = delete;
  quorvex::ui::HeadlessToolkit* operator->() const { return m_toolkit.get(); }

  // Runs `show` (something that shows dialogs) under the step script, with message box texts not
  // echoed. Returns the script's failure, "steps not used: ..." when the dialogs closed before
  // the script ended, or "" when the script fitted exactly.
  std::string runSteps(const std::string& script, const std::function<void()>& show) {
    m_toolkit->setSteps(script);
    m_toolkit->runner().setEcho(nullptr);
    try {
      show();
    } catch (const quorvex::ui::ScriptFailure& f) {
      return f.message();
    }
    if (const auto& failure = m_toolkit->runner().failure()) return *failure;
    std::string unused;
    for (const std::string& step : m_toolkit->runner().unusedSteps()) unused += (unused.empty() ? "" : "; ") + step;
    return unused.empty() ? "" : "steps not used: " + unused;
  }

 private:
  std::shared_ptr<quorvex::ui::HeadlessToolkit> m_toolkit;
  std::shared_ptr<quorvex::ui::Toolkit> m_previous;
};

// The process locale set to German (decimal comma), as a user with German number settings has
// it; the previous locale comes back at the end of the scope.
inline constexpr const char* kGermanLocale = "de_DE.UTF-8";

class ScopedGermanLocale {
 public:
  ScopedGermanLocale() : m_previousC(std::setlocale(LC_ALL, nullptr)) {
    if (!std::setlocale(LC_ALL, kGermanLocale))
      throw std::runtime_error(std::string("the locale ") + kGermanLocale + " is missing (scripts/install-deps makes it)");
    m_previousGlobal = std::locale::global(std::locale(kGermanLocale));
  }
  ~ScopedGermanLocale() {
    std::locale::global(m_previousGlobal);
    std::setlocale(LC_ALL, m_previousC.c_str());
  }
  ScopedGermanLocale(const ScopedGermanLocale&) = delete;
  ScopedGermanLocale& operator=(const ScopedGermanLocale&) = delete;

 private:
  std::string m_previousC;
  std::locale m_previousGlobal;
};

// Runs a check once in the locale the test started with and once under the German locale, where a
// writer or reader that follows the locale would produce "445,25" or stop at the ".".
inline void inBothLocales(const std::function<void()>& check) {
  {
    SCOPED_TRACE("process locale as started");
    check();
  }
  ScopedGermanLocale german;
  char probe[32];
  std::snprintf(probe, sizeof probe, "%g", 445.25);
  ASSERT_STREQ(probe, "445,25") << "the German locale is not in effect";
  SCOPED_TRACE("German locale");
  check();
}

// The whole file as bytes; "" when it cannot be read.
inline std::string readFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// One line of the debug log: its "mm.dd.HH.MM.SS" prefix and the text after the tab.
struct LogLine {
  std::string prefix;
  std::string text;
  friend bool operator==(const LogLine&, const LogLine&) = default;
};

// The lines of a debug log, each checked for its shape: a prefix of five two-digit fields
// separated by ".", a tab, the text, CR LF. A line of another shape fails the test.
inline std::vector<LogLine> logLines(const std::string& log) {
  std::vector<LogLine> lines;
  std::size_t start = 0;
  while (start < log.size()) {
    const std::size_t end = log.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "log line without CR LF: " << log.substr(start);
      break;
    }
    const std::string line = log.substr(start, end - start);
    start = end + 2;
    bool shaped = line.size() >= 15 && line[14] == '\t';
    for (std::size_t i = 0; shaped && i < 14; ++i)
      shaped = (i % 3 == 2) ? line[i] == '.' : (line[i] >= '0' && line[i] <= '9');
    if (!shaped) {
      ADD_FAILURE() << "log line of the wrong shape: " << line;
      continue;
    }
    lines.push_back({line.substr(0, 14), line.substr(15)});
  }
  return lines;
}

// The texts of the log's lines, without their prefixes.
inline std::vector<std::string> logTexts(const std::string& log) {
  std::vector<std::string> texts;
  for (const LogLine& line : logLines(log)) texts.push_back(line.text);
  return texts;
}

}  // namespace macro::testing

#include "lumeris/cli/RunToolkit.h"

#include <cstdlib>

#include "lumeris/cli/CommandSupport.h"
#include "platform/ui/HeadlessToolkit.h"
#include "platform/ui/qt/QtToolkit.h"

namespace lumeris::cli {
namespace {

bool set(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

// Without a display Qt cannot show windows (it would end the program). Windows that a step script
// drives need no one to see them: they are drawn offscreen. Windows left to a person need a display.
void useOffscreenWithoutDisplay(bool scripted) {
  if (set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM")) return;
  if (!scripted)
    throw CommandFailure(
        "the Qt dialogs need a display (DISPLAY or WAYLAND_DISPLAY); give a step script (--steps), "
        "QT_QPA_PLATFORM=offscreen, or --ui headless");
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

}  // namespace

RunToolkit::RunToolkit(const RunToolkitOptions& options)
    : m_name(options.ui.value_or(quorvex::ui::preferredToolkitName())) {
  if (m_name != "qt" && m_name != "headless") throw UsageError("--ui takes qt or headless, not " + lumeris::cli::quoted(m_name));
  if (options.screenshotDir && m_name != "qt") throw UsageError("--screenshot needs the Qt toolkit (--ui qt)");
  std::string steps;
  if (options.steps) {
    steps = quorvex::ui::stepTextOf(*options.steps);
    try {
      quorvex::ui::parseSteps(steps);
    } catch (const std::invalid_argument& e) {
      throw UsageError(std::string("--steps: ") + e.what());
    }
    m_scripted = true;
  }
  if (m_name == "qt") {
    useOffscreenWithoutDisplay(m_scripted);
    auto qt = std::make_shared<quorvex::ui::QtToolkit>();
    if (m_scripted) qt->setSteps(steps);
    if (options.screenshotDir) qt->setScreenshotFolder(*options.screenshotDir);
    m_runner = &qt->runner();
    m_toolkit = qt;
  } else {
    auto headless = std::make_shared<quorvex::ui::HeadlessToolkit>();
    if (m_scripted) headless->setSteps(steps);
    m_runner = &headless->runner();
    m_toolkit = headless;
  }
  m_previous = quorvex::ui::setCurrentToolkit(m_toolkit);
}

RunToolkit::~RunToolkit() { quorvex::ui::setCurrentToolkit(m_previous); }

std::string RunToolkit::scriptProblem() const {
  if (m_runner->failure()) return "the step script does not fit the dialogs: " + *m_runner->failure();
  if (!m_scripted) return "";
  const std::vector<std::string> left = m_runner->unusedSteps();
  if (left.empty()) return "";
  std::string steps;
  for (const std::string& step : left) steps += (steps.empty() ? "" : "; ") + step;
  return "the dialogs closed before the step script ended; steps left: " + steps;
}

std::vector<std::filesystem::path> RunToolkit::screenshots() const {
  if (const auto* qt = dynamic_cast<const quorvex::ui::QtToolkit*>(m_toolkit.get())) return qt->screenshots();
  return {};
}

}  // namespace lumeris::cli

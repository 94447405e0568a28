#include "lumeris/cli/RunToolkit.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "lumeris/cli/CommandSupport.h"
#include "platform/ui/HeadlessToolkit.h"
#include "platform/ui/Toolkit.h"
#include "platform/ui/qt/QtToolkitModule.h"

namespace lumeris::cli {
namespace {

// The Qt platform that draws windows nobody can see (QT_QPA_PLATFORM=offscreen, or minimal), or
// "" for one that shows them. Options after ":" do not matter.
std::string invisibleQtPlatform() {
  const char* chosen = std::getenv("QT_QPA_PLATFORM");
  const std::string platform = chosen ? std::string(chosen).substr(0, std::string(chosen).find(':')) : "";
  return platform == "offscreen" || platform == "minimal" ? platform : "";
}

// Without a display Qt cannot show windows (it would end the program). Windows that a step script
// drives need no one to see them: they are drawn offscreen. Windows left to a person need a
// display, and windows drawn where nobody sees them would wait for ever.
void useOffscreenWithoutDisplay(bool scripted) {
  if (!scripted) {
    if (const std::string invisible = invisibleQtPlatform(); !invisible.empty())
      throw CommandFailure("QT_QPA_PLATFORM=" + invisible +
                           " draws the Qt dialogs where nobody can answer them; give a step script (--steps), "
                           "or --ui headless");
    if (!quorvex::ui::hasDisplay())
      throw CommandFailure(
          "the Qt dialogs need a display (DISPLAY or WAYLAND_DISPLAY); give a step script (--steps) to have them "
          "drawn offscreen, or --ui headless");
    return;
  }
  if (!quorvex::ui::hasDisplay()) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

CommandFailure qtCannotBeLoaded(const std::string& why) {
  return CommandFailure("the Qt toolkit cannot be loaded: " + why);
}

// Opens the Qt toolkit's module (beside this program, in ../lib/quorvex, else the build's own) and
// makes a toolkit with it. Only `run` with Qt windows pays for loading Qt. The module stays open
// until the process ends: the toolkit's code lives in it.
std::unique_ptr<quorvex::ui::LoadedQtToolkit> loadQtToolkit() {
#ifdef QUORVEX_QT_TOOLKIT_MODULE_PATH
  const char* built = QUORVEX_QT_TOOLKIT_MODULE_PATH;
#else
  const char* built = nullptr;
#endif
  const std::optional<std::filesystem::path> module = locateModule(quorvex::ui::kQtToolkitModuleName, built);
  if (!module) throw qtCannotBeLoaded(moduleNotFound(quorvex::ui::kQtToolkitModuleName));
  void* handle = ::dlopen(module->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    throw qtCannotBeLoaded(why ? why : module->string() + ": unknown reason");
  }
  const auto make = reinterpret_cast<quorvex::ui::MakeQtToolkitFn>(::dlsym(handle, quorvex::ui::kMakeQtToolkitEntry));
  if (!make) {
    ::dlclose(handle);
    throw qtCannotBeLoaded(module->string() + " does not export " + quorvex::ui::kMakeQtToolkitEntry);
  }
  std::string error;
  std::unique_ptr<quorvex::ui::LoadedQtToolkit> qt(make(&error));
  if (!qt) throw qtCannotBeLoaded(error);
  return qt;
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
    m_qt = loadQtToolkit();
    if (m_scripted) m_qt->setSteps(steps);
    if (options.screenshotDir) m_qt->setScreenshotFolder(*options.screenshotDir);
    m_runner = &m_qt->runner();
    m_toolkit = m_qt->toolkit();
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
  return m_qt ? m_qt->screenshots() : std::vector<std::filesystem::path>{};
}

}  // namespace lumeris::cli

// setup [--ui qt|headless] [--steps FILE|TEXT]
//
// Installs what the "Install" folder beside this program holds into the Lumeris installation
// recorded in the registry. The windows are Qt ones when a display is there, else headless; a
// step script answers them ("click Accept; answer msgbox OK"). Exit status: 0 installed,
// 1 failed (the message says why), 2 bad command line, 3 notice declined (nothing installed).
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/system/ReplacementFile.h"
#include "platform/system/System.h"
#include "platform/ui/HeadlessToolkit.h"
#include "platform/ui/StepScript.h"
#include "platform/ui/Toolkit.h"
#include "setup/InstallDriver.h"
#include "setup/SetupForms.h"
#ifdef QUORVEX_SETUP_QT
#include "platform/ui/qt/QtToolkit.h"
#include "setup/QtSetupWindows.h"
#endif

namespace {

namespace ui = quorvex::ui;

constexpr const char* kUsage =
    "Usage: setup [--ui qt|headless] [--steps FILE|TEXT]\n"
    "  Installs the files of the Install folder beside this program into Lumeris.\n"
    "  --ui       the windows: qt, or headless (default: qt with a display; QUORVEX_UI)\n"
    "  --steps    a step script that answers the windows, e.g. \"click Accept; answer msgbox OK\"\n";

constexpr int kBadUsage = 2;

// Message boxes nobody saw (headless, no script) still reach the person at the terminal.
void printUnseenMessages(const ui::HeadlessToolkit& toolkit) {
  for (const ui::RecordedMessage& message : toolkit.messages()) {
    std::string text = message.text;
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, "\n");
    std::cerr << message.title << ": " << text << "\n";
  }
}

// The toolkit of the run, installed as the current one, with the installer's windows on it.
struct Session {
  std::shared_ptr<ui::Toolkit> toolkit;
  ui::StepRunner* runner = nullptr;
  ui::HeadlessToolkit* headless = nullptr;  // set for the headless toolkit
  // Before the toolkit ends (with it, on Qt, the application object), the windows end.
  std::unique_ptr<setup::InstallerWindows> windows;

  // std::invalid_argument when the steps are malformed.
  Session(const std::string& toolkitName, const std::optional<std::string>& steps) {
#ifdef QUORVEX_SETUP_QT
    if (toolkitName == "qt") {
      auto qt = std::make_shared<ui::QtToolkit>();
      if (steps) qt->setSteps(*steps);
      runner = &qt->runner();
      windows = std::make_unique<setup::QtSetupWindows>(*qt);
      toolkit = std::move(qt);
    }
#endif
    if (!toolkit) {
      auto kit = std::make_shared<ui::HeadlessToolkit>();
      if (steps) kit->setSteps(*steps);
      runner = &kit->runner();
      headless = kit.get();
      windows = std::make_unique<setup::ToolkitWindows>();
      toolkit = std::move(kit);
    }
    ui::setCurrentToolkit(toolkit);
  }
  ~Session() { ui::setCurrentToolkit(nullptr); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
};

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::string toolkitName;
  std::string steps;
  bool stepsGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if ((a == "--ui" || a == "--steps") && i + 1 < args.size()) {
      (a == "--ui" ? toolkitName : steps) = args[++i];
      stepsGiven = stepsGiven || a == "--steps";
      continue;
    }
    std::cerr << "setup: " << (a == "--ui" || a == "--steps" ? a + " needs a value" : "unknown argument \"" + a + "\"")
              << "\n" << kUsage;
    return kBadUsage;
  }
  const bool chosen = !toolkitName.empty();
  if (!chosen) toolkitName = ui::preferredToolkitName();
#ifndef QUORVEX_SETUP_QT
  if (toolkitName == "qt") {
    // Built without Qt: a display alone does not make Qt windows.
    if (chosen) {
      std::cerr << "setup: the Qt windows are not part of this build; use --ui headless\n";
      return kBadUsage;
    }
    toolkitName = "headless";
  }
#endif
  if (toolkitName != "headless" && toolkitName != "qt") {
    std::cerr << "setup: --ui takes qt or headless, not \"" << toolkitName << "\"\n" << kUsage;
    return kBadUsage;
  }

  std::optional<Session> session;
  try {
    session.emplace(toolkitName, stepsGiven ? std::optional<std::string>(ui::stepTextOf(steps)) : std::nullopt);
  } catch (const std::exception& e) {  // a malformed or unreadable step script
    std::cerr << "setup: " << e.what() << "\n";
    return kBadUsage;
  }
  // An interrupted copy leaves no temporary file in a Lumeris folder.
  quorvex::system::removeTemporaryFilesOnSignals();

  setup::SetupOutcome outcome;
  try {
    const auto self = quorvex::system::modulePathOf(reinterpret_cast<const void*>(&printUnseenMessages));
    outcome = setup::InstallDriver(self, *session->windows).Main();
  } catch (const ui::ScriptFailure& failure) {
    std::cerr << "setup: step script: " << failure.message() << "\n";
    // Someone at a terminal without a display answers the windows with a script.
    if (!stepsGiven && session->headless)
      std::cerr << "setup: without a display, answer the windows with a step script:\n"
                << "  setup --ui headless --steps \"click Accept; answer msgbox OK\"\n"
                << "(\"click Accept\" accepts the research-software notice: \"" << setup::kNoticeText << "\")\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "setup: " << e.what() << "\n";
    return 1;
  }
  if (!session->runner->active()) {
    if (session->headless) printUnseenMessages(*session->headless);
  } else if (const auto unused = session->runner->unusedSteps(); !unused.empty()) {
    std::cerr << "setup: step script: steps left over: " << unused.front()
              << (unused.size() > 1 ? " (and " + std::to_string(unused.size() - 1) + " more)" : "") << "\n";
    return 1;
  }
  return static_cast<int>(outcome);
}

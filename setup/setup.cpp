// setup [--ui qt|headless] [--steps FILE|TEXT]
//
// Installs what the "Install" folder beside this program holds into the Lumeris installation
// recorded in the registry. The windows are Qt ones when a display is there, else headless; a
// step script answers them ("click Accept; answer msgbox OK"). Exit status: 0 installed,
// 1 failed (the message says why), 2 bad command line, 3 notice declined (nothing installed).
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/ReplacementFile.h"
#include "platform/system/System.h"
#include "platform/ui/HeadlessToolkit.h"
#include "platform/ui/StepScript.h"
#include "platform/ui/Toolkit.h"
#include "setup/InstallDriver.h"
#include "setup/SetupForms.h"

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
  if (toolkitName == "qt") {
    // This build has no Qt toolkit yet; a display alone does not make one.
    if (chosen) {
      std::cerr << "setup: the Qt windows are not part of this build; use --ui headless\n";
      return kBadUsage;
    }
    toolkitName = "headless";
  }
  if (toolkitName != "headless") {
    std::cerr << "setup: --ui takes qt or headless, not \"" << toolkitName << "\"\n" << kUsage;
    return kBadUsage;
  }

  auto toolkit = std::make_shared<ui::HeadlessToolkit>();
  if (stepsGiven) {
    try {
      toolkit->setSteps(ui::stepTextOf(steps));
    } catch (const std::invalid_argument& e) {
      std::cerr << "setup: " << e.what() << "\n";
      return kBadUsage;
    }
  }
  ui::setCurrentToolkit(toolkit);
  // An interrupted copy leaves no temporary file in a Lumeris folder.
  quorvex::system::removeTemporaryFilesOnSignals();

  setup::ToolkitWindows windows;
  setup::SetupOutcome outcome;
  try {
    const auto self = quorvex::system::modulePathOf(reinterpret_cast<const void*>(&printUnseenMessages));
    outcome = setup::InstallDriver(self, windows).Main();
  } catch (const ui::ScriptFailure& failure) {
    std::cerr << "setup: step script: " << failure.message() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "setup: " << e.what() << "\n";
    return 1;
  }
  if (!toolkit->runner().active()) {
    printUnseenMessages(*toolkit);
  } else if (const auto unused = toolkit->runner().unusedSteps(); !unused.empty()) {
    std::cerr << "setup: step script: steps left over: " << unused.front()
              << (unused.size() > 1 ? " (and " + std::to_string(unused.size() - 1) + " more)" : "") << "\n";
    return 1;
  }
  return static_cast<int>(outcome);
}

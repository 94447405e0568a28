#pragma once
// The toolkit `lumeris run` shows the processing script's dialogs with: the Qt windows or the
// headless toolkit (--ui qt|headless, else the preferred one of the environment), driven by a
// step script (--steps FILE|TEXT) or, for Qt without one, by the person at the screen; with
// --screenshot DIR (Qt only) a PNG of every window is written when it is shown. The Qt toolkit is
// a module opened only when it is chosen (QtToolkitModule.h); when it cannot be loaded, the
// command fails saying why.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvex::ui {
class Toolkit;
class StepRunner;
class LoadedQtToolkit;
}  // namespace quorvex::ui

namespace lumeris::cli {

struct RunToolkitOptions {
  std::optional<std::string> ui;             // "qt" or "headless"
  std::optional<std::string> steps;          // a file, else the steps themselves
  std::optional<std::string> screenshotDir;  // Qt only
};

// Installs the chosen toolkit for the lifetime of the object and puts the previous one back.
// Throws UsageError for a toolkit name other than qt or headless, a malformed script or
// --screenshot without the Qt toolkit, and CommandFailure when the Qt toolkit cannot be loaded.
class RunToolkit {
 public:
  explicit RunToolkit(const RunToolkitOptions& options);
  ~RunToolkit();
  RunToolkit(const RunToolkit&) = delete;
  RunToolkit& operator=(const RunToolkit&) = delete;

  const std::string& name() const { return m_name; }
  // Why the step script did not fit the dialogs: its first disagreement, or the steps it still
  // had when the script returned; "" when it fitted (or there was none).
  std::string scriptProblem() const;
  std::vector<std::filesystem::path> screenshots() const;

 private:
  std::string m_name;
  bool m_scripted = false;
  std::unique_ptr<quorvex::ui::LoadedQtToolkit> m_qt;  // the Qt toolkit's module's view of it
  std::shared_ptr<quorvex::ui::Toolkit> m_toolkit;
  std::shared_ptr<quorvex::ui::Toolkit> m_previous;
  quorvex::ui::StepRunner* m_runner = nullptr;
};

}  // namespace lumeris::cli

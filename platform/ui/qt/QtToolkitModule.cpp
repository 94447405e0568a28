// The entry point of QuorvexQtToolkit.so (QtToolkitModule.h).
#include "platform/ui/qt/QtToolkitModule.h"

#include <exception>
#include <type_traits>

#include "platform/ui/qt/QtToolkit.h"

namespace quorvex::ui {
namespace {

class ModuleQtToolkit final : public LoadedQtToolkit {
 public:
  // Callers share ownership of m_qt, so a toolkit that is still installed outlives this wrapper
  // when the wrapper is deleted.
  std::shared_ptr<Toolkit> toolkit() override { return m_qt; }
  StepRunner& runner() override { return m_qt->runner(); }
  void setSteps(const std::string& text) override { m_qt->setSteps(text); }
  void setScreenshotFolder(const std::filesystem::path& folder) override { m_qt->setScreenshotFolder(folder); }
  std::vector<std::filesystem::path> screenshots() const override { return m_qt->screenshots(); }

 private:
  // Made together with the wrapper, so an exception from the QtToolkit constructor leaves through
  // the `new` in the entry point and ends up as its error text.
  std::shared_ptr<QtToolkit> m_qt = std::make_shared<QtToolkit>();
};

}  // namespace
}  // namespace quorvex::ui

extern "C" quorvex::ui::LoadedQtToolkit* quorvex_make_qt_toolkit(std::string* error) {
  try {
    return new quorvex::ui::ModuleQtToolkit();
  } catch (const std::exception& e) {
    // The exception stops here and becomes a null result; its text is copied only when the caller
    // passed a string to receive it.
    if (error) *error = e.what();
  } catch (...) {
    if (error) *error = "an unknown failure";
  }
  return nullptr;
}

// The entry point's type is the one programs look it up with.
static_assert(std::is_same_v<decltype(&quorvex_make_qt_toolkit), quorvex::ui::MakeQtToolkitFn>);

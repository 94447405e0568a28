#pragma once
// The Qt toolkit as a module that a program opens only when it shows Qt windows
// (QuorvexQtToolkit.so), so that its other commands do not load Qt and the many libraries that
// come with it. The module's one exported symbol is the entry point kMakeQtToolkitEntry, which
// makes a toolkit; the program never closes the module again, since the toolkit's code, and Qt,
// live in it.
//
// This header includes no Qt: a program that opens the module does not link Qt.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/StepScript.h"
#include "platform/ui/Toolkit.h"

namespace quorvex::ui {

inline constexpr const char* kQtToolkitModuleName = "QuorvexQtToolkit.so";
inline constexpr const char* kMakeQtToolkitEntry = "quorvex_make_qt_toolkit";

// The Qt toolkit (QtToolkit.h) as a program that opened the module reaches it.
class LoadedQtToolkit {
 public:
  virtual ~LoadedQtToolkit() = default;
  // The toolkit to install; it lives as long as this object or longer.
  virtual std::shared_ptr<Toolkit> toolkit() = 0;
  virtual StepRunner& runner() = 0;
  // As QtToolkit::setSteps (std::invalid_argument when malformed).
  virtual void setSteps(const std::string& text) = 0;
  virtual void setScreenshotFolder(const std::filesystem::path& folder) = 0;
  virtual std::vector<std::filesystem::path> screenshots() const = 0;
};

// The entry point: a new toolkit, owned by the caller; null with the reason in *error when the
// toolkit cannot be made.
using MakeQtToolkitFn = LoadedQtToolkit* (*)(std::string* error);

}  // namespace quorvex::ui

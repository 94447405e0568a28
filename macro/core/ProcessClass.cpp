/*
 * Checks that the math library can be created and is recent enough, then runs the main form, and
 * offers this to the host as an automation method. The object's ProcessActive hands the free
 * function of the same name to macroFrame, along with the program id and interface id. A missing
 * or outdated library ends in a message and an ordinary return, not an exception.
 */
#include "macro/core/ProcessClass.h"

#include "macro/core/MainForm.h"
#include "macro/settings/AutomationFrame.h"
#include "macro/settings/MLogger.h"
#include "macro/settings/MacroModule.h"
#include "mathlib/frame/CurvixInterfaces.h"
#include "platform/automation/Activation.h"
#include "platform/ui/Toolkit.h"

namespace macro {

const com::InterfaceInfo& IProcessClass::describe() {
  using namespace com;
  // Built once, on the first call, and shared by later ones.
  static const InterfaceInfo info = InterfaceBuilder<IProcessClass>("IProcessClass", kIID, "IProcessClass Interface")
                                        .method<&IProcessClass::ProcessActive>("ProcessActive", {})
                                        .method<&IProcessClass::BatchStart>("BatchStart", {})
                                        .method<&IProcessClass::BatchEnd>("BatchEnd", {})
                                        .method<&IProcessClass::SampleStart>("SampleStart", {InOut, InOut})
                                        .method<&IProcessClass::SampleEnd>("SampleEnd", {InOut, InOut})
                                        .build();
  return info;
}

void ProcessActive() {
  // The user of the dialogs finds "Debug" stored from the first run on.
  MLogger::InitLog(MLogger::DebugSetting::WriteBack);
  MLogger::WriteLog("ProcessClass.ProcessActive - start");
  com::ComPtr<curvix::ICurvixVersionObject> library;
  try {
    library = com::createInstance<curvix::ICurvixVersionObject>(curvix::kCurvixVersionObjectClsid);
  } catch (const std::exception&) {
    // A library that cannot be created is reported below as not installed.
  }
  auto& toolkit = quorvex::ui::currentToolkit();
  if (!library) {
    toolkit.showMessage("The Curvix library is not installed. Please install it.", "");
    return;
  }
  double version = 0;
  com::check(library->GetLibraryVersion(&version), library);
  // Versions compare as decimal numbers: 1.11 passes, 1.1 is refused and 1.2 counts as newer.
  if (version < kMinimumLibraryVersion) {
    toolkit.showMessage("The version of the Curvix library is too old. Please install the latest version.", "");
    return;
  }
  // The object served the version check alone, so it is released before the form, which may stay
  // open for long.
  library.reset();

  MainForm form;
  form.load();
  if (!form.isLoaded()) return;  // Form_Load has shown its error and unloaded the form
  MLogger::WriteLog("ProcessClass.ProcessActive - about to show main form");
  form.showModal();
  MLogger::WriteLog("ProcessClass.ProcessActive - main form done");
}

ProcessClassObject::ProcessClassObject() : DispatchObject(&macroModule()) {}

com::HRESULT ProcessClassObject::ProcessActive() {
  // The qualified name matters: inside the class the bare name would find this method, not the
  // free function.
  return macroFrame(kProcessClassProgId, IProcessClass::kIID, [] { macro::ProcessActive(); });
}

}  // namespace macro

#pragma once
// The processing scripts the workstation offers and how it runs one: a
// script is an automation class with a ProcessActive method, created by its
// ProgID and called on the active graph window (Workstation.h).
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/automation/Dispatch.h"

namespace lumeris::host {

// The installation's processing-scripts folder: the "API Proc Script"
// value of HKEY_LOCAL_MACHINE "Software\Telvan\Lumeris\Install", where the
// installer copies the plug-ins. Nothing when the value is absent or empty.
std::optional<std::filesystem::path> processingScriptsFolder();

struct ProcessingScript {
  std::string progId;            // empty: a module of the folder with no class registered
  std::filesystem::path module;  // the registered module (or the unregistered file)
  bool inScriptsFolder = false;
};

// Every class registered under a ProgID ending in ".ProcessClass", and every
// class whose registered module lies in the processing-scripts folder (its
// version-independent ProgID where it has one), sorted by ProgID without
// repeats; then the modules (*.so) of the folder that no class names, by
// file name. A registry that cannot be read throws its RegistryError.
std::vector<ProcessingScript> findProcessingScripts();

// A script that could not be created or whose ProcessActive failed; the
// message says which and why.
class ScriptFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Creates progId through the automation runtime and calls its
// ProcessActive with no arguments on this (the user-interface) thread; the
// object is released before returning.
void runProcessingScript(const std::string& progId);

// The description of a failed automation call: the error object's text
// (from excep for DISP_E_EXCEPTION, else the thread's error object), else
// the system's text for the result.
std::string describeAutomationFailure(com::HRESULT hr, const com::EXCEPINFO* excep = nullptr);

}  // namespace lumeris::host

#pragma once
// The registration tool: loads an in-process server module and calls its
// DllRegisterServer (or DllUnregisterServer) export.
//
//   regsvr32 [/s] [/u] MODULE
//
// Options may stand before or after the module and are matched without
// regard to case; "-s" and "-u" are accepted as well. Any other argument of
// the form "/x" or "-..." is refused as an unknown option, so a module in
// the root folder whose name is one letter must be written "//x".
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvex::regsvr32 {

// The process exit codes, as scripts and the installer's logs see them.
enum ExitCode : int {
  kSucceeded = 0,
  kBadArguments = 1,      // unknown option, no module or more than one
  kLoadFailed = 3,        // missing file, a folder, or dlopen refused it
  kEntryPointMissing = 4,  // the module lacks the register/unregister export
  kCallFailed = 5,        // the export returned a failure HRESULT (or threw)
};

struct Options {
  bool silent = false;
  bool unregister = false;
  std::string module;  // as given; made absolute before loading
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws UsageError naming the offending argument.
Options parseArguments(const std::vector<std::string>& arguments);

// The name of the export that the options call.
const char* entryPointName(const Options& options);

// Runs the tool: one result line on `out` when it worked, one error line on
// `err` otherwise; nothing at all with /s. Returns an ExitCode.
int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace quorvex::regsvr32

#pragma once
// `lumeris install-workstation DIR`: makes the folders of a Lumeris installation under DIR and
// records them in the installation values of HKEY_LOCAL_MACHINE\Software\Telvan\Lumeris\Install
// of the current registry store, where installers of processing scripts look them up.
#include <ostream>
#include <string>
#include <vector>

namespace lumeris::cli {

// args[0] is the command word. Prints what it made to out; messages ("lumeris: ...") to err.
// Returns an ExitCode. Never throws.
int installWorkstationCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace lumeris::cli

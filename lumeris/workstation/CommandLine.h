#pragma once
// The command line of lumeris-workstation:
//   lumeris-workstation [FILE [--sample N] [--select START-END]... [--spectrum MINUTES [--experiment E]]
//                        [--screenshot OUT.png]]
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "lumeris/host/Workstation.h"

namespace lumeris::workstation {

struct CommandLine {
  std::optional<std::string> file;
  int sample = 1;
  int experiment = 0;  // of the spectrum, from 0
  std::vector<host::Selection> selections;
  std::optional<double> spectrumMinutes;
  std::optional<std::string> screenshot;
  bool help = false;
};

class CommandLineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// args without the program name. Throws CommandLineError naming the
// offending argument.
CommandLine parseCommandLine(const std::vector<std::string>& args);

std::string commandLineUsage();

}  // namespace lumeris::workstation

// The workstation stand-in's command line; the work is in LumerisCommand.
#include <iostream>

#include "lumeris/cli/LumerisCommand.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return lumeris::cli::runCommand(args, std::cout, std::cerr);
}

// regsvr32: registers or unregisters an in-process server module.
#include <iostream>
#include <string>
#include <vector>

#include "tools/regsvr32/Regsvr32.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return quorvex::regsvr32::run(arguments, std::cout, std::cerr);
}

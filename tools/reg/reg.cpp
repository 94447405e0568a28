// reg: command-line access to the registry stores (query, add, delete, export).
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "tools/reg/RegCommand.h"

int main(int argc, char** argv) {
  try {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return quorvex::regtool::runReg(arguments, std::cin, std::cout, std::cerr);
  } catch (const std::exception& e) {
    std::cerr << "ERROR: " << e.what() << "\n";
    return 1;
  }
}

// autocall: creates an automation object by ProgID and calls one member by
// name; see Autocall.h and `autocall --help`.
#include <iostream>
#include <string>
#include <vector>

#include "tools/autocall/Autocall.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const int code = quorvex::autocall::runAutocall(arguments, std::cout, std::cerr);
  std::cout.flush();
  return code;
}

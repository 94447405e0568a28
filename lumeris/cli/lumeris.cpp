// The workstation stand-in's command line; the work is in LumerisCommand.
#include <malloc.h>

#include <iostream>

#include "lumeris/cli/LumerisCommand.h"

int main(int argc, char** argv) {
  // Spectra come and go by the megabyte: freed point buffers are kept for the next ones instead of
  // being handed back to the system and faulted in again (half the page faults of an export of
  // profile data). The heap keeps at most kKept bytes free; larger blocks are mapped on their own.
  constexpr int kKept = 64 << 20, kMapped = 32 << 20;
  mallopt(M_TRIM_THRESHOLD, kKept);
  mallopt(M_MMAP_THRESHOLD, kMapped);
  std::vector<std::string> args(argv + 1, argv + argc);
  return lumeris::cli::runCommand(args, std::cout, std::cerr);
}

#pragma once
// The program: parses the command line, starts Qt, shows the window and
// applies what the command line asks for (or renders it and exits).
namespace lumeris::workstation {

// Exit status: 0 done, 1 a failure (reported on standard error), 2 a bad
// command line.
int runWorkstation(int argc, char** argv);

}  // namespace lumeris::workstation

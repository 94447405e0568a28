/*
 * Hands the arguments to runWorkstation and returns its exit status.
 */
#include "lumeris/workstation/Startup.h"

int main(int argc, char** argv) { return lumeris::workstation::runWorkstation(argc, argv); }

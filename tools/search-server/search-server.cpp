// The search server stand-in as a program; see SearchServer.h for what it serves and stores.
#include "tools/search-server/SearchServer.h"

int main(int argc, char** argv) { return quorvex::searchserver::searchServerMain(argc, argv); }

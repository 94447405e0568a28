// The search server stand-in as a program; see SearchServer.h for what it serves and stores, and
// CometSearch.h for the search engine behind it.
#include "tools/search-server/CometSearch.h"

int main(int argc, char** argv) { return quorvex::searchserver::searchServerProgram(argc, argv); }

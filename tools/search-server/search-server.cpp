// The search server stand-in as a program; see SearchServer.h for what it serves and stores, and
// CometSearch.h for the search engine behind it.
//
//   search-server [--port N] [--store DIR] [--prospector-path PATH] [--engine comet --fasta FILE]
//
// Without --engine the searches are stored, not searched. Bad arguments end the program with
// status 2 before the server starts; a search engine that is not installed is said at the end of
// the first line, and the server then stores searches as without an engine.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "tools/search-server/CometSearch.h"

namespace {

namespace fs = std::filesystem;
using quorvex::searchserver::ServerOptions;

constexpr int kBadArguments = 2;

struct CommandLine {
  ServerOptions server;
  std::optional<std::string> engine;
  std::optional<fs::path> fasta;
};

void describe(CLI::App& app, CommandLine& line) {
  app.add_option("--port", line.server.port, "port on 127.0.0.1 (0, the default: any free port)")
      ->check(CLI::Range(0, 65535))
      ->option_text("N");
  app.add_option("--store", line.server.store, "folder for the submitted searches (default: ./searches)")
      ->option_text("DIR");
  app.add_option("--prospector-path", line.server.prospectorPath,
                 "address of the Protein Prospector form (default: " + ServerOptions().prospectorPath + ")")
      ->option_text("PATH");
  CLI::Option* engine = app.add_option("--engine", line.engine,
                                       "search each MS/MS query file with comet-ms against the proteins of "
                                       "--fasta (1 % FDR, target-decoy)")
                            ->check(CLI::IsMember({"comet"}))
                            ->option_text("comet");
  CLI::Option* fasta = app.add_option("--fasta", line.fasta, "the protein database of --engine comet")
                           ->check(CLI::ExistingFile)
                           ->option_text("FILE");
  engine->needs(fasta);
  fasta->needs(engine);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("The search server stand-in: search forms, uploads and their answers on 127.0.0.1.", "search-server");
  CommandLine line;
  describe(app, line);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::ParseError& e) {
    std::cerr << "search-server: " << e.what() << "\n" << app.help();
    return kBadArguments;
  }
  if (!line.engine) return quorvex::searchserver::serveUntilSignalled(line.server);
  quorvex::searchserver::CometSettings settings;
  settings.fasta = fs::absolute(*line.fasta);
  const std::string note = quorvex::searchserver::findComet(settings.program)
                               ? ""
                               : " (the search engine " + settings.program +
                                     " is not installed: searches are stored, not searched)";
  return quorvex::searchserver::serveUntilSignalled(line.server, quorvex::searchserver::cometEngine(settings), note);
}

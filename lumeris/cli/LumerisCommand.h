#pragma once
// The `lumeris` command of the workstation stand-in:
//
//   lumeris info [--json] FILE
//   lumeris run FILE [--sample N] (--spectrum MINUTES [--period P] [--experiment E]
//                                  | --tic [--select START-END]...) PROGID
//                [--ui qt|headless] [--steps FILE|TEXT] [--screenshot DIR]
//   lumeris export FILE [--sample N | --all-samples] [--select START-END]... --out PATH|-
//                  [--summary FILE.json]
//   lumeris export FILE... [--sample N | --all-samples] --out-dir DIR [--summary FILE.json]
//   lumeris settings [set NAME VALUE... | reset]
//   lumeris register [--user]
//   lumeris make-example OUT.mzML [--cycles N] [--seed S] [--fasta FILE] [--profile]
//   lumeris install-workstation DIR
//   lumeris help [COMMAND], lumeris COMMAND --help, lumeris --version
//
// Samples count from 1, periods and experiments from 0 (the indexes of the
// host objects and of `info --json`). Times are minutes.
#include <ostream>
#include <string>
#include <vector>

namespace lumeris::cli {

enum ExitCode : int {
  kSucceeded = 0,
  kFailed = 1,    // the command could not do its work: unreadable file, unknown ProgID, script failure
  kBadUsage = 2,  // unknown command or option, missing or malformed argument
  kNothingWritten = 3,  // export: the data gave no valid MS/MS spectra (no query file written)
};

// Runs the command line (without the program name); output goes to out,
// messages ("lumeris: ...") to err. Never throws.
int runCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The usage text printed by `lumeris help` and after a usage error.
std::string usageText();

}  // namespace lumeris::cli

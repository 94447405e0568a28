#pragma once
// What the subcommands of `lumeris` share: the two kinds of failure, reading the command line,
// and describing a failed automation call. Each subcommand lives in a file of its own and is
// entered through the dispatcher in LumerisCommand.cpp.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lumeris/host/Workstation.h"
#include "platform/automation/Dispatch.h"

namespace lumeris::cli {

// A malformed command line; the message names the offending argument (exit status 2).
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The command could not do its work (exit status 1).
class CommandFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string quoted(const std::string& text);

// A whole number within low..high, else a UsageError naming the option.
long long parseInteger(const std::string& text, const std::string& option, long long low, long long high);
// A time in minutes (a finite number), else a UsageError naming the option.
double parseMinutes(const std::string& text, const std::string& option);
// "START-END" in minutes, or one time for a bare cursor position.
host::Selection parseSelection(const std::string& text);
// Throws CommandFailure naming the run's time range (see lumeris info) when a selection is
// reversed or lies wholly outside the time range of the sample's chromatogram: it would select
// nothing, or only the first or last cycle, without a sign. `run` and `export` check alike.
void checkSelectionsInRun(const std::string& path, int sample, const std::vector<host::Selection>& selections);

// The arguments after the command word, split into positionals and options; an option's value
// is the next argument or follows "=". "--" ends the options.
struct Arguments {
  std::vector<std::string> positionals;
  std::vector<std::pair<std::string, std::string>> options;  // in the order given
};
Arguments splitArguments(const std::vector<std::string>& args, const std::vector<std::string>& flags,
                         const std::vector<std::string>& valued);
void expectPositionals(const Arguments& a, std::size_t count, const std::string& what);

// The description of a failed automation call: the error object's text, else the system's text
// for the result.
std::string describeFailure(com::HRESULT hr, const com::EXCEPINFO* excep = nullptr);

// The module file of that name: beside this program, in ../lib/quorvex (an installed package),
// else the build's own at builtAt (may be null); nothing when none is there.
std::optional<std::filesystem::path> locateModule(const std::string& name, const char* builtAt);
// "cannot find NAME beside FOLDER nor in the build": why locateModule found nothing.
std::string moduleNotFound(const std::string& name);
// As locateModule, but a CommandFailure when none is there.
std::filesystem::path findModule(const std::string& name, const char* builtAt);

// The subcommands kept in files of their own (same contract as runCommand, but they may throw
// UsageError and CommandFailure).
int exportCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int settingsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int registerCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// "help [COMMAND]": the whole usage text, or the entry of one command.
int helpCommand(const std::vector<std::string>& args, std::ostream& out);
int versionCommand(std::ostream& out);
// True when "--help" or "-h" comes among the arguments after the command word (before "--").
bool asksForHelp(const std::vector<std::string>& args);

}  // namespace lumeris::cli

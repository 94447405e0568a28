// `lumeris help [COMMAND]`, `lumeris COMMAND --help` and `lumeris --version`. A command's help is
// its own entry of the usage text, so every command documented there has help without more code.
#include <sstream>

#include "lumeris/cli/CommandSupport.h"
#include "lumeris/cli/LumerisCommand.h"

namespace lumeris::cli {

namespace {

// The lines of the usage text that document `command`: each "  lumeris COMMAND" line and the
// indented lines under it.
std::string usageOf(const std::string& command) {
  std::istringstream lines(usageText());
  std::string result;
  bool inEntry = false;
  const std::string head = "  lumeris " + command;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("  lumeris ", 0) == 0) {
      inEntry = line.rfind(head, 0) == 0 && (line.size() == head.size() || line[head.size()] == ' ');
    } else if (line.rfind("      ", 0) != 0) {
      inEntry = false;
    }
    if (inEntry) result += line + "\n";
  }
  return result;
}

}  // namespace

int helpCommand(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() < 2) {
    out << usageText();
    return kSucceeded;
  }
  if (args.size() > 2) throw UsageError("unexpected argument " + cli::quoted(args[2]));
  const std::string entry = usageOf(args[1]);
  if (entry.empty()) throw UsageError("no command " + cli::quoted(args[1]));
  out << "Usage:\n" << entry;
  return kSucceeded;
}

bool asksForHelp(const std::vector<std::string>& args) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--") return false;
    if (args[i] == "--help" || args[i] == "-h") return true;
  }
  return false;
}

int versionCommand(std::ostream& out) {
  out << "lumeris " << QUORVEX_VERSION << " (workstation stand-in of the Quorvex search plug-in)\n";
  return kSucceeded;
}

}  // namespace lumeris::cli

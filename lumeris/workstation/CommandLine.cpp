/*
 * Turns the argument list into a CommandLine value, or throws CommandLineError at the first
 * argument it cannot accept. The list is walked once, with FILE and the options in whatever order
 * they come. Whether an option lacks its FILE is therefore checked after the walk, because the
 * file may follow the options that need it. Times go through the host's selection parser, whole
 * numbers through parseIndex.
 */
#include "lumeris/workstation/CommandLine.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace lumeris::workstation {

namespace {

std::string inQuotes(const std::string& text) { return "\"" + text + "\""; }

// The range is checked in long long, before the cast, so 3000000000 is refused rather than
// squeezed into an int. ptr has to reach the end of the text: from "2x" from_chars reads the 2 and
// stops, which fails here.
int parseIndex(const std::string& text, const std::string& option, int low) {
  long long value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end || value < low || value > std::numeric_limits<int>::max())
    throw CommandLineError(option + " needs a whole number from " + std::to_string(low) + ", not " + inQuotes(text));
  return static_cast<int>(value);
}

}  // namespace

std::string commandLineUsage() {
  return "Usage: lumeris-workstation [FILE [--sample N] [--select START-END]... [--spectrum MINUTES [--experiment E]]\n"
         "                            [--screenshot OUT.png]]\n"
         "  Opens FILE (.mzML, .mzML.gz or .tuvi) and shows the total ion chromatogram of sample N\n"
         "  (default 1) with the regions selected (one time is a cursor position) and the scan of\n"
         "  experiment E (default 0) nearest to MINUTES. With --screenshot the window is drawn\n"
         "  offscreen, written to OUT.png, and the program exits.\n";
}

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  bool onlyFiles = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An empty argument and a lone "-" count as FILE, and after "--" so does a name that starts
    // with a dash.
    if (onlyFiles || a.empty() || a[0] != '-' || a == "-") {
      if (line.file) throw CommandLineError("unexpected argument " + inQuotes(a) + " (one FILE at most)");
      line.file = a;
      continue;
    }
    if (a == "--") {
      onlyFiles = true;
      continue;
    }
    if (a == "--help" || a == "-h") {
      line.help = true;
      continue;
    }
    std::string name = a, value;
    if (auto eq = a.find('='); eq != std::string::npos) {
      // Cut at the first equals sign, so "--screenshot=a=b.png" keeps "a=b.png" as its value.
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
    } else if (name == "--select" || name == "--spectrum" || name == "--screenshot" || name == "--sample" ||
               name == "--experiment") {
      if (i + 1 >= args.size()) throw CommandLineError(name + " needs a value");
      // The next argument is taken as it stands, even when it looks like an option itself.
      value = args[++i];
    }
    if (name == "--select") {
      auto selection = host::parseSelectionText(value);
      if (!selection)
        throw CommandLineError("--select needs START-END in minutes (or one time for a cursor position), not " +
                               inQuotes(value));
      line.selections.push_back(*selection);
    } else if (name == "--spectrum") {
      auto selection = host::parseSelectionText(value);
      // A region such as 2-3 parses, but its two ends differ and so name no single time.
      if (!selection || selection->startMinutes != selection->endMinutes)
        throw CommandLineError("--spectrum needs a time in minutes, not " + inQuotes(value));
      line.spectrumMinutes = selection->startMinutes;
    } else if (name == "--screenshot") {
      if (value.empty()) throw CommandLineError("--screenshot needs the path of the PNG to write");
      line.screenshot = value;
    } else if (name == "--sample") {
      line.sample = parseIndex(value, name, 1);
    } else if (name == "--experiment") {
      line.experiment = parseIndex(value, name, 0);
    } else {
      throw CommandLineError("unknown option " + inQuotes(a));
    }
  }
  if (!line.file && (!line.selections.empty() || line.spectrumMinutes || line.screenshot))
    throw CommandLineError("--select, --spectrum and --screenshot need a FILE");
  return line;
}

}  // namespace lumeris::workstation

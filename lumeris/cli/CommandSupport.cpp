/*
 * Turns command-line words into checked values and finds module files on disk. Arguments are first
 * split into positionals and options, whose texts the parsers then convert. Malformed input raises
 * UsageError, while a well-formed request that cannot be met, such as a selection outside the run
 * or a module that is not found, raises CommandFailure. Selections are parsed without looking at
 * the data; their order and overlap with the run are checked separately, once the file can be
 * opened.
 */
#include "lumeris/cli/CommandSupport.h"

#include <charconv>
#include <cmath>

#include "lumeris/data/FileInfoReport.h"
#include "lumeris/host/DataFileCache.h"
#include "lumeris/host/ProcessingScripts.h"
#include "platform/system/System.h"

namespace lumeris::cli {

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

long long parseInteger(const std::string& text, const std::string& option, long long low, long long high) {
  long long value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // The whole text must be consumed, so "12x", " 12" and "+12" are refused. A number too large for
  // long long also sets ec and gets this message, not the range one below.
  if (text.empty() || ec != std::errc() || ptr != end)
    throw UsageError(option + " needs a whole number, not " + quoted(text));
  if (value < low || value > high)
    throw UsageError(option + " must be between " + std::to_string(low) + " and " + std::to_string(high) + ", not " +
                     text);
  return value;
}

double parseMinutes(const std::string& text, const std::string& option) {
  if (auto value = host::parseFinite(text)) return *value;
  throw UsageError(option + " needs a time in minutes, not " + quoted(text));
}

host::Selection parseSelection(const std::string& text) {
  if (auto selection = host::parseSelectionText(text)) return *selection;
  throw UsageError("--select needs START-END in minutes (or one time for a cursor position), not " + quoted(text));
}

// Selections are in minutes and the run's range in seconds, hence the factors of 60. Partial
// overlap is enough: for a run of 0 to 3600 s, 59-61 min passes because 3540 is not above 3600,
// while 61-62 min fails.
void checkSelectionsInRun(const std::string& path, int sample, const std::vector<host::Selection>& selections) {
  const std::optional<TimeRange> range = chromatogramTimeRange(*host::openCachedDataFile(path), sample);
  const std::string rangeText =
      range ? "the run's time range is " + minutesText(range->firstSeconds) + " to " + minutesText(range->lastSeconds) + " min"
            : "the run has no cycles";
  for (const host::Selection& s : selections) {
    const std::string given = minutesText(s.startMinutes * 60) + "-" + minutesText(s.endMinutes * 60);
    if (s.startMinutes > s.endMinutes)
      throw CommandFailure("--select " + given + " is reversed: give the earlier time first (" + rangeText + ")");
    // Testing for an absent range first keeps a run without cycles from dereferencing it.
    if (!range || s.endMinutes * 60 < range->firstSeconds || s.startMinutes * 60 > range->lastSeconds)
      throw CommandFailure("--select " + given + " lies outside the run (" + rangeText + ")");
  }
}

// Element 0 is the command's name, used only in the error text. Options keep their order and
// repeats, so callers see each occurrence.
Arguments splitArguments(const std::vector<std::string>& args, const std::vector<std::string>& flags,
                         const std::vector<std::string>& valued) {
  Arguments result;
  auto isOneOf = [](const std::string& name, const std::vector<std::string>& names) {
    for (const std::string& n : names)
      if (n == name) return true;
    return false;
  };
  bool onlyPositionals = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" counts as a positional, as does everything after "--".
    if (onlyPositionals || a.size() < 2 || a[0] != '-') {
      result.positionals.push_back(a);
      continue;
    }
    if (a == "--") {
      onlyPositionals = true;
      continue;
    }
    std::string name = a;
    std::optional<std::string> value;
    // Only the first "=" splits: "--a=b=c" gives the value "b=c", and "--a=" gives an empty value
    // without taking the next argument.
    if (auto eq = a.find('='); eq != std::string::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
    }
    if (isOneOf(name, flags)) {
      if (value) throw UsageError(name + " takes no value");
      result.options.emplace_back(name, "");
    } else if (isOneOf(name, valued)) {
      if (!value) {
        if (i + 1 >= args.size()) throw UsageError(name + " needs a value");
        // The next argument is taken as it stands, even when it starts with "-".
        value = args[++i];
      }
      result.options.emplace_back(name, *value);
    } else {
      throw UsageError("unknown option " + quoted(a) + " for " + quoted(args[0]));
    }
  }
  return result;
}

void expectPositionals(const Arguments& a, std::size_t count, const std::string& what) {
  if (a.positionals.size() < count) throw UsageError("missing " + what);
  // Index count is the first surplus argument.
  if (a.positionals.size() > count) throw UsageError("unexpected argument " + quoted(a.positionals[count]));
}

std::string describeFailure(com::HRESULT hr, const com::EXCEPINFO* excep) {
  return host::describeAutomationFailure(hr, excep);
}

namespace {

// Only its address matters: it identifies the binary containing this code.
int programMarker = 0;

namespace fs = std::filesystem;

fs::path programFolder() { return quorvex::system::modulePathOf(&programMarker).parent_path(); }

}  // namespace

// The first regular file wins: beside the program, then lib/quorvex next to the program's folder,
// then builtAt, which may be null or empty. For /opt/x/bin the second place is /opt/x/lib/quorvex.
// The error_code overloads make an unreadable candidate count as absent instead of throwing.
std::optional<fs::path> locateModule(const std::string& name, const char* builtAt) {
  const fs::path folder = programFolder();
  for (const fs::path& candidate : {folder / name, folder.parent_path() / "lib" / "quorvex" / name}) {
    std::error_code error;
    if (fs::is_regular_file(candidate, error)) return candidate;
  }
  std::error_code error;
  if (builtAt && *builtAt && fs::is_regular_file(builtAt, error)) return fs::path(builtAt);
  return std::nullopt;
}

std::string moduleNotFound(const std::string& name) {
  return "cannot find " + name + " beside " + programFolder().string() + " nor in the build";
}

fs::path findModule(const std::string& name, const char* builtAt) {
  if (auto module = locateModule(name, builtAt)) return *module;
  throw CommandFailure(moduleNotFound(name) + "; register it with regsvr32 MODULE");
}

}  // namespace lumeris::cli

#include "lumeris/cli/LumerisCommand.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <stdexcept>

#include "lumeris/data/DataFile.h"
#include "lumeris/data/ExampleGenerator.h"
#include "lumeris/data/FileInfoReport.h"
#include "lumeris/host/HostClasses.h"
#include "lumeris/host/Workstation.h"
#include "platform/automation/Activation.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/ErrorInfo.h"

namespace lumeris::cli {

namespace {

// A malformed command line; the message names the offending argument.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The command could not do its work.
class CommandFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

long long parseInteger(const std::string& text, const std::string& option, long long low, long long high) {
  long long value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end)
    throw UsageError(option + " needs a whole number, not " + quoted(text));
  if (value < low || value > high)
    throw UsageError(option + " must be between " + std::to_string(low) + " and " + std::to_string(high) + ", not " +
                     text);
  return value;
}

std::optional<double> parseFinite(std::string_view text) {
  double value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

double parseMinutes(const std::string& text, const std::string& option) {
  if (auto value = parseFinite(text)) return *value;
  throw UsageError(option + " needs a time in minutes, not " + quoted(text));
}

// "START-END" in minutes, or one time for a bare cursor position. The
// dash that separates may not be a sign (first character) or part of an
// exponent ("1e-3").
host::Selection parseSelection(const std::string& text) {
  if (auto single = parseFinite(text)) return {*single, *single};
  for (std::size_t dash = 1; dash + 1 < text.size(); ++dash) {
    if (text[dash] != '-' || text[dash - 1] == 'e' || text[dash - 1] == 'E') continue;
    auto start = parseFinite(std::string_view(text).substr(0, dash));
    auto end = parseFinite(std::string_view(text).substr(dash + 1));
    if (start && end) return {*start, *end};
  }
  throw UsageError("--select needs START-END in minutes (or one time for a cursor position), not " + quoted(text));
}

// Splits the arguments after the command word into positionals and
// options; an option's value is the next argument or follows "=".
struct Arguments {
  std::vector<std::string> positionals;
  std::vector<std::pair<std::string, std::string>> options;  // in the order given
};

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
  if (a.positionals.size() > count) throw UsageError("unexpected argument " + quoted(a.positionals[count]));
}

int infoCommand(const std::vector<std::string>& args, std::ostream& out) {
  const Arguments a = splitArguments(args, {"--json"}, {});
  expectPositionals(a, 1, "FILE");
  const bool json = !a.options.empty();
  const std::unique_ptr<DataFile> file = openDataFile(a.positionals[0]);
  out << (json ? lumerisInfoJson(*file) : lumerisInfoText(*file));
  return kSucceeded;
}

int makeExampleCommand(const std::vector<std::string>& args, std::ostream& out) {
  const Arguments a = splitArguments(args, {}, {"--cycles", "--seed"});
  expectPositionals(a, 1, "OUT.mzML");
  ExampleOptions options;
  for (const auto& [name, value] : a.options) {
    if (name == "--cycles")
      options.cycles = static_cast<int>(parseInteger(value, name, 1, std::numeric_limits<int>::max()));
    else
      options.seed = static_cast<std::uint32_t>(parseInteger(value, name, 0, std::numeric_limits<std::uint32_t>::max()));
  }
  const ExampleSummary summary = makeExample(a.positionals[0], options);
  out << "Wrote " << a.positionals[0] << ": " << summary.cycles << " cycles, " << summary.surveyScans
      << " survey scans, " << summary.productScans << " product scans, " << summary.bytes << " bytes\n";
  return kSucceeded;
}

// The description of a failed automation call: the error object's text,
// else the system's text for the result.
std::string describeFailure(com::HRESULT hr, const com::EXCEPINFO* excep = nullptr) {
  if (excep && hr == com::DISP_E_EXCEPTION) {
    std::string text = com::utf8FromBstr(excep->bstrDescription);
    if (!text.empty()) return text;
    if (com::FAILED(excep->scode)) return com::messageForHResult(excep->scode);
  }
  com::ComPtr<com::IErrorInfo> info;
  if (com::GetErrorInfo(0, info.put()) == com::S_OK && info) return com::ComError(hr, info).description();
  return com::messageForHResult(hr);
}

int runScriptCommand(const std::vector<std::string>& args) {
  const Arguments a = splitArguments(args, {"--tic"},
                                     {"--sample", "--spectrum", "--period", "--experiment", "--select"});
  expectPositionals(a, 2, a.positionals.empty() ? "FILE and PROGID" : "PROGID");
  const std::string& file = a.positionals[0];
  const std::string& progId = a.positionals[1];
  int sample = 1, period = 0, experiment = 0;
  std::optional<double> spectrumMinutes;
  bool tic = false, periodGiven = false, experimentGiven = false;
  std::vector<host::Selection> selections;
  for (const auto& [name, value] : a.options) {
    if (name == "--sample") {
      sample = static_cast<int>(parseInteger(value, name, 1, std::numeric_limits<int>::max()));
    } else if (name == "--spectrum") {
      spectrumMinutes = parseMinutes(value, name);
    } else if (name == "--period") {
      period = static_cast<int>(parseInteger(value, name, 0, std::numeric_limits<int>::max()));
      periodGiven = true;
    } else if (name == "--experiment") {
      experiment = static_cast<int>(parseInteger(value, name, 0, std::numeric_limits<int>::max()));
      experimentGiven = true;
    } else if (name == "--tic") {
      tic = true;
    } else {
      selections.push_back(parseSelection(value));
    }
  }
  if (tic == spectrumMinutes.has_value()) throw UsageError("give either --spectrum MINUTES or --tic");
  if (tic && (periodGiven || experimentGiven))
    throw UsageError("--period and --experiment go with --spectrum; the chromatogram is that of period 0");
  if (!tic && !selections.empty()) throw UsageError("--select goes with --tic");

  host::Workstation& workstation = host::Workstation::instance();
  if (tic)
    workstation.showTotalIonChromatogram(file, sample, std::move(selections));
  else
    workstation.showSpectrum(file, sample, period, experiment, *spectrumMinutes);
  host::registerHostClasses();

  com::CLSID clsid;
  if (com::FAILED(com::CLSIDFromProgID(progId, &clsid)))
    throw CommandFailure("no processing script is registered under the ProgID " + quoted(progId));
  com::ComPtr<com::IDispatch> script;
  if (com::HRESULT hr = com::CoCreateInstance(clsid, nullptr, com::CLSCTX_INPROC_SERVER, com::IDispatch::kIID,
                                              script.putVoid());
      com::FAILED(hr))
    throw CommandFailure("cannot create " + progId + ": " + describeFailure(hr));
  std::vector<com::VARIANT> none;
  com::Variant result;
  com::EXCEPINFO excep;
  const com::HRESULT hr = com::invokeByName(script.get(), "ProcessActive", com::DISPATCH_METHOD, none, &result, &excep);
  std::string failure;
  if (hr == com::DISP_E_UNKNOWNNAME)
    failure = progId + " has no ProcessActive method";
  else if (com::FAILED(hr))
    failure = progId + ".ProcessActive failed: " + describeFailure(hr, &excep);
  com::clearExcepInfo(&excep);
  script.reset();
  workstation.closeGraphWindow();
  if (!failure.empty()) throw CommandFailure(failure);
  return kSucceeded;
}

}  // namespace

std::string usageText() {
  return "Usage:\n"
         "  lumeris info [--json] FILE\n"
         "      the samples, periods, experiments and cycles of a .tuvi or mzML file\n"
         "  lumeris run FILE [--sample N] (--spectrum MINUTES [--period P] [--experiment E]\n"
         "                                 | --tic [--select START-END]...) PROGID\n"
         "      shows the scan nearest to MINUTES, or the total ion chromatogram with the regions\n"
         "      selected (START = END, or one time, is a cursor position), then creates the\n"
         "      processing script PROGID and calls its ProcessActive\n"
         "  lumeris make-example OUT.mzML [--cycles N] [--seed S]\n"
         "      writes a synthetic data-dependent run (defaults: 200 cycles, seed 1)\n"
         "  lumeris help\n"
         "Samples count from 1, periods and experiments from 0 (as in info --json; the text of\n"
         "info shows periods and experiments from 1). Times are in minutes.\n";
}

int runCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    if (args.empty()) throw UsageError("missing command");
    const std::string& command = args[0];
    if (command == "help" || command == "--help" || command == "-h") {
      out << usageText();
      return kSucceeded;
    }
    if (command == "info") return infoCommand(args, out);
    if (command == "run") return runScriptCommand(args);
    if (command == "make-example") return makeExampleCommand(args, out);
    throw UsageError("unknown command " + quoted(command));
  } catch (const UsageError& e) {
    err << "lumeris: " << e.what() << "\n" << usageText();
    return kBadUsage;
  } catch (const std::exception& e) {
    err << "lumeris: " << e.what() << "\n";
    return kFailed;
  } catch (...) {
    err << "lumeris: unexpected failure\n";
    return kFailed;
  }
}

}  // namespace lumeris::cli

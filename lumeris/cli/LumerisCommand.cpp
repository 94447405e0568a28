#include "lumeris/cli/LumerisCommand.h"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>

#include "lumeris/cli/InstallWorkstationCommand.h"
#include "lumeris/data/DataFile.h"
#include "lumeris/data/ExampleGenerator.h"
#include "lumeris/data/FileInfoReport.h"
#include "lumeris/host/HostClasses.h"
#include "lumeris/host/ProcessingScripts.h"
#include "lumeris/host/Workstation.h"
#include "platform/automation/Activation.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/ErrorInfo.h"
#include "platform/automation/Variant.h"
#include "platform/ui/ControlObjects.h"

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

host::Selection parseSelection(const std::string& text) {
  if (auto selection = host::parseSelectionText(text)) return *selection;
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
  const Arguments a = splitArguments(args, {}, {"--cycles", "--seed", "--fasta"});
  expectPositionals(a, 1, "OUT.mzML");
  ExampleOptions options;
  for (const auto& [name, value] : a.options) {
    if (name == "--cycles")
      options.cycles = static_cast<int>(parseInteger(value, name, 1, std::numeric_limits<int>::max()));
    else if (name == "--fasta")
      options.fasta = value;
    else
      options.seed = static_cast<std::uint32_t>(parseInteger(value, name, 0, std::numeric_limits<std::uint32_t>::max()));
  }
  const ExampleSummary summary = makeExample(a.positionals[0], options);
  out << "Wrote " << a.positionals[0] << ": " << summary.cycles << " cycles, " << summary.surveyScans
      << " survey scans, " << summary.productScans << " product scans, " << summary.bytes << " bytes\n";
  out << "Peptides: " << summary.peptides << " in " << summary.peptideTable.string() << "\n";
  return kSucceeded;
}

std::string describeFailure(com::HRESULT hr, const com::EXCEPINFO* excep = nullptr) {
  return host::describeAutomationFailure(hr, excep);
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

  std::string failure;
  try {
    host::runProcessingScript(progId);
  } catch (const host::ScriptFailure& e) {
    failure = e.what();
  }
  workstation.closeGraphWindow();
  if (!failure.empty()) throw CommandFailure(failure);
  return kSucceeded;
}

// ---- export ----

constexpr const char* kExporterProgId = "QuorvexForTelvan.MExportMSMSToQuorvex";
constexpr const char* kParametersProgId = "QuorvexForTelvan.ProcessingParameters";
constexpr const char* kFileInfoProgId = "QuorvexForTelvan.TuviFileInfo";

// An automation object of the macro driven by name, as a script drives it.
class MacroObject {
 public:
  MacroObject(com::ComPtr<com::IDispatch> object, std::string name) : m_object(std::move(object)), m_name(std::move(name)) {}

  static MacroObject create(const std::string& progId) {
    com::CLSID clsid;
    if (com::CLSIDFromProgID(progId, &clsid) == com::CO_E_CLASSSTRING)
      throw CommandFailure("the macro's class " + progId +
                           " is not registered; register QuorvexMacro.so with regsvr32 (and Curvix.so, which it uses)");
    com::ComPtr<com::IDispatch> object;
    if (com::HRESULT hr = com::CoCreateInstance(clsid, nullptr, com::CLSCTX_INPROC_SERVER, com::IDispatch::kIID,
                                                object.putVoid());
        com::FAILED(hr))
      throw CommandFailure("cannot create " + progId + ": " + describeFailure(hr));
    return MacroObject(std::move(object), progId);
  }

  // Calls a method with its arguments first to last; throws CommandFailure with the member's own
  // description when it fails.
  com::Variant call(const std::string& method, std::vector<com::VARIANT> args = {}) {
    com::Variant result;
    com::EXCEPINFO excep;
    const com::HRESULT hr = com::invokeByName(m_object.get(), method, com::DISPATCH_METHOD, args, &result, &excep);
    std::string failure;
    if (com::FAILED(hr)) failure = describeFailure(hr, &excep);
    com::clearExcepInfo(&excep);
    if (!failure.empty()) throw CommandFailure(failure);
    return result;
  }

  com::IDispatch* get() const { return m_object.get(); }

 private:
  com::ComPtr<com::IDispatch> m_object;
  std::string m_name;
};

// The engine's progress bar and sample label drawn as one line on a terminal, redrawn when the
// whole percentage or the caption changes.
class TerminalProgress {
 public:
  TerminalProgress(quorvex::ui::ProgressBar& bar, quorvex::ui::Label& label, std::ostream& err)
      : m_err(err), m_value(bar.value()), m_maximum(bar.maximum()), m_caption(label.caption()) {
    bar.setChangeHandler([this](const quorvex::ui::ProgressBar& b) {
      m_value = b.value();
      m_maximum = b.maximum();
      draw();
    });
    label.setChangeHandler([this](const quorvex::ui::Label& l) {
      m_caption = l.caption();
      m_drawnPercent = -1;
      draw();
    });
  }
  // Ends the line (once).
  void finish() {
    if (m_drawn) m_err << "\n" << std::flush;
    m_drawn = false;
  }

 private:
  void draw() {
    const int percent = m_maximum > 0 ? static_cast<int>(100.0 * m_value / m_maximum) : 0;
    if (percent == m_drawnPercent) return;
    m_drawnPercent = percent;
    constexpr int kWidth = 30;
    const int filled = percent * kWidth / 100;
    m_err << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
          << std::string(static_cast<std::size_t>(kWidth - filled), '-') << "] "
          << static_cast<long long>(m_value) << "/" << static_cast<long long>(m_maximum);
    if (!m_caption.empty()) m_err << "  " << m_caption;
    m_err << "\x1b[K" << std::flush;
    m_drawn = true;
  }

  std::ostream& m_err;
  double m_value;
  double m_maximum;
  std::string m_caption;
  int m_drawnPercent = -1;
  bool m_drawn = false;
};

com::Variant textArg(const std::string& text) { return com::Variant::text(text); }

// The cycles of the selected regions, as the search dialog records them from the chromatogram: a
// first selection whose start equals its end (a cursor position) is tolerated; every other one is
// a region. Each selection, the tolerated one included, marks the cycles from its start to its end
// (cycles at the times of experiment 0), in an array from 0 to the largest end cycle. Throws a
// usage error when no selection is a region.
std::vector<bool> selectedCycles(const std::string& path, int sample, const std::vector<host::Selection>& selections) {
  bool region = false, cursorTolerated = false;
  for (const host::Selection& s : selections) {
    if (s.startMinutes == s.endMinutes && !cursorTolerated && !region) {
      cursorTolerated = true;
      continue;
    }
    region = true;
  }
  if (!region) throw UsageError("--select gives no region: a single time is a cursor position");
  auto opener = com::createInstance<::host::HostFileOpener>(::host::kHostFileOpenerProgId);
  com::ComPtr<::host::HostDataFile> file;
  com::Bstr name(path);
  com::check(opener->OpenDataFile(name.get(), sample, file.put()), opener);
  std::vector<bool> cycles;
  for (const host::Selection& s : selections) {
    std::int32_t startCycle = 0, endCycle = 0;
    com::check(file->GetCycleAtTime(sample, 0, s.startMinutes * 60, &startCycle), file);
    com::check(file->GetCycleAtTime(sample, 0, s.endMinutes * 60, &endCycle), file);
    if (endCycle < 0) continue;  // a period without cycles
    if (cycles.size() < static_cast<std::size_t>(endCycle) + 1) cycles.resize(static_cast<std::size_t>(endCycle) + 1);
    for (std::int32_t c = std::max(startCycle, 0); c <= endCycle; ++c) cycles[static_cast<std::size_t>(c)] = true;
  }
  return cycles;
}

// The progress maximum the search dialog sets: cycles of the first period for a data-dependent
// file, else experiments times periods; times the samples for every sample.
double progressMaximum(const std::string& path, int sample) {
  MacroObject info = MacroObject::create(kFileInfoProgId);
  info.call("setFileNameAndIndex", {textArg(path), com::Variant::i4(sample == -1 ? 1 : sample), com::Variant::i4(0),
                                    com::Variant::i4(0), com::Variant::i4(0)});
  double maximum = 0;
  if (info.call("isDDE").boolVal != com::VARIANT_FALSE) {
    maximum = info.call("getNumCyclesInFirstPeriod").lVal;
  } else {
    maximum = static_cast<double>(info.call("getMaxExperiments").lVal) * info.call("getNumPeriods").lVal;
  }
  if (sample == -1) maximum *= std::stod(com::utf8FromBstr(info.call("getNumberOfSamples").bstrVal));
  return std::max(maximum, 0.0);
}

int exportCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const Arguments a = splitArguments(args, {"--all-samples"}, {"--sample", "--select", "--out"});
  expectPositionals(a, 1, "FILE");
  const std::string file = std::filesystem::absolute(a.positionals[0]).string();
  std::optional<int> sample;
  bool allSamples = false;
  std::optional<std::string> outPath;
  std::vector<host::Selection> selections;
  for (const auto& [name, value] : a.options) {
    if (name == "--sample")
      sample = static_cast<int>(parseInteger(value, name, 1, std::numeric_limits<int>::max()));
    else if (name == "--all-samples")
      allSamples = true;
    else if (name == "--out")
      outPath = value;
    else
      selections.push_back(parseSelection(value));
  }
  if (!outPath || outPath->empty()) throw UsageError("export needs --out PATH");
  if (sample && allSamples) throw UsageError("give either --sample N or --all-samples");
  if (allSamples && !selections.empty()) throw UsageError("--select goes with one sample, not with --all-samples");
  const int sampleIndex = allSamples ? -1 : sample.value_or(1);
  const std::string query = std::filesystem::absolute(*outPath).string();

  host::registerHostClasses();
  MacroObject exporter = MacroObject::create(kExporterProgId);
  std::vector<bool> cycles;
  if (!selections.empty()) cycles = selectedCycles(file, sampleIndex, selections);

  // As the search dialog's file-wide search: name the text buffer after the query file, write the
  // header lines, read the settings afresh, export, close the file.
  const com::Variant helperValue = exporter.call("GetQueryStringHelper");
  if (helperValue.vt != com::VT_DISPATCH || !helperValue.pdispVal) throw CommandFailure("the exporter gave no text buffer");
  MacroObject helper(com::ComPtr<com::IDispatch>(helperValue.pdispVal), "QuorvexStringHelper");
  helper.call("SetFilename", {textArg(query)});
  std::optional<TerminalProgress> terminal;
  try {
    helper.call("AppendLine", {textArg("SEARCH=MIS")});
    helper.call("AppendLine", {textArg("REPTYPE=Peptide")});
    MacroObject params = MacroObject::create(kParametersProgId);
    params.call("SetInfoFromRegistry");

    auto bar = std::make_shared<quorvex::ui::ProgressBar>();
    auto label = std::make_shared<quorvex::ui::Label>();
    bar->setMinimum(0);
    bar->setMaximum(progressMaximum(file, sampleIndex));
    bar->setValue(0);
    if (&err == &std::cerr && isatty(STDERR_FILENO)) terminal.emplace(*bar, *label, err);
    const auto completed = [&bar, &terminal] {
      // The engine stops one step short of the maximum; the display shows the end it reached.
      if (terminal) {
        bar->setValue(bar->maximum());
        terminal->finish();
      }
    };
    auto progressObject = quorvex::ui::ProgressBarObject::create(bar);
    auto labelObject = quorvex::ui::LabelObject::create(label);
    const com::Variant paramsArg = com::Variant::unknown(params.get());
    const com::Variant progressArg = com::Variant::unknown(progressObject->identity());
    const com::Variant labelArg = com::Variant::unknown(labelObject->identity());
    if (selections.empty()) {
      exporter.call("DoExportRange", {textArg(file), com::Variant::i4(sampleIndex), paramsArg, progressArg,
                                      com::Variant::i4(-1), com::Variant::i4(-1), labelArg});
    } else {
      com::Variant selection;
      selection.vt = com::VT_ARRAY | com::VT_BOOL;
      selection.parray = com::SafeArrayCreateVector(com::VT_BOOL, 0, static_cast<std::uint32_t>(cycles.size()));
      auto* entries = com::SafeArrayData<com::VARIANT_BOOL>(selection.parray);
      for (std::size_t c = 0; c < cycles.size(); ++c) entries[c] = com::toVariantBool(cycles[c]);
      exporter.call("DoExportSpecificCycles",
                    {textArg(file), com::Variant::i4(sampleIndex), paramsArg, progressArg, labelArg, selection});
    }
    completed();
    helper.call("CloseFile");
  } catch (const std::exception& e) {
    if (terminal) terminal->finish();
    // A query file that stops in the middle would lose spectra without a sign: none is left.
    try {
      helper.call("CloseFile");
    } catch (const std::exception&) {
    }
    std::error_code ignored;
    std::filesystem::remove(query, ignored);
    std::string message = e.what();
    if (message.find(com::messageForHResult(com::REGDB_E_CLASSNOTREG)) != std::string::npos)
      message += " (is Curvix.so registered? register it with regsvr32)";
    throw CommandFailure("export failed, no query file written: " + message);
  }
  const std::int32_t spectra = exporter.call("numSpectraInResult").lVal;
  out << spectra << (spectra == 1 ? " spectrum" : " spectra") << " written to " << query << "\n";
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
         "  lumeris export FILE [--sample N | --all-samples] [--select START-END]... --out PATH\n"
         "      writes the query file of the MS/MS spectra of a sample (default 1), of every sample,\n"
         "      or of the regions selected in the chromatogram, through the registered macro\n"
         "      (QuorvexMacro.so and Curvix.so), with the settings of the registry\n"
         "  lumeris make-example OUT.mzML [--cycles N] [--seed S] [--fasta FILE]\n"
         "      writes a synthetic data-dependent run of tryptic peptides of the proteins in FILE\n"
         "      (defaults: 200 cycles, seed 1, the bundled proteins) and lists its peptides in\n"
         "      OUT.peptides.tsv\n"
         "  lumeris install-workstation DIR\n"
         "      makes the folders of a Lumeris installation under DIR and records them in\n"
         "      HKLM\\Software\\Telvan\\Lumeris\\Install; the system folder (with the registration\n"
         "      tool) is System32 beside the machine registry store\n"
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
    if (command == "export") return exportCommand(args, out, err);
    if (command == "install-workstation") return installWorkstationCommand(args, out, err);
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

#include "lumeris/cli/MacroDriver.h"

#include <unistd.h>

#include <algorithm>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

#include "lumeris/cli/CommandSupport.h"
#include "lumeris/cli/ExportSummaryFile.h"
#include "lumeris/cli/TerminalProgress.h"
#include "lumeris/data/PlausibleValues.h"
#include "lumeris/host/DataFileCache.h"
#include "lumeris/host/HostClasses.h"
#include "macro/settings/ProcessingParameters.h"
#include "macro/settings/SettingsCatalog.h"
#include "platform/automation/Activation.h"
#include "platform/automation/ErrorInfo.h"
#include "platform/automation/Variant.h"
#include "platform/ui/ControlObjects.h"

namespace lumeris::cli {
namespace {

namespace fs = std::filesystem;

constexpr const char* kExporterProgId = "QuorvexForTelvan.MExportMSMSToQuorvex";
constexpr const char* kParametersProgId = "QuorvexForTelvan.ProcessingParameters";
constexpr const char* kFileInfoProgId = "QuorvexForTelvan.TuviFileInfo";

constexpr const char* kNoSpectra = "Sorry, there were no valid MS/MS spectra in this data.";

// An automation object of the macro driven by name, as a script drives it.
class MacroObject {
 public:
  MacroObject(com::ComPtr<com::IDispatch> object, std::string name) : m_object(std::move(object)), m_name(std::move(name)) {}

  static MacroObject create(const std::string& progId) {
    com::CLSID clsid;
    const com::HRESULT found = com::CLSIDFromProgID(progId, &clsid);
    if (found == com::CO_E_CLASSSTRING)
      throw CommandFailure("the macro's class " + progId +
                           " is not registered; register QuorvexMacro.so and Curvix.so with: lumeris register");
    // A store that cannot be read is not a missing registration: say which store and why.
    if (com::FAILED(found)) throw CommandFailure("cannot look up " + progId + ": " + describeFailure(found));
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

com::Variant textArg(const std::string& text) { return com::Variant::text(text); }

// The cycles of the selected regions, as the search dialog records them from the chromatogram.
// Each selection (a tolerated first cursor position included) marks the cycles from its start to
// its end (cycles at the times of experiment 0), in an array from 0 to the largest end cycle.
// Throws as checkSelectionsInRun.
std::vector<bool> selectedCycles(const std::string& path, int sample, const std::vector<host::Selection>& selections) {
  checkSelectionsInRun(path, sample, selections);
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

// The engine's counts, by the names of its automation interface ("MSMSScansRead=180" lines).
std::map<std::string, std::int64_t> exportCounts(MacroObject& exporter) {
  std::map<std::string, std::int64_t> counts;
  std::istringstream lines(com::utf8FromBstr(exporter.call("GetExportSummary").bstrVal));
  for (std::string line; std::getline(lines, line);) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    try {
      counts[line.substr(0, eq)] = std::stoll(line.substr(eq + 1));
    } catch (const std::exception&) {
    }
  }
  return counts;
}

std::string plural(std::int64_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// What one export read, wrote and left out, and when nothing was written the setting that would
// change that.
void printSummary(const std::map<std::string, std::int64_t>& counts, const std::string& written, std::ostream& err) {
  auto count = [&](const char* name) {
    const auto it = counts.find(name);
    return it == counts.end() ? std::int64_t{0} : it->second;
  };
  const macro::ProcessingParameters params;  // the settings the export read
  const std::int64_t groupsWritten = count("GroupsWritten");
  if (groupsWritten == 0)
    err << kNoSpectra << "\n";
  else
    err << plural(groupsWritten, "spectrum", "spectra") << " written to " << written << "\n";
  err << "  MS/MS scans read: " << count("MSMSScansRead") << "\n"
      << "  groups formed: " << count("GroupsFormed") << "\n"
      << "  groups written: " << groupsWritten << " (" << plural(count("BlocksWritten"), "block", "blocks") << ")\n";
  if (auto advice = distantPrecursorAdvice(counts)) err << "  " << *advice << "\n";
  struct Reason {
    std::int64_t n;
    std::string text;
  };
  const Reason reasons[] = {
      {count("GroupsTooFewPeaks"), "groups with fewer than " + std::to_string(params.getMSMSAveNeedXPeaks()) +
                                       " peaks (MSMSAveNeedXPeaks)"},
      {count("GroupsTooFewCycles"), "groups with fewer than " + std::to_string(params.getMSMSAveMinCyclesPerGp()) +
                                        " cycles (MSMSAveMinCyclesPerGroup)"},
      {count("ScansHighChargeDiscarded"), "scans of charge 5+ discarded (strDiscardHighChargeStates)"},
      {count("ScansNoPrecursor"), "scans without a precursor m/z"},
      {count("ScansEmpty"), "empty scans"},
      {count("GroupsEmpty"), "empty groups (no scan in the cycles summed)"},
      {count("GroupsCancelled"), "groups open when the export was cancelled"},
  };
  bool any = false;
  for (const Reason& r : reasons) {
    if (r.n == 0) continue;
    if (!any) err << "  left out:\n";
    any = true;
    err << "    " << r.n << " " << r.text << "\n";
  }
  if (groupsWritten > 0) return;
  // The setting that would let the most left-out groups or scans through.
  std::string hint;
  if (count("MSMSScansRead") == 0)
    hint = "the data (or the selected regions) hold no MS/MS scans; lumeris info FILE lists its experiments";
  else if (count("GroupsTooFewPeaks") > 0 && count("GroupsTooFewPeaks") >= count("GroupsTooFewCycles"))
    hint = "lower MSMSAveNeedXPeaks (now " + std::to_string(params.getMSMSAveNeedXPeaks()) +
           "), e.g. lumeris settings set MSMSAveNeedXPeaks 1";
  else if (count("GroupsTooFewCycles") > 0)
    hint = "lower MSMSAveMinCyclesPerGroup (now " + std::to_string(params.getMSMSAveMinCyclesPerGp()) +
           "), e.g. lumeris settings set MSMSAveMinCyclesPerGroup 1";
  else if (count("ScansHighChargeDiscarded") > 0)
    hint = "keep ions of charge 5+: lumeris settings set strDiscardHighChargeStates 0";
  else
    hint = "no setting changes this: the scans have no precursor m/z or no points";
  err << "  to change the outcome: " << hint << "\n";
}

// What the reader of `path` read as missing or left out because no instrument writes it
// (PlausibleValues.h), by reason: into `counts` under names of their own, and onto the account
// where not 0. Metadata counts cover the whole file, point counts the scans the export decoded.
void accountImplausibleValues(const std::string& path, std::map<std::string, std::int64_t>& counts, std::ostream& err) {
  const ImplausibleValues values = host::openCachedDataFile(path)->implausibleValues();
  struct Reason {
    const char* name;
    std::size_t n;
    const char* one;
    const char* many;
    const char* why;
  };
  const Reason reasons[] = {
      {"PrecursorsImplausible", values.precursorsOutside, "precursor m/z", "precursor m/z values",
       "outside 1 to 100000, read as none"},
      {"ScanTimesImplausible", values.timesOutside, "scan time", "scan times", "outside 0 to a week, read as missing"},
      {"ChargesImplausible", values.chargesOutside, "charge", "charges", "outside 1 to 100, read as unknown"},
      {"PointsNotFinite", values.pointsNotFinite, "point", "points", "with a NaN or infinite value, left out"},
      {"PointsMzImplausible", values.pointsMzOutside, "point", "points", "with an m/z outside 0 to 100000, left out"},
      {"PointsIntensityImplausible", values.pointsIntensityOutside, "point", "points",
       "with an intensity beyond 1e30, left out"},
  };
  bool any = false;
  for (const Reason& r : reasons) {
    counts[r.name] = static_cast<std::int64_t>(r.n);
    if (r.n == 0) continue;
    if (!any) err << "  values no instrument writes:\n";
    any = true;
    err << "    " << plural(static_cast<std::int64_t>(r.n), r.one, r.many) << " " << r.why << "\n";
  }
}

// Every `from` in `text` replaced by `to`, left to right (what a replacement brings is not looked at again).
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// "Could not read options from registry." names no value: add the one reading stopped at and its
// stored text.
std::string withUnreadableSetting(std::string message) {
  replaceAll(message, "\r\n", "\n");
  if (auto problem = macro::firstUnreadableSetting(macro::storedOrDefaultText)) {
    message += "\nThe setting " + problem->name + " holds " + cli::quoted(problem->text) + " (" + problem->message +
               "); correct it with: lumeris settings set " + problem->name +
               " VALUE, or go back to the defaults with: lumeris settings reset";
  }
  return message;
}

// The data file, opened and indexed on another thread while the engine is set up, and its first
// scans decoded ahead; the engine's own open then finds it in the host's file cache. A file that
// fails to open is left to that open, which reports it as it always does.
class DataFileOpenedAhead {
 public:
  explicit DataFileOpenedAhead(const std::string& path)
      : m_prepared(std::async(std::launch::async, [path] {
          lumeris::host::PreparedDataFile prepared = lumeris::host::prepareDataFile(path);
          // The engine reads the scans from the first cycle on: their decoding starts now.
          prepared.file->startReadingAhead();
          return prepared;
        })) {}
  ~DataFileOpenedAhead() { adopt(); }
  DataFileOpenedAhead(const DataFileOpenedAhead&) = delete;
  DataFileOpenedAhead& operator=(const DataFileOpenedAhead&) = delete;

  // Puts the file in the cache (waiting for it); later calls do nothing.
  void adopt() {
    if (!m_prepared.valid()) return;
    try {
      lumeris::host::adoptPreparedDataFile(m_prepared.get());
    } catch (const std::exception&) {
      // Opened again, and reported, by the engine.
    }
  }

 private:
  std::future<lumeris::host::PreparedDataFile> m_prepared;
};

}  // namespace

ExportResult exportInto(const ExportRequest& request, const fs::path& queryPath, const std::string& shownAs,
                        std::ostream& err) {
  DataFileOpenedAhead opening(request.file);
  MacroObject exporter = MacroObject::create(kExporterProgId);
  opening.adopt();
  std::vector<bool> cycles;
  if (!request.selections.empty()) cycles = selectedCycles(request.file, request.sampleIndex, request.selections);

  // As the search dialog's file-wide search: name the text buffer after the query file, write the
  // header lines, read the settings afresh, export, close the file.
  const com::Variant helperValue = exporter.call("GetQueryStringHelper");
  if (helperValue.vt != com::VT_DISPATCH || !helperValue.pdispVal) throw CommandFailure("the exporter gave no text buffer");
  MacroObject helper(com::ComPtr<com::IDispatch>(helperValue.pdispVal), "QuorvexStringHelper");
  helper.call("SetFilename", {textArg(queryPath.string())});
  std::optional<TerminalProgress> terminal;
  try {
    helper.call("AppendLine", {textArg("SEARCH=MIS")});
    helper.call("AppendLine", {textArg("REPTYPE=Peptide")});
    MacroObject params = MacroObject::create(kParametersProgId);
    try {
      params.call("SetInfoFromRegistry");
    } catch (const CommandFailure& e) {
      throw CommandFailure(withUnreadableSetting(e.what()));
    }

    auto bar = std::make_shared<quorvex::ui::ProgressBar>();
    auto label = std::make_shared<quorvex::ui::Label>();
    bar->setMinimum(0);
    bar->setMaximum(progressMaximum(request.file, request.sampleIndex));
    bar->setValue(0);
    if (&err == &std::cerr && isatty(STDERR_FILENO)) terminal.emplace(*bar, *label, err);
    auto progressObject = quorvex::ui::ProgressBarObject::create(bar);
    auto labelObject = quorvex::ui::LabelObject::create(label);
    const com::Variant paramsArg = com::Variant::unknown(params.get());
    const com::Variant progressArg = com::Variant::unknown(progressObject->identity());
    const com::Variant labelArg = com::Variant::unknown(labelObject->identity());
    if (request.selections.empty()) {
      exporter.call("DoExportRange", {textArg(request.file), com::Variant::i4(request.sampleIndex), paramsArg,
                                      progressArg, com::Variant::i4(-1), com::Variant::i4(-1), labelArg});
    } else {
      com::Variant selection;
      selection.vt = com::VT_ARRAY | com::VT_BOOL;
      selection.parray = com::SafeArrayCreateVector(com::VT_BOOL, 0, static_cast<std::uint32_t>(cycles.size()));
      auto* entries = com::SafeArrayData<com::VARIANT_BOOL>(selection.parray);
      for (std::size_t c = 0; c < cycles.size(); ++c) entries[c] = com::toVariantBool(cycles[c]);
      exporter.call("DoExportSpecificCycles", {textArg(request.file), com::Variant::i4(request.sampleIndex), paramsArg,
                                               progressArg, labelArg, selection});
    }
    if (terminal) {
      // The engine stops one step short of the maximum; the display shows the end it reached.
      bar->setValue(bar->maximum());
      terminal->finish();
    }
    helper.call("CloseFile");
  } catch (const std::exception& e) {
    if (terminal) terminal->finish();
    try {
      helper.call("CloseFile");
    } catch (const std::exception&) {
    }
    std::string message = e.what();
    // The file being written has no name of its own yet ("/proc/self/fd/N"): name what it becomes.
    replaceAll(message, queryPath.string(), shownAs);
    if (message.find(com::messageForHResult(com::REGDB_E_CLASSNOTREG)) != std::string::npos)
      message += " (is Curvix.so registered? lumeris register)";
    throw CommandFailure(message);
  }
  ExportResult result;
  result.counts = exportCounts(exporter);
  printSummary(result.counts, shownAs, err);
  accountImplausibleValues(request.file, result.counts, err);
  result.written = exporter.call("numSpectraInResult").lVal > 0 ? Written::Spectra : Written::Nothing;
  return result;
}

}  // namespace lumeris::cli

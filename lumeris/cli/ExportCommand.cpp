// `lumeris export`: the query file of a data file's MS/MS spectra, written through the macro's own
// automation classes as the search dialog's file-wide search writes it, and an account on standard
// error of what was read, written and left out.
//
// The query file never replaces an earlier one until it is complete (ReplacementFile): a failure,
// an interrupt or a kill leaves what was at PATH as it was.
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "lumeris/cli/CommandSupport.h"
#include "lumeris/cli/ExportSummaryFile.h"
#include "lumeris/cli/LumerisCommand.h"
#include "lumeris/data/FileInfoReport.h"
#include "lumeris/data/MzmlFile.h"
#include "lumeris/data/PlausibleValues.h"
#include "lumeris/host/DataFileCache.h"
#include "lumeris/host/HostClasses.h"
#include "macro/settings/ProcessingParameters.h"
#include "macro/settings/SettingsCatalog.h"
#include "platform/automation/Activation.h"
#include "platform/automation/ErrorInfo.h"
#include "platform/automation/Variant.h"
#include "platform/system/ReplacementFile.h"
#include "platform/system/System.h"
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

struct ExportRequest {
  std::string file;  // absolute
  int sampleIndex = 1;
  std::vector<host::Selection> selections;
};

enum class Written { Spectra, Nothing };

struct ExportResult {
  Written written = Written::Nothing;
  std::map<std::string, std::int64_t> counts;  // the engine's
};

// Exports one data file into `queryPath` (a file of ours, complete when this returns); the
// summary goes to err.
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

// The checks made before anything is opened: the query file may not be the data file (a link to
// it included), a folder or anything but a regular file.
void checkQueryTarget(const std::string& input, const fs::path& target) {
  std::error_code error;
  if (fs::equivalent(input, target, error))
    throw CommandFailure("the query file " + target.string() + " is the data file " + input +
                         "; writing it would destroy the data");
  try {
    quorvex::system::ReplacementFile::checkTarget(target);
  } catch (const quorvex::system::ReplacementFileError& e) {
    throw CommandFailure(std::string("cannot write the query file: ") + e.what());
  }
}

// One input into one query file (or standard output for "-"). Returns the exit status of a
// single export; the engine's counts go to `counts`.
int exportOne(const ExportRequest& request, const std::string& out, std::ostream& stdoutStream, std::ostream& err,
              std::map<std::string, std::int64_t>& counts) {
  if (out == "-") {
    quorvex::system::UnnamedFile temporary(quorvex::system::userTempFolder(), "lumeris-query-");
    ExportResult result = exportInto(request, temporary.path(), "standard output", err);
    counts = std::move(result.counts);
    if (result.written == Written::Nothing) return kNothingWritten;
    std::ifstream text(temporary.path(), std::ios::binary);
    stdoutStream << text.rdbuf();
    stdoutStream.flush();
    if (!stdoutStream) throw CommandFailure("cannot write the query to standard output");
    return kSucceeded;
  }
  checkQueryTarget(request.file, out);
  quorvex::system::ReplacementFile query{fs::path(out)};
  ExportResult result = exportInto(request, query.path(), query.target().string(), err);
  counts = std::move(result.counts);
  if (result.written == Written::Nothing) {
    // An empty query would replace an earlier, useful one: the earlier file stays.
    query.discard();
    return kNothingWritten;
  }
  try {
    query.commit();
  } catch (const quorvex::system::ReplacementFileError& e) {
    throw CommandFailure(e.what());
  }
  return kSucceeded;
}

// Decoding threads for one export on `threads` cores: with one core, every scan is decoded when
// the engine asks for it; with more, workers decode the scans it will ask for next.
void useDecodeThreads(unsigned threads) { MzmlFile::setDecodeThreads(threads > 1 ? threads : 0); }

// NAME.qgf for NAME.mzML, NAME.tuvi and NAME.mzML.gz alike.
fs::path queryFileNameOf(const std::string& input) {
  fs::path name = fs::path(input).filename();
  if (name.extension() == ".gz" || name.extension() == ".GZ") name = name.stem();
  return name.replace_extension(".qgf");
}

double secondsSince(std::chrono::steady_clock::time_point began) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

// One export with its outcome, time and counts; a failure is recorded, not thrown.
ExportRecord recordExport(const ExportRequest& request, const std::string& target, std::ostream& stdoutStream,
                          std::ostream& err) {
  ExportRecord record{request.file, target, kFailed, "", {}, 0};
  const auto began = std::chrono::steady_clock::now();
  try {
    record.exitStatus = exportOne(request, target, stdoutStream, err, record.counts);
  } catch (const std::exception& e) {
    record.exitStatus = kFailed;
    record.message = e.what();
    record.counts.clear();
  }
  // Its reader (index, buffers) would otherwise stay for the rest of the batch.
  host::forgetCachedDataFile(request.file);
  record.seconds = secondsSince(began);
  return record;
}

// The summary file may be neither an input nor a query file, and must be a file we may replace.
void checkSummaryTarget(const std::string& summary, const std::vector<std::pair<ExportRequest, std::string>>& jobs) {
  for (const auto& [request, target] : jobs) {
    std::error_code error;
    if (fs::equivalent(summary, request.file, error))
      throw CommandFailure("the summary " + summary + " is the data file " + request.file);
    if (fs::absolute(summary) == fs::path(target) || (target != "-" && fs::equivalent(summary, target, error)))
      throw CommandFailure("the summary " + summary + " is the query file " + target);
  }
  try {
    quorvex::system::ReplacementFile::checkTarget(summary);
  } catch (const quorvex::system::ReplacementFileError& e) {
    throw CommandFailure(std::string("cannot write the summary: ") + e.what());
  }
}

// One input of --out-dir: its account to `account`, a failure recorded, not thrown.
ExportRecord runJob(const ExportRequest& request, const std::string& target, std::ostream& account) {
  account << request.file << ":\n";
  std::ostringstream unused;  // --out-dir writes no standard output
  ExportRecord record = recordExport(request, target, unused, account);
  if (record.exitStatus == kFailed) account << "  failed, no query file written: " << record.message << "\n";
  return record;
}

// What a job's process hands back: its record and its account, as one JSON text.
std::string encodeJobResult(const ExportRecord& record, const std::string& account) {
  return nlohmann::json{{"exitStatus", record.exitStatus}, {"message", record.message}, {"counts", record.counts},
                        {"seconds", record.seconds}, {"account", account}}
      .dump();
}

void writeAll(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

// The record of a job's process from what it handed back and how it ended; the account goes to
// `account`.
ExportRecord decodeJobResult(const ExportRequest& request, const std::string& target, const std::string& message,
                             int wstatus, std::string& account) {
  ExportRecord record{request.file, target, kFailed, "", {}, 0};
  const nlohmann::json result = nlohmann::json::parse(message, nullptr, false);
  if (WIFEXITED(wstatus) && result.is_object()) {
    record.exitStatus = result.value("exitStatus", kFailed);
    record.message = result.value("message", "");
    record.counts = result.value("counts", std::map<std::string, std::int64_t>{});
    record.seconds = result.value("seconds", 0.0);
    account = result.value("account", "");
    return record;
  }
  record.message = "the export ended " +
                   (WIFSIGNALED(wstatus) ? "by signal " + std::to_string(WTERMSIG(wstatus)) : "without an account");
  account = request.file + ":\n  failed, no query file written: " + record.message + "\n";
  return record;
}

// Runs the jobs in up to `parallel` processes of their own (the host and the macro serve one
// thread each), each writing its query file as a single export does. The next input starts as
// soon as any job ends, so one slow input holds up no others; the accounts are printed in the
// order of the inputs, each as soon as those before it are printed. Returns the records in the
// order of the inputs.
std::vector<ExportRecord> runJobsInProcesses(const std::vector<std::pair<ExportRequest, std::string>>& jobs,
                                             unsigned parallel, std::ostream& err) {
  struct Running {
    std::size_t job;
    pid_t pid;
    int fd;
    std::string message;  // what the job's process has handed back so far
  };
  std::vector<Running> running;
  // The finished jobs' records and accounts, by input, until those before them are printed.
  std::vector<std::optional<std::pair<ExportRecord, std::string>>> finished(jobs.size());
  std::vector<ExportRecord> records;
  std::size_t next = 0;
  auto start = [&](std::size_t job) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) throw CommandFailure(std::string("cannot start an export: ") + std::strerror(errno));
    err.flush();
    std::cout.flush();
    const pid_t pid = ::fork();
    if (pid < 0) {
      ::close(pipeFds[0]);
      ::close(pipeFds[1]);
      throw CommandFailure(std::string("cannot start an export: ") + std::strerror(errno));
    }
    if (pid == 0) {
      ::close(pipeFds[0]);
      // An export left alone when the command ends would go on writing: it ends with it.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() == 1) ::_exit(kFailed);
      host::registerHostClasses();
      std::ostringstream account;
      const ExportRecord record = runJob(jobs[job].first, jobs[job].second, account);
      writeAll(pipeFds[1], encodeJobResult(record, account.str()));
      ::_exit(record.exitStatus);
    }
    ::close(pipeFds[1]);
    running.push_back(Running{job, pid, pipeFds[0], {}});
  };
  // A job has ended when its pipe does: its process wrote its result and exited, or died.
  auto finish = [&](std::size_t index) {
    Running child = std::move(running[index]);
    running.erase(running.begin() + static_cast<std::ptrdiff_t>(index));
    ::close(child.fd);
    int wstatus = 0;
    while (::waitpid(child.pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    std::string account;
    ExportRecord record = decodeJobResult(jobs[child.job].first, jobs[child.job].second, child.message, wstatus, account);
    finished[child.job].emplace(std::move(record), std::move(account));
  };
  while (next < jobs.size() || !running.empty()) {
    while (next < jobs.size() && running.size() < parallel) start(next++);
    std::vector<pollfd> watched;
    for (const Running& child : running) watched.push_back(pollfd{child.fd, POLLIN, 0});
    if (::poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      throw CommandFailure(std::string("cannot wait for the exports: ") + std::strerror(errno));
    }
    // Read every job that has something, from the last so that finishing one moves no other.
    for (std::size_t i = watched.size(); i-- > 0;) {
      if (watched[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(running[i].fd, buffer, sizeof buffer);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n > 0)
        running[i].message.append(buffer, static_cast<std::size_t>(n));
      else
        finish(i);
    }
    while (records.size() < jobs.size() && finished[records.size()]) {
      auto& [record, account] = *finished[records.size()];
      err << account << std::flush;
      records.push_back(std::move(record));
      finished[records.size() - 1].reset();
    }
  }
  return records;
}

}  // namespace

int exportCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const Arguments a =
      splitArguments(args, {"--all-samples"},
                     {"--sample", "--select", "--out", "--out-dir", "--threads", "--jobs", "--summary"});
  if (a.positionals.empty()) throw UsageError("missing FILE");
  std::optional<int> sample;
  bool allSamples = false;
  std::optional<std::string> outPath, outDir, summaryPath;
  std::optional<unsigned> threads, jobCount;
  std::vector<host::Selection> selections;
  for (const auto& [name, value] : a.options) {
    if (name == "--threads")
      threads = static_cast<unsigned>(parseInteger(value, name, 1, 1024));
    else if (name == "--jobs")
      jobCount = static_cast<unsigned>(parseInteger(value, name, 1, 1024));
    else if (name == "--sample")
      sample = static_cast<int>(parseInteger(value, name, 1, std::numeric_limits<int>::max()));
    else if (name == "--all-samples")
      allSamples = true;
    else if (name == "--out")
      outPath = value;
    else if (name == "--out-dir")
      outDir = value;
    else if (name == "--summary")
      summaryPath = value;
    else
      selections.push_back(parseSelection(value));
  }
  if (outPath && outDir) throw UsageError("give either --out PATH or --out-dir DIR");
  if ((!outPath || outPath->empty()) && (!outDir || outDir->empty())) throw UsageError("export needs --out PATH");
  if (outPath && a.positionals.size() > 1)
    throw UsageError("--out takes one FILE; give --out-dir DIR for several (" + cli::quoted(a.positionals[1]) + ")");
  if (jobCount && !outDir) throw UsageError("--jobs goes with --out-dir DIR");
  if (sample && allSamples) throw UsageError("give either --sample N or --all-samples");
  if (allSamples && !selections.empty()) throw UsageError("--select goes with one sample, not with --all-samples");
  if (!selections.empty()) {
    // As the search dialog: a first selection whose start equals its end (a cursor position) is
    // tolerated; every other one is a region, and there must be one.
    bool region = false, cursorTolerated = false;
    for (const host::Selection& s : selections) {
      if (s.startMinutes == s.endMinutes && !cursorTolerated && !region) {
        cursorTolerated = true;
        continue;
      }
      region = true;
    }
    if (!region) throw UsageError("--select gives no region: a single time is a cursor position");
  }

  std::vector<std::pair<ExportRequest, std::string>> jobs;  // request, query file ("-": standard output)
  std::map<std::string, std::string> inputOf;               // query file -> input, for --out-dir
  for (const std::string& input : a.positionals) {
    ExportRequest request{fs::absolute(input).string(), allSamples ? -1 : sample.value_or(1), selections};
    std::string target;
    if (outPath) {
      target = *outPath == "-" ? "-" : fs::absolute(*outPath).string();
    } else {
      target = (fs::absolute(*outDir) / queryFileNameOf(input)).string();
      if (const auto seen = inputOf.find(target); seen != inputOf.end())
        throw UsageError(cli::quoted(seen->second) + " and " + cli::quoted(input) + " would both be written to " + target);
      inputOf[target] = input;
    }
    jobs.emplace_back(std::move(request), std::move(target));
  }
  if (outDir && !fs::is_directory(*outDir)) throw CommandFailure("--out-dir " + *outDir + " is not a folder");
  if (summaryPath) checkSummaryTarget(*summaryPath, jobs);

  // An interrupt ends the process, but our temporary file goes first.
  quorvex::system::removeTemporaryFilesOnSignals();
  const auto began = std::chrono::steady_clock::now();
  std::vector<ExportRecord> records;
  auto writeSummary = [&] {
    if (summaryPath) writeExportSummary(fs::absolute(*summaryPath), records, secondsSince(began));
  };
  // An exit status wraps at 256: 256 failures must not read as success.
  auto failureStatus = [&] {
    const auto failed = std::count_if(records.begin(), records.end(),
                                      [](const ExportRecord& r) { return r.exitStatus != kSucceeded; });
    return static_cast<int>(std::min<std::ptrdiff_t>(failed, 255));
  };
  const unsigned cores = quorvex::system::availableCores();
  if (outDir) {
    // Several inputs at once share the cores, unless told otherwise.
    const unsigned parallel = static_cast<unsigned>(std::min<std::size_t>(jobCount.value_or(cores), jobs.size()));
    useDecodeThreads(threads.value_or(std::max(1u, cores / std::max(parallel, 1u))));
    if (parallel > 1) {
      records = runJobsInProcesses(jobs, parallel, err);
      writeSummary();
      return failureStatus();
    }
  } else {
    useDecodeThreads(threads.value_or(cores));
  }
  host::registerHostClasses();
  if (outPath) {
    ExportRecord& record = records.emplace_back(recordExport(jobs.front().first, jobs.front().second, out, err));
    writeSummary();
    if (record.exitStatus == kFailed) throw CommandFailure("export failed, no query file written: " + record.message);
    return record.exitStatus;
  }
  for (const auto& [request, target] : jobs) records.push_back(runJob(request, target, err));
  writeSummary();
  return failureStatus();
}

}  // namespace lumeris::cli

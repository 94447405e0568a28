// `lumeris export`: the query file of a data file's MS/MS spectra, written through the macro's own
// automation classes as the search dialog's file-wide search writes it, and an account on standard
// error of what was read, written and left out.
//
// The query file never replaces an earlier one until it is complete (ReplacementFile): a failure,
// an interrupt or a kill leaves what was at PATH as it was.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lumeris/cli/CommandSupport.h"
#include "lumeris/cli/ExportJobs.h"
#include "lumeris/cli/ExportSummaryFile.h"
#include "lumeris/cli/LumerisCommand.h"
#include "lumeris/data/MzmlFile.h"
#include "lumeris/host/HostClasses.h"
#include "platform/system/ReplacementFile.h"
#include "platform/system/System.h"

namespace lumeris::cli {
namespace {

namespace fs = std::filesystem;

// Decoding threads for one export on `threads` cores: with one core, every scan is decoded when
// the engine asks for it; with more, workers decode the scans it will ask for next.
void useDecodeThreads(unsigned threads) { MzmlFile::setDecodeThreads(threads > 1 ? threads : 0); }

// NAME.qgf for NAME.mzML, NAME.tuvi and NAME.mzML.gz alike.
fs::path queryFileNameOf(const std::string& input) {
  fs::path name = fs::path(input).filename();
  if (name.extension() == ".gz" || name.extension() == ".GZ") name = name.stem();
  return name.replace_extension(".qgf");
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

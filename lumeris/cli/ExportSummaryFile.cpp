/*
 * Turns finished export records into one JSON document, deriving each entry's outcome word from
 * its exit status and its advice from its counts. The text goes first to the path a
 * ReplacementFile supplies and is committed last. Any standard exception on the way leaves as a
 * CommandFailure.
 */
#include "lumeris/cli/ExportSummaryFile.h"

#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "lumeris/cli/CommandSupport.h"
#include "lumeris/cli/LumerisCommand.h"
#include "platform/system/ReplacementFile.h"

namespace lumeris::cli {
namespace {

std::string outcomeOf(int exitStatus) {
  if (exitStatus == kSucceeded) return "written";
  // Any status but the two above counts as failed.
  if (exitStatus == kNothingWritten) return "nothing written";
  return "failed";
}

// The largest resident memory of this process or of any export process it ran (Linux reports
// ru_maxrss in KiB).
long long peakMemoryKiB() {
  long long peak = 0;
  // RUSAGE_CHILDREN covers only children already waited for, and gives the largest one, not their
  // sum: 40000 here and 90000 in a child yield 90000.
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    struct rusage usage {};
    if (::getrusage(who, &usage) == 0) peak = std::max(peak, static_cast<long long>(usage.ru_maxrss));
  }
  return peak;
}

}  // namespace

std::optional<std::string> distantPrecursorAdvice(const std::map<std::string, std::int64_t>& counts) {
  const auto it = counts.find("GroupsDistantPrecursors");
  // A failed export has no counts, so it gets no advice; neither does a count of zero.
  if (it == counts.end() || it->second <= 0) return std::nullopt;
  return std::to_string(it->second) + (it->second == 1 ? " group" : " groups") +
         " summed precursors more than 0.05 m/z apart (MSMSAvePrecursorTol); for an instrument with precise "
         "precursor m/z: lumeris settings preset high-resolution";
}

void writeExportSummary(const std::filesystem::path& path, const std::vector<ExportRecord>& records, double seconds) {
  nlohmann::json exports = nlohmann::json::array();
  for (const ExportRecord& r : records) {
    nlohmann::json entry = {{"file", r.file},         {"query", r.query},     {"outcome", outcomeOf(r.exitStatus)},
                            {"exitStatus", r.exitStatus}, {"message", r.message}, {"seconds", r.seconds}};
    if (!r.counts.empty()) entry["counts"] = r.counts;
    if (auto advice = distantPrecursorAdvice(r.counts)) entry["advice"] = *advice;
    exports.push_back(std::move(entry));
  }
  const nlohmann::json summary = {{"exports", exports}, {"seconds", seconds}, {"peakMemoryKiB", peakMemoryKiB()}};
  try {
    quorvex::system::ReplacementFile file(path);
    {
      std::ofstream out(file.path(), std::ios::binary | std::ios::trunc);
      out << summary.dump(2) << "\n";
      // Closing flushes the buffer, so a full disk shows in the stream's state before the commit.
      out.close();
      if (!out) throw CommandFailure("cannot write the summary " + path.string());
    }
    file.commit();
  } catch (const CommandFailure&) {
    // Already names the path; the handler below would prefix it again.
    throw;
  } catch (const std::exception& e) {
    throw CommandFailure("cannot write the summary " + path.string() + ": " + e.what());
  }
}

}  // namespace lumeris::cli

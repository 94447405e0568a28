#pragma once
// The machine-readable account of `lumeris export --summary FILE.json`: per input what was read,
// written and left out (the engine's own counts, by the names of its automation interface), the
// outcome and its message, the time taken; for the whole command its time and peak memory.
//
//   {"exports": [{"file": "/data/run1.mzML", "query": "/out/run1.qgf", "outcome": "written",
//                 "exitStatus": 0, "message": "", "seconds": 1.25,
//                 "counts": {"MSMSScansRead": 180, "GroupsWritten": 12, ...},
//                 "advice": "..."}],   (only when distantPrecursorAdvice has one)
//    "seconds": 1.3, "peakMemoryKiB": 48212}
//
// "outcome" is "written", "nothing written" (exit status 3) or "failed" (the message says why;
// counts are then absent). The file is replaced only once complete.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumeris::cli {

struct ExportRecord {
  std::string file;   // the input, absolute
  std::string query;  // the query file, absolute, or "-" for standard output
  int exitStatus = 0;
  std::string message;                          // why it failed; "" otherwise
  std::map<std::string, std::int64_t> counts;   // empty when the export failed before the engine finished
  double seconds = 0;
};

// When groups summed scans of precursors far apart (the count GroupsDistantPrecursors), how many
// and the preset that keeps them apart; the account and the summary ("advice") both say it.
std::optional<std::string> distantPrecursorAdvice(const std::map<std::string, std::int64_t>& counts);

// Writes the summary of these exports, with the time since the command began and the process's
// peak resident memory so far. Throws CommandFailure naming the file when it cannot be written.
void writeExportSummary(const std::filesystem::path& path, const std::vector<ExportRecord>& records, double seconds);

}  // namespace lumeris::cli

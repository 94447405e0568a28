#pragma once
// The exports of `lumeris export`, each input into its query file: one at a time in this process,
// or several at once in processes of their own.
#include <chrono>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "lumeris/cli/ExportSummaryFile.h"
#include "lumeris/cli/MacroDriver.h"

namespace lumeris::cli {

double secondsSince(std::chrono::steady_clock::time_point began);

// One export with its outcome, time and counts; a failure is recorded, not thrown.
ExportRecord recordExport(const ExportRequest& request, const std::string& target, std::ostream& stdoutStream,
                          std::ostream& err);

// One input of --out-dir: its account to `account`, a failure recorded, not thrown.
ExportRecord runJob(const ExportRequest& request, const std::string& target, std::ostream& account);

// Runs the jobs in up to `parallel` processes of their own (the host and the macro serve one
// thread each), each writing its query file as a single export does. The next input starts as
// soon as any job ends, so one slow input holds up no others; the accounts are printed in the
// order of the inputs, each as soon as those before it are printed. Returns the records in the
// order of the inputs.
std::vector<ExportRecord> runJobsInProcesses(const std::vector<std::pair<ExportRequest, std::string>>& jobs,
                                             unsigned parallel, std::ostream& err);

}  // namespace lumeris::cli

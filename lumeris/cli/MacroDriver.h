#pragma once
// One export driven through the macro's own automation classes, as the search dialog's file-wide
// search drives them: the query text, the settings, the engine, its counts and the account of them.
#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "lumeris/host/Workstation.h"

namespace lumeris::cli {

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
ExportResult exportInto(const ExportRequest& request, const std::filesystem::path& queryPath, const std::string& shownAs,
                        std::ostream& err);

}  // namespace lumeris::cli

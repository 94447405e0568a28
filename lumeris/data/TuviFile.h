#pragma once
// The native data file (.tuvi): the data model as one JSON document.
//
//   {"samples": [{"name": "BSA digest", "periods": [{
//       "experiments": [{"scanType": 8, "fixedMass": 0}, {"scanType": 9, "fixedMass": 0}],
//       "cycles": [{"time": 12.5, "scans": [
//           {"experiment": 0, "centroided": false, "points": [[400.1, 10], [400.2, 30]]},
//           {"experiment": 1, "precursorMz": 445.23, "charge": 2, "points": [[120.1, 5]]}]}]}]}]}
//
// Keys (every other key is an error):
//   document:   samples (array, required)
//   sample:     name (string, default ""), periods (array, required)
//   period:     experiments (array, required), cycles (array, default [])
//   experiment: scanType (integer, required), fixedMass (number, default 0)
//   cycle:      time (number, seconds, required; never below the previous cycle's),
//               scans (array, default [])
//   scan:       experiment (integer, required, within the period's experiments, once per cycle),
//               points (array of [m/z, intensity] pairs with m/z never decreasing, default []),
//               centroided (boolean, default true), title (string, default: the workstation's
//               title), tic (number, default: sum of intensities), precursorMz (number, default 0:
//               none), charge (integer, default 0), polarity ("+" or "-", default "+"),
//               time (number, seconds, default: the cycle's time)
// Errors name the place: "run.tuvi: samples[0].periods[0].cycles[3].scans[1].experiment: 5 is
// beyond the 2 experiments of the period".

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "DataFile.h"
#include "MemoryDataFile.h"

namespace lumeris {

// Parses, screens (screenImplausibleValues) and validates (validateModel) a document; `origin`
// prefixes every error message (usually the file name). Arrays and objects nested more than 32
// deep are refused before the document is parsed (a .tuvi document nests 11 deep).
DataModel parseTuvi(std::string_view json, const std::string& origin);

// Reads and parses a .tuvi file. Throws DataFileError.
// The whole document is read into memory and parsed there, so its size is limited: a document
// larger than kMaxTuviBytes is refused (larger runs belong in mzML, which is read on demand).
// Names that are not regular files (FIFOs, devices, folders) are refused before they are opened.
inline constexpr std::uintmax_t kMaxTuviBytes = 256u << 20;  // 256 MiB
std::unique_ptr<MemoryDataFile> readTuviFile(const std::filesystem::path& path);

// The document of a model. Optional values are written only when set, so a model read back
// compares equal to the one written. Numbers keep every bit (shortest round-trip form).
std::string toTuviJson(const DataModel& model);

// The document of any data file (e.g. an mzML run), with every title, time, TIC and point written
// out. Decodes every scan.
std::string toTuviJson(const DataFile& file);

// Writes toTuviJson(model) to path, through a temporary file renamed into place so that a failed
// write leaves no partial file. Throws DataFileError.
void writeTuviFile(const DataModel& model, const std::filesystem::path& path);

}  // namespace lumeris

#pragma once
// XY data as a text file, the form in which autocall hands data objects to
// members and gets them back:
//
//   #title<TAB>Spectrum of sample 1      (optional, first line only)
//   400.25<TAB>1250<TAB>2                (x, y and optionally the user value)
//   401<TAB>17.5
//
// Lines end in LF or CR LF; blank lines are skipped. Points keep their file
// order (not sorted). Written back, every point carries its user value
// (0 when none was given), numbers are in their shortest round-trip form and
// lines end in LF.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "lumeris/host/XYDataImpl.h"

namespace quorvex::autocall {

struct XYFile {
  bool hasTitleLine = false;  // the file had a title line (written back even when empty)
  std::string title;
  std::vector<host::XYEntry> points;
};

class XYFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `origin` names the text in messages ("data.xy line 3: ...").
XYFile parseXYText(std::string_view text, const std::string& origin);
// Throws XYFileError for a title holding a line break, which the form
// cannot carry.
std::string formatXYText(const XYFile& file);

XYFile readXYFile(const std::filesystem::path& path);
// Replaces the file as a whole (a new file renamed over it, keeping its
// permissions), so a failed write leaves the old contents in place.
void writeXYFile(const std::filesystem::path& path, const XYFile& file);

}  // namespace quorvex::autocall

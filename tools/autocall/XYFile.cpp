/*
 * Turns XY text into points and back, and moves that text to and from disk. Reading runs from
 * readXYFile through parseXYText, which splits off lines, takes the title from the first and cuts
 * the others into trimmed TAB fields; the first bad line ends the parse with an XYFileError naming
 * its origin and number. Writing goes the other way: writeXYFile formats everything in memory
 * first, fills a temporary file beside the target and renames it into place.
 */
#include "tools/autocall/XYFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/system/RegularFile.h"
#include "platform/system/System.h"
#include "tools/autocall/Text.h"

namespace quorvex::autocall {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTitleTag = "#title";

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Adjacent TABs give an empty field and a trailing TAB a final one, so 1, TAB, 2, TAB yields "1",
// "2" and "". An empty line yields one empty field. The views point into line, so they live no
// longer than its text.
std::vector<std::string_view> splitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(trimmed(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start)));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  return fields;
}

}  // namespace

XYFile parseXYText(std::string_view text, const std::string& origin) {
  XYFile file;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte-order mark from an editor
  std::size_t lineNumber = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    if (line.ends_with('\r')) line.remove_suffix(1);
    auto fail = [&](const std::string& why) -> XYFileError {
      return XYFileError(origin + " line " + std::to_string(lineNumber) + ": " + why);
    };
    if (lineNumber == 1 && line.starts_with(kTitleTag)) {
      const std::string_view rest = line.substr(kTitleTag.size());
      if (!rest.empty() && rest.front() != '\t') throw fail("a title line is #title, a TAB and the title");
      file.hasTitleLine = true;
      file.title = std::string(rest.empty() ? rest : rest.substr(1));
      continue;
    }
    // Blank lines were counted above, so the numbers in messages match what an editor shows; a
    // #title after a blank first line is still refused.
    if (trimmed(line).empty()) continue;
    if (line.starts_with(kTitleTag)) throw fail("only the first line may be the #title line");
    const std::vector<std::string_view> fields = splitTabs(line);
    if (fields.size() < 2 || fields.size() > 3)
      throw fail("expected x, a TAB and y (and optionally a TAB and the user value), got \"" + std::string(line) + "\"");
    const auto x = parseNumber(fields[0]);
    if (!x) throw fail("x \"" + std::string(fields[0]) + "\" is not a number");
    const auto y = parseNumber(fields[1]);
    if (!y) throw fail("y \"" + std::string(fields[1]) + "\" is not a number");
    std::int32_t user = 0;
    if (fields.size() == 3) {
      const auto value = parseInteger32(fields[2]);
      if (!value) throw fail("the user value \"" + std::string(fields[2]) + "\" is not a 32-bit whole number");
      user = *value;
    }
    file.points.push_back({*x, *y, user});
  }
  return file;
}

std::string formatXYText(const XYFile& file) {
  std::string text;
  // A title without the flag, as in an XYFile built in code, still gets its line; the flag alone
  // keeps an empty one.
  if (file.hasTitleLine || !file.title.empty()) {
    if (file.title.find_first_of("\r\n") != std::string::npos)
      throw XYFileError("the title \"" + file.title + "\" holds a line break, which an XY file cannot carry");
    text += kTitleTag;
    text += '\t';
    text += file.title;
    text += '\n';
  }
  for (const host::XYEntry& p : file.points) {
    text += formatNumber(p.x);
    text += '\t';
    text += formatNumber(p.y);
    text += '\t';
    text += std::to_string(p.user);
    text += '\n';
  }
  return text;
}

XYFile readXYFile(const fs::path& path) {
  // A FIFO or a device would block or never end: only regular files are opened.
  if (const std::string why = quorvex::system::whyNotARegularFile(path); !why.empty())
    throw XYFileError("cannot read the XY file " + path.string() + ": " + why);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw XYFileError("cannot read the XY file " + path.string() + ": " + std::strerror(errno));
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw XYFileError("cannot read the XY file " + path.string());
  return parseXYText(text, path.string());
}

void writeXYFile(const fs::path& given, const XYFile& file) {
  // Formatted before anything on disk is touched, so a title that cannot be written fails without
  // leaving a temporary file.
  const std::string text = formatXYText(file);
  // A link stays a link: the file it points at is the one replaced.
  std::error_code ec;
  fs::path path = fs::weakly_canonical(given, ec);
  if (ec) path = given;
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  fs::path temporary;
  try {
    // Created in the target's own folder because rename cannot move a file across file systems.
    temporary = quorvex::system::createTempFileIn(folder, "autocall-xy");
  } catch (const std::exception& e) {
    throw XYFileError("cannot write the XY file " + given.string() + ": " + e.what());
  }
  // Removes the temporary file and builds the error for the caller to throw; a failed removal is
  // ignored so that the first cause is what gets reported.
  auto discard = [&](const std::string& why) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return XYFileError("cannot write the XY file " + given.string() + ": " + why);
  };
  {
    // The stream lives in its own block so that the file is closed before it is renamed.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) throw discard(std::strerror(errno));
  }
  // The new file is created private; the replaced one's permissions win.
  const auto status = fs::status(path, ec);
  // A target that does not exist yet is no error here: the block is skipped and the new file keeps
  // the permissions it was created with.
  if (fs::exists(status)) {
    if (fs::is_directory(status)) throw discard("it is a folder");
    fs::permissions(temporary, status.permissions(), ec);
    if (ec) throw discard(ec.message());
  }
  fs::rename(temporary, path, ec);
  if (ec) throw discard(ec.message());
}

}  // namespace quorvex::autocall

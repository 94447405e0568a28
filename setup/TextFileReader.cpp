#include "setup/TextFileReader.h"

#include <cerrno>
#include <fstream>
#include <iterator>

#include "macro/settings/MacroError.h"

namespace setup {

void TextFileReader::SetFile(const std::string& path) {
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw macro::fileError(errno ? errno : ENOENT, path);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw macro::fileError(EIO, path);
  // A UTF-8 signature written by an editor is not part of the first file name.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  m_text = std::move(text);
  m_position = 0;
}

bool TextFileReader::MoreLines() const { return m_position < m_text.size(); }

std::vector<std::string> TextFileReader::ReadNextLine() {
  if (!MoreLines()) throw macro::MacroError(macro::kErrorMacro, "There are no more lines in the text file.");
  std::size_t end = m_text.find('\n', m_position);
  const std::size_t next = end == std::string::npos ? m_text.size() : end + 1;
  if (end == std::string::npos) end = m_text.size();
  if (end > m_position && end < m_text.size() && m_text[end - 1] == '\r') --end;
  std::vector<std::string> columns;
  std::size_t start = m_position;
  while (true) {
    const std::size_t tab = m_text.find('\t', start);
    if (tab == std::string::npos || tab >= end) {
      columns.push_back(m_text.substr(start, end - start));
      break;
    }
    columns.push_back(m_text.substr(start, tab - start));
    start = tab + 1;
  }
  m_position = next;
  return columns;
}

}  // namespace setup

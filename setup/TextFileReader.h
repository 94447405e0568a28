#pragma once
// Reads a text file line by line, each line split into TAB-separated columns. Lines end with
// CR LF or with a lone LF (how an editor on this platform saves the file); a lone CR stays inside
// the line. The file is read as UTF-8 (this platform's 8-bit character set), bytes unchanged.
#include <cstddef>
#include <string>
#include <vector>

namespace setup {

class TextFileReader {
 public:
  // Reads the whole file into memory and puts the read position on its first character. Fails
  // with MacroError (the file error of the system code) when the file cannot be read.
  void SetFile(const std::string& path);

  // True while the read position is not past the end of the text (an empty file has no line; a
  // final line end starts no further line).
  bool MoreLines() const;

  // The next line's columns, numbered from 1 in the text (index 0 here): the pieces between TAB
  // characters; an empty line gives one empty column. Fails with MacroError number 1 "There are
  // no more lines in the text file." after the end.
  std::vector<std::string> ReadNextLine();

 private:
  std::string m_text;
  std::size_t m_position = 0;
};

}  // namespace setup

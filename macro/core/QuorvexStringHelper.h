#pragma once
// A file-backed accumulator of query text: the text goes straight into a file and is never held
// in memory. The file is written as 8-bit text (UTF-8, the default code page here); the caller
// gives the line ends (AppendLine adds CR LF).
//
// States: no file (initial), named (SetFilename, or a generated name), open (after the first
// Append or AppendLine), closed (CloseFile, GetFilename, GetString). Opening always creates or
// truncates the file, so text appended after the file was closed replaces what was written
// before: writers finish all writing before they read the file back or hand its name on.
//
// File failures throw MacroError (a file error naming the path).
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace macro {

class QuorvexStringHelper {
 public:
  // Prefix of the generated temporary file names.
  static constexpr const char* kTempPrefix = "qvx";

  QuorvexStringHelper() = default;
  QuorvexStringHelper(const QuorvexStringHelper&) = delete;
  QuorvexStringHelper& operator=(const QuorvexStringHelper&) = delete;
  // Closes the file; a failure to close is lost here (call CloseFile to see it).
  ~QuorvexStringHelper();

  // Closes any open file, then records the name; the file itself is not touched yet.
  void SetFilename(const std::string& filename);
  // Closes any open file; generates a name when none was set; returns the name.
  std::string GetFilename();
  // Open the file when needed (creating or truncating it), then write the text (AppendLine adds
  // CR LF).
  void Append(std::string_view s);
  void AppendLine(std::string_view s);
  void CloseFile();
  // Closes any open file; the whole file content, or "" when no name was set or the file does
  // not exist.
  std::string GetString();

  bool haveFilename() const { return m_haveFilename; }
  bool isOpen() const { return m_fileOpen; }

 private:
  // A new empty file in the user's temporary folder, named "qvx" + unique part + ".tmp".
  void generateName();
  void openFile();
  void write(std::string_view bytes);

  bool m_haveFilename = false;
  std::string m_filename;
  bool m_fileOpen = false;
  std::FILE* m_file = nullptr;
  std::unique_ptr<char[]> m_buffer;  // the open file's buffer; every file is closed before it goes
};

}  // namespace macro

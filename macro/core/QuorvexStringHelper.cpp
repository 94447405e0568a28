/*
 * Sends appended text through one buffered stream that is opened on first use. Calls that set,
 * return or read the file by name close the stream first, and m_file is non-null exactly while
 * m_fileOpen is true.
 */
#include "macro/core/QuorvexStringHelper.h"

#include <cerrno>

#include "macro/settings/CommonWin32API.h"
#include "macro/settings/MacroError.h"

namespace macro {

QuorvexStringHelper::~QuorvexStringHelper() {
  if (m_file) std::fclose(m_file);
}

void QuorvexStringHelper::SetFilename(const std::string& filename) {
  // Closing comes before the new name is stored, so a failed close reports the old file and leaves
  // the old name in place.
  CloseFile();
  m_filename = filename;
  m_haveFilename = true;
}

std::string QuorvexStringHelper::GetFilename() {
  CloseFile();
  if (!m_haveFilename) generateName();
  return m_filename;
}

void QuorvexStringHelper::Append(std::string_view s) {
  if (!m_fileOpen) openFile();
  write(s);
}

void QuorvexStringHelper::AppendLine(std::string_view s) {
  if (!m_fileOpen) openFile();
  write(s);
  write("\r\n");
}

void QuorvexStringHelper::CloseFile() {
  if (!m_fileOpen) return;
  // The state is reset before fclose, which ends the stream even when it fails; the destructor
  // then cannot close it a second time.
  std::FILE* file = m_file;
  m_file = nullptr;
  m_fileOpen = false;
  // Buffered text reaches the disk only here, so a full disk shows up now.
  if (std::fclose(file) != 0) throw fileError(errno, m_filename);
}

std::string QuorvexStringHelper::GetString() {
  CloseFile();
  if (!m_haveFilename) return "";
  std::FILE* file = std::fopen(m_filename.c_str(), "rb");
  if (!file) {
    if (errno == ENOENT) return "";
    throw fileError(errno, m_filename);
  }
  std::string text;
  char buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  const bool failed = std::ferror(file) != 0;
  // errno is saved because fclose may change it.
  const int error = errno;
  std::fclose(file);
  if (failed) throw fileError(error, m_filename);
  return text;
}

void QuorvexStringHelper::generateName() {
  CloseFile();
  m_filename = CommonWin32API::CreateTempFile(kTempPrefix);
  m_haveFilename = true;
}

void QuorvexStringHelper::openFile() {
  if (!m_haveFilename) generateName();
  std::FILE* file = std::fopen(m_filename.c_str(), "wb");
  if (!file) throw fileError(errno, m_filename);
  // Queries run to megabytes, written a block at a time: a large buffer saves most of the
  // system calls of the stream's own (a page or so).
  constexpr std::size_t kBufferSize = std::size_t{256} * 1024;
  if (!m_buffer) m_buffer = std::make_unique<char[]>(kBufferSize);
  // setvbuf has to come before any other operation on the stream. The buffer is kept for later
  // opens.
  std::setvbuf(file, m_buffer.get(), _IOFBF, kBufferSize);
  m_file = file;
  m_fileOpen = true;
}

void QuorvexStringHelper::write(std::string_view bytes) {
  // The file is already open here, so appending empty text still creates or truncates it.
  if (bytes.empty()) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size()) throw fileError(errno, m_filename);
}

}  // namespace macro

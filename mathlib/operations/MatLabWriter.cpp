#include "mathlib/operations/MatLabWriter.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "mathlib/operations/GeneralOperations.h"
#include "mathlib/processing/CurvixError.h"

namespace curvix {
namespace {

constexpr std::int32_t kTypeSingle = 10;
constexpr std::int32_t kTypeText = 51;

// The fixed text, then the C library's text for errno in parentheses with a
// full stop; errno is cleared so a later report does not repeat it.
[[noreturn]] void throwFileError(const char* text) {
  std::string message = text;
  message += " (";
  message += std::strerror(errno);
  message += ".)";
  errno = 0;
  throw MessageError(message);
}

std::int32_t checkedDimension(std::size_t value) {
  if (value > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() - 1)) {
    throw MessageError("The number of grid points is out of range.");
  }
  return static_cast<std::int32_t>(value);
}

// Owns the open stream: writes through a large buffer and, unless the export
// finished, closes the stream and removes the file in its destructor.
class MatFile {
 public:
  explicit MatFile(const std::string& path) : m_path(path) {
    errno = 0;
    // Binary mode: no newline translation (POSIX streams never translate).
    m_file = std::fopen(path.c_str(), "wb");
    if (m_file == nullptr) throwFileError("The MatLab file cannot be opened.");
    struct stat info {};
    m_regular = ::fstat(::fileno(m_file), &info) == 0 && S_ISREG(info.st_mode);
    if (std::setvbuf(m_file, nullptr, _IOFBF, 1 << 20) != 0) {
      // The destructor does not run for a constructor that throws.
      abandon();
      throwFileError("Can't set the mode of the MatLab file.");
    }
  }

  MatFile(const MatFile&) = delete;
  MatFile& operator=(const MatFile&) = delete;

  ~MatFile() { abandon(); }

  // Failure path: close and remove what was written, keeping errno of the
  // original error. Only a regular file is removed: a device or pipe named
  // as the target is left alone.
  void abandon() {
    if (m_file == nullptr) return;
    const int saved = errno;
    std::fclose(m_file);
    m_file = nullptr;
    if (m_regular) std::remove(m_path.c_str());
    errno = saved;
  }

  void write(const void* data, std::size_t bytes) {
    if (bytes == 0) return;
    if (std::fwrite(data, 1, bytes, m_file) != bytes) throwFileError("Cannot write to MatLab file.");
  }

  void writeInt(std::int32_t v) {
    unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                          static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    write(b, 4);
  }

  void writeHeader(std::int32_t type, std::int32_t rows, std::int32_t cols, const std::string& name) {
    writeInt(type);
    writeInt(rows);
    writeInt(cols);
    writeInt(0);
    writeInt(checkedDimension(name.size() + 1));
    write(name.c_str(), name.size() + 1);  // the name and its zero byte
  }

  // Singles as little-endian IEEE bytes, in one write per block.
  void writeSingles(const std::vector<float>& values) {
    m_bytes.resize(values.size() * 4);
    for (std::size_t i = 0; i < values.size(); ++i) {
      std::uint32_t bits;
      std::memcpy(&bits, &values[i], 4);
      m_bytes[4 * i] = static_cast<unsigned char>(bits);
      m_bytes[4 * i + 1] = static_cast<unsigned char>(bits >> 8);
      m_bytes[4 * i + 2] = static_cast<unsigned char>(bits >> 16);
      m_bytes[4 * i + 3] = static_cast<unsigned char>(bits >> 24);
    }
    write(m_bytes.data(), m_bytes.size());
  }

  void close() {
    std::FILE* f = m_file;
    m_file = nullptr;
    if (std::fclose(f) != 0) {
      const int saved = errno;
      if (m_regular) std::remove(m_path.c_str());
      errno = saved;
      throwFileError("The MatLab file cannot be closed.");
    }
  }

 private:
  std::string m_path;
  std::FILE* m_file = nullptr;
  bool m_regular = false;
  std::vector<unsigned char> m_bytes;
};

}  // namespace

void convertToMatLab(ScanSource& source, double startMass, double endMass, double stepMass,
                     const std::string& path, const MatLabOptions& options) {
  if (!(startMass < endMass)) throw MessageError("The start mass must be less than the end mass.");
  if (!(stepMass > 0.0)) throw MessageError("The step size must be positive.");
  const double binsValue = (endMass - startMass) / stepMass + 1.0 + 0.5;
  if (!(binsValue >= 1.0 && binsValue < static_cast<double>(std::numeric_limits<std::int32_t>::max()))) {
    throw MessageError("The number of grid points is out of range.");
  }
  const std::size_t bins = static_cast<std::size_t>(binsValue);
  const auto rows = static_cast<std::int32_t>(bins);

  MatFile file(path);

  std::vector<float> column(bins);
  for (std::size_t k = 0; k < bins; ++k) {
    column[k] = static_cast<float>(startMass + stepMass * static_cast<double>(k));
  }
  file.writeHeader(kTypeSingle, rows, 1, options.massListMatrixName);
  file.writeSingles(column);

  const std::int32_t scans = source.scanCount();
  const std::int32_t scanColumns = scans > 0 ? scans : 0;
  std::vector<float> axis(static_cast<std::size_t>(scanColumns));
  for (std::int32_t i = 1; i <= scanColumns; ++i) {
    axis[static_cast<std::size_t>(i - 1)] = options.useScanTimeNotScanNumber
                                                ? static_cast<float>(source.scanTimeMinutes(i) * 60.0)
                                                : static_cast<float>(i);
  }
  file.writeHeader(kTypeSingle, 1, scanColumns, options.scanTimeMatrixName);
  file.writeSingles(axis);

  if (options.saveFileNameMatrix) {
    const std::string name = source.dataFileName();
    file.writeHeader(kTypeText, 1, checkedDimension(name.size()), options.fileNameMatrixName);
    file.write(name.data(), name.size());
  }

  file.writeHeader(kTypeSingle, rows, scanColumns, options.intensityMatrixName);
  source.openSpectra();
  std::vector<double> grid(bins);
  for (std::int32_t i = 1; i <= scanColumns; ++i) {
    const float t = static_cast<float>(source.scanTimeMinutes(i) * 60.0);
    const XYPointList spectrum = source.loadScan(i, t);
    std::fill(grid.begin(), grid.end(), 0.0);
    resampleOntoGrid(spectrum, startMass, stepMass, bins, grid.data());
    if (grid.size() != bins) throw MessageError("Fatal error: vector size mismatch.");
    for (std::size_t k = 0; k < bins; ++k) column[k] = static_cast<float>(grid[k]);
    file.writeSingles(column);
  }

  file.close();
}

}  // namespace curvix

// libFuzzer target: the mzML reader on arbitrary bytes, through a memory file (the reader works on
// paths and reads byte ranges on demand).
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzWalk.h"
#include "MzmlFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = memfd_create("lumeris-mzml-fuzz", MFD_CLOEXEC);
  if (fd < 0) return 0;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  try {
    auto file = lumeris::MzmlFile::open(path);
    lumeris::fuzz::walk(*file);
    for (std::size_t i = 0; i < file->spectrumCount() && i < 200; ++i) {
      try {
        (void)file->spectrumPoints(i);
      } catch (const lumeris::DataFileError&) {
      }
    }
  } catch (const lumeris::DataFileError&) {
  }
  close(fd);
  return 0;
}

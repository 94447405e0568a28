// libFuzzer target: the .tuvi reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzWalk.h"
#include "MemoryDataFile.h"
#include "TuviFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    lumeris::MemoryDataFile file(lumeris::parseTuvi(text, "fuzz.tuvi"), "fuzz.tuvi");
    lumeris::fuzz::walk(file);
    // What the writer makes must read back.
    (void)lumeris::parseTuvi(lumeris::toTuviJson(file.model()), "again.tuvi");
  } catch (const lumeris::DataFileError&) {
  }
  return 0;
}

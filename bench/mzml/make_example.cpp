// Writes the generated example run (lumeris::makeExample) for benchmarks.
//   lumeris_make_example OUT.mzML [CYCLES [SEED]]
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "ExampleGenerator.h"

// Arguments are positional, so a seed can be given only after a cycle count. The exit status is 2
// for a wrong argument count and 1 when an exception escapes generation.
int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: lumeris_make_example OUT.mzML [CYCLES [SEED]]\n");
    return 2;
  }
  try {
    // With only the output path given, the run has 200 cycles and seed 1.
    const int cycles = argc > 2 ? std::atoi(argv[2]) : 200;
    const auto seed = static_cast<std::uint32_t>(argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 1);
    const auto s = lumeris::makeExample(argv[1], cycles, seed);
    std::printf("%s: %d cycles, %d survey and %d product scans, %ju bytes\n", argv[1], s.cycles, s.surveyScans,
                s.productScans, s.bytes);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lumeris_make_example: %s\n", e.what());
    return 1;
  }
}

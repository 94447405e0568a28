#pragma once
// Tests only: where the real mzML files of public projects are found. The project never carries
// them; they sit in a folder of their own, found when the tests run:
//   $QUORVEX_DATA_DIR when set and not empty, else the folder compiled in (the QUORVEX_DATA_DIR
//   cache entry, by default ../shared/data beside the source tree).
// A test that needs one of them starts with QUORVEX_NEED_DATA_FILE(name), which skips the test
// (GTEST_SKIP) with a message naming the folder and how to point the tests at it. Every reader
// behaviour these tests check is also covered by small files the tests write themselves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace quorvex::testdata {

inline std::filesystem::path dataDir() {
  if (const char* dir = std::getenv("QUORVEX_DATA_DIR"); dir && *dir) return dir;
  return QUORVEX_DATA_DIR;
}

inline std::filesystem::path dataFile(std::string_view name) { return dataDir() / name; }

inline bool haveDataFile(std::string_view name) {
  std::error_code ec;
  return std::filesystem::is_regular_file(dataFile(name), ec);
}

inline std::string missingDataMessage(std::string_view name) {
  return std::string(name) + " is not in " + dataDir().string() +
         ": this test reads the real mzML files of public projects from that folder; set QUORVEX_DATA_DIR "
         "to the folder that holds them (in a checkout with ../shared beside it: ../shared/data)";
}

}  // namespace quorvex::testdata

// Skips the calling test when the named file of the data folder is missing.
#define QUORVEX_NEED_DATA_FILE(name)                                                       \
  do {                                                                                     \
    if (!::quorvex::testdata::haveDataFile(name))                                          \
      GTEST_SKIP() << ::quorvex::testdata::missingDataMessage(name);                       \
  } while (false)

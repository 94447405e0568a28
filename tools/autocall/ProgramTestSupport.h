#pragma once
// For tests that run the built tools as separate processes: each test gets
// fresh registry stores (LUMERIS_REGISTRY_DIR, inherited by the children)
// and a folder for its files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/System.h"

namespace quorvex::autocall::testing {

namespace fs = std::filesystem;

inline std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

struct Outcome {
  int code;
  std::string out;
  std::string err;
};

inline const fs::path kAutocall = QUORVEX_BINARY_DIR "/tools/autocall/autocall";
inline const fs::path kRegsvr32 = QUORVEX_BINARY_DIR "/tools/regsvr32/regsvr32";

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "autocall_test_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_folder = pattern;
    if (const char* previous = std::getenv("LUMERIS_REGISTRY_DIR")) m_previous = previous;
    ::setenv("LUMERIS_REGISTRY_DIR", (m_folder / "stores").c_str(), 1);
  }
  void TearDown() override {
    if (m_previous)
      ::setenv("LUMERIS_REGISTRY_DIR", m_previous->c_str(), 1);
    else
      ::unsetenv("LUMERIS_REGISTRY_DIR");
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
  }

  // Runs the program with exactly these arguments (no shell parsing of
  // them), its output caught in files.
  Outcome run(const fs::path& program, const std::vector<std::string>& arguments) {
    const fs::path out = m_folder / "stdout.txt";
    const fs::path err = m_folder / "stderr.txt";
    std::vector<std::string> argv = {"/bin/sh", "-c", "o=$1; e=$2; shift 2; exec \"$0\" \"$@\" >\"$o\" 2>\"$e\"",
                                     program.string(), out.string(), err.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const int code = quorvex::system::runProgram(argv);
    return {code, readFile(out), readFile(err)};
  }
  Outcome autocall(const std::vector<std::string>& arguments) { return run(kAutocall, arguments); }

  void registerModule(const fs::path& module) {
    const Outcome result = run(kRegsvr32, {module.string()});
    ASSERT_EQ(result.code, 0) << result.err;
    ASSERT_EQ(result.out, "DllRegisterServer in " + module.string() + " succeeded.\n");
  }

  fs::path m_folder;
  std::optional<std::string> m_previous;
};

}  // namespace quorvex::autocall::testing

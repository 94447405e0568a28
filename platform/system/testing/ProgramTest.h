#pragma once
// Test support shared by the tests of the command-line tools: a private
// registry folder per test and a way to run a built program as its own
// process with its output caught.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/System.h"
#include "platform/system/testing/PrivateFolder.h"

namespace quorvex::testing {

namespace fs = std::filesystem;

struct ProgramOutcome {
  int code;
  std::string out;
  std::string err;
};

// Each test gets a fresh temporary folder and fresh registry stores in it
// (LUMERIS_REGISTRY_DIR), restored and removed afterwards.
class PrivateStoresTest : public PrivateFolderTest {
 protected:
  void SetUp() override {
    PrivateFolderTest::SetUp();
    if (const char* previous = std::getenv("LUMERIS_REGISTRY_DIR")) m_previous = previous;
    ::setenv("LUMERIS_REGISTRY_DIR", (m_folder / "stores").c_str(), 1);
  }
  void TearDown() override {
    if (m_previous)
      ::setenv("LUMERIS_REGISTRY_DIR", m_previous->c_str(), 1);
    else
      ::unsetenv("LUMERIS_REGISTRY_DIR");
    PrivateFolderTest::TearDown();
  }

  // Runs the program with exactly these arguments in that folder; the shell
  // only redirects, it never parses the arguments ("$@").
  ProgramOutcome runProgram(const fs::path& program, const std::vector<std::string>& arguments,
                            const fs::path& workingFolder = fs::current_path()) {
    const fs::path out = m_folder / "stdout.txt";
    const fs::path err = m_folder / "stderr.txt";
    std::vector<std::string> argv = {"/bin/sh", "-c", "w=$1; o=$2; e=$3; shift 3; cd \"$w\" && exec \"$0\" \"$@\" >\"$o\" 2>\"$e\"",
                                     program.string(), workingFolder.string(), out.string(), err.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const int code = quorvex::system::runProgram(argv);
    return {code, readFile(out), readFile(err)};
  }

  std::optional<std::string> m_previous;
};

}  // namespace quorvex::testing

#pragma once
// Tests only: the folder the lumeris/data tests write their files into. It is made fresh under
// the system's temporary folder the first time it is asked for and removed, with all it holds,
// when the test program ends; `name` gives each test its own subfolder.
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace lumeris::testing {

class TestFolder {
 public:
  TestFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumeris-data-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    m_path = pattern;
  }
  ~TestFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

inline std::filesystem::path testFolder(std::string_view name) {
  static const TestFolder root;
  const auto dir = root.path() / name;
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace lumeris::testing

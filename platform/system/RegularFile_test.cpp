#include "RegularFile.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace quorvex::system {
namespace {

using ::testing::HasSubstr;

class RegularFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvex-regular-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
  }
  std::filesystem::path m_dir;
};

TEST_F(RegularFileTest, OpensRegularFilesAndRefusesEverythingElseWithoutBlocking) {
  const auto file = m_dir / "data.txt";
  std::ofstream(file) << "abc";
  const auto link = m_dir / "link.txt";
  std::filesystem::create_symlink(file, link);
  const auto fifo = m_dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto fifoLink = m_dir / "pipe.tuvi";
  std::filesystem::create_symlink(fifo, fifoLink);
  const auto zeroLink = m_dir / "zero.tuvi";
  std::filesystem::create_symlink("/dev/zero", zeroLink);

  struct Case {
    std::filesystem::path path;
    const char* why;  // "" when it opens
  };
  const Case cases[] = {
      {file, ""},
      {link, ""},
      {fifo, "it is a FIFO (named pipe), not a regular file"},
      {fifoLink, "it is a FIFO (named pipe), not a regular file"},
      {zeroLink, "it is a device, not a regular file"},
      {m_dir, "it is a folder"},
      {m_dir / "missing", "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    EXPECT_EQ(whyNotARegularFile(c.path), c.why);
    std::string why;
    const int fd = openRegularFileForReading(c.path, why);
    EXPECT_THAT(why, HasSubstr(c.why));
    if (*c.why == '\0') {
      ASSERT_GE(fd, 0);
      char text[4] = {};
      EXPECT_EQ(::read(fd, text, sizeof text), 3);
      EXPECT_STREQ(text, "abc");
      ::close(fd);
    } else {
      EXPECT_EQ(fd, -1);
    }
  }
}

}  // namespace
}  // namespace quorvex::system

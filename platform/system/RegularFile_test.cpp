#include "RegularFile.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/system/testing/PrivateFolder.h"

namespace quorvex::system {
namespace {

using ::testing::HasSubstr;

using RegularFileTest = quorvex::testing::PrivateFolderTest;

TEST_F(RegularFileTest, OpensRegularFilesAndRefusesEverythingElseWithoutBlocking) {
  const auto file = m_folder / "data.txt";
  std::ofstream(file) << "abc";
  const auto link = m_folder / "link.txt";
  std::filesystem::create_symlink(file, link);
  const auto fifo = m_folder / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto fifoLink = m_folder / "pipe.tuvi";
  std::filesystem::create_symlink(fifo, fifoLink);
  const auto zeroLink = m_folder / "zero.tuvi";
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
      {m_folder, "it is a folder"},
      {m_folder / "missing", "No such file or directory"},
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

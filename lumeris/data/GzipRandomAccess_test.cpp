#include "GzipRandomAccess.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "GzipTestSupport.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace lumeris {
namespace {

using ::testing::HasSubstr;

using testing::gzipped;

// Text that compresses like mzML does (markup plus random-looking base64), `size` bytes.
std::string sampleText(std::size_t size, std::uint32_t seed) {
  static const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::mt19937 rng(seed);
  std::string text;
  text.reserve(size);
  while (text.size() < size) {
    text += "<spectrum index=\"" + std::to_string(rng() % 100000) + "\"><binary>";
    for (int i = 0; i < 300; ++i) text += kBase64[rng() % 64];
    text += "</binary></spectrum>\n";
  }
  text.resize(size);
  return text;
}

class TempFile {
 public:
  explicit TempFile(const std::string& bytes) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvex-gzip-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) throw std::runtime_error("cannot make a temporary file");
    ::close(fd);
    m_path = pattern;
    std::ofstream(m_path, std::ios::binary | std::ios::trunc) << bytes;
    m_fd = ::open(m_path.c_str(), O_RDONLY);
  }
  ~TempFile() {
    if (m_fd >= 0) ::close(m_fd);
    std::error_code ignored;
    std::filesystem::remove(m_path, ignored);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  int fd() const { return m_fd; }

 private:
  std::filesystem::path m_path;
  int m_fd = -1;
};

std::string readAt(GzipRandomAccess& gz, std::uint64_t offset, std::size_t size) {
  std::string out(size, '\0');
  out.resize(gz.read(offset, out.data(), size));
  return out;
}

TEST(GzipRandomAccess, ReadsAnyRangeForwardBackwardAndAcrossMembers) {
  // Over 4 spans, in two members back to back, so reads restart from access points inside a
  // member, at a member start, and go on across the member boundary.
  const std::string first = sampleText(2 * GzipRandomAccess::kSpan + 12345, 1);
  const std::string second = sampleText(2 * GzipRandomAccess::kSpan + 777, 2);
  const std::string text = first + second;
  TempFile file(gzipped(first) + gzipped(second, 9));
  ASSERT_TRUE(GzipRandomAccess::isGzip(file.fd()));
  GzipRandomAccess gz(file.fd());
  EXPECT_FALSE(gz.size().has_value());
  EXPECT_EQ(readAt(gz, text.size() - 100, 1000), text.substr(text.size() - 100));  // to the end first
  ASSERT_TRUE(gz.size().has_value());
  EXPECT_EQ(*gz.size(), text.size());
  // One access point (32 KiB of window) per span of inflated text, not more.
  EXPECT_GE(gz.accessPoints(), 3u);
  EXPECT_LE(gz.accessPoints(), text.size() / GzipRandomAccess::kSpan + 2);

  // More than kHistory behind the end: restarts at the file's start and at the access point
  // after the first span (raw DEFLATE primed with its window).
  ASSERT_GT(text.size(), GzipRandomAccess::kHistory + GzipRandomAccess::kSpan + 400000);
  EXPECT_EQ(readAt(gz, 100, 5000), text.substr(100, 5000));
  EXPECT_EQ(readAt(gz, text.size() - 10, 10), text.substr(text.size() - 10));
  EXPECT_EQ(readAt(gz, GzipRandomAccess::kSpan + 300000, 90000), text.substr(GzipRandomAccess::kSpan + 300000, 90000));

  std::mt19937 rng(7);
  for (int i = 0; i < 40; ++i) {
    const std::uint64_t offset = rng() % text.size();
    const std::size_t size = 1 + rng() % 70000;
    SCOPED_TRACE("offset " + std::to_string(offset) + " size " + std::to_string(size));
    ASSERT_EQ(readAt(gz, offset, size), text.substr(offset, size));
  }
  // A peek, then a read from just behind where the peek stopped (how the mzML index is checked),
  // and one that begins in the bytes last inflated and goes on past them.
  for (const std::uint64_t at : {std::uint64_t{5000}, GzipRandomAccess::kSpan + 3, text.size() - 20000}) {
    ASSERT_EQ(readAt(gz, at, 64), text.substr(at, 64));
    ASSERT_EQ(readAt(gz, at + 3, 4096), text.substr(at + 3, 4096));
    ASSERT_EQ(readAt(gz, at + 1000, 40000), text.substr(at + 1000, 40000));
  }
  const std::uint64_t boundary = first.size();
  EXPECT_EQ(readAt(gz, boundary - 10, 20), text.substr(boundary - 10, 20));
  EXPECT_EQ(readAt(gz, text.size(), 10), "");
}

TEST(GzipRandomAccess, ThreadsReadingAtOnceEachGetTheirBytes) {
  const std::string text = sampleText(GzipRandomAccess::kSpan + 300000, 5);
  TempFile file(gzipped(text));
  GzipRandomAccess gz(file.fd());
  std::vector<int> wrong(4, 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < wrong.size(); ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 rng(static_cast<std::uint32_t>(t));
      for (int i = 0; i < 30; ++i) {
        const std::uint64_t offset = rng() % text.size();
        if (readAt(gz, offset, 20000) != text.substr(offset, 20000)) ++wrong[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST(GzipRandomAccess, DamagedOrTruncatedDataIsAnError) {
  const std::string text = sampleText(200000, 3);
  const std::string packed = gzipped(text);
  std::string damaged = packed;
  for (std::size_t i = 100; i < 140; ++i) damaged[i] = static_cast<char>(damaged[i] ^ 0x5a);
  std::string badCrc = packed;
  badCrc[badCrc.size() - 6] = static_cast<char>(badCrc[badCrc.size() - 6] ^ 1);
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"truncated", packed.substr(0, packed.size() / 2), "the gzip file ends early (truncated?)"},
      {"no trailer", packed.substr(0, packed.size() - 4), "the gzip file ends early (truncated?)"},
      {"damaged", damaged, "the gzip data is damaged near compressed byte"},
      {"wrong CRC", badCrc, "the gzip data is damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFile file(c.bytes);
    GzipRandomAccess gz(file.fd());
    std::string buffer(text.size() + 10, '\0');
    EXPECT_THAT([&] { gz.read(0, buffer.data(), buffer.size()); }, ::testing::ThrowsMessage<std::runtime_error>(HasSubstr(c.message)));
  }
}

TEST(GzipRandomAccess, BytesAfterTheLastMemberAreIgnored) {
  const std::string text = sampleText(5000, 4);
  TempFile file(gzipped(text) + std::string(16, '\0'));
  GzipRandomAccess gz(file.fd());
  EXPECT_EQ(readAt(gz, 0, 10000), text);
  EXPECT_EQ(gz.size().value_or(0), text.size());
}

}  // namespace
}  // namespace lumeris

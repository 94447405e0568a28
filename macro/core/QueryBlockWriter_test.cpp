#include "macro/core/QueryBlockWriter.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <optional>

#include "macro/core/QuorvexStringHelper.h"
#include "macro/settings/MacroError.h"
#include "macro/settings/TestSupport.h"

namespace macro {
namespace {

using Mode = QueryBlockWriter::Mode;

// Group k: a varying number of peaks (some at or below the intensity cut), of charges, and of
// raw ions, so that no two groups render alike.
query::GroupBlocks groupNumber(int k) {
  query::GroupBlocks g;
  g.pepMass = 400.0 + k * 0.37;
  g.title = "File: run.tuvi, group " + std::to_string(k);
  for (int c = 0; c <= k % 3; ++c) g.charges.push_back(c == 0 && k % 2 == 0 ? 0 : c + 1);
  if (k % 4 == 1) g.rawIons = std::vector<query::RawIonPoint>{{114.1 + k, 20, 19.5}, {120.25, 3, 2}};
  for (int i = 0; i < 5 + 40 * (k % 7); ++i)
    g.peaks.push_back({100.0 + i * 1.5 + k * 0.001, i % 9 == 0 ? 0.00009 : 10.0 + i});
  return g;
}

const char* modeName(Mode mode) { return mode == Mode::Inline ? "inline" : "threaded"; }

// A limit on the size of the files this process writes; a write past it fails with EFBIG.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &m_saved);
    m_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_saved;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~ScopedFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_saved);
    std::signal(SIGXFSZ, m_handler);
  }

 private:
  rlimit m_saved{};
  void (*m_handler)(int) = nullptr;
};

class QueryBlockWriterTest : public ::testing::Test {
 protected:
  std::string path(const char* name) const { return (m_dir.path() / name).string(); }

  testing::ScopedTempDir m_dir;
};

TEST_F(QueryBlockWriterTest, GroupsComeOutInOrderAsRenderingEachInTurnWritesThem) {
  struct Case {
    Mode mode;
    std::size_t capacity;  // 1: the caller waits for room at nearly every group
    bool finish;           // false: the writer is destroyed with groups pending
  };
  const Case cases[] = {
      {Mode::Inline, 32, true},   {Mode::Threaded, 32, true}, {Mode::Threaded, 1, true},
      {Mode::Threaded, 2, false}, {Mode::Threaded, 32, false},
  };
  constexpr int kGroups = 300;
  std::string expected = "SEARCH=MIS\r\n";
  for (int k = 0; k < kGroups; ++k) expected += groupNumber(k).text();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(modeName(c.mode)) + ", capacity " + std::to_string(c.capacity) +
                 (c.finish ? ", finished" : ", destroyed"));
    QuorvexStringHelper text;
    text.SetFilename(path("q.qgf"));
    text.AppendLine("SEARCH=MIS");
    {
      QueryBlockWriter writer(text, c.mode, c.capacity);
      EXPECT_EQ(writer.threaded(), c.mode == Mode::Threaded);
      for (int k = 0; k < kGroups; ++k) writer.write(groupNumber(k));
      if (c.finish) writer.finish();
    }
    EXPECT_EQ(text.GetString(), expected);
  }
}

TEST_F(QueryBlockWriterTest, AFailedWriteReachesFinishOnceAndLaterGroupsAreWrittenAgain) {
  QuorvexStringHelper text;
  const std::string target = path("missing-folder/q.qgf");
  text.SetFilename(target);
  QueryBlockWriter writer(text, Mode::Threaded);
  writer.write(groupNumber(1));
  try {
    writer.finish();
    FAIL() << "no error";
  } catch (const MacroError& e) {
    EXPECT_EQ(e.number(), kErrorPathNotFound);
    EXPECT_EQ(e.description(), "Path not found: " + target);
  }
  EXPECT_NO_THROW(writer.finish());  // reported once
  // The error was the file's; with a file that can be written the writer goes on.
  text.SetFilename(path("q.qgf"));
  writer.write(groupNumber(2));
  writer.finish();
  EXPECT_EQ(text.GetString(), groupNumber(2).text());
}

// A file that fills up part way: the text in it, and the error, are those of writing each group
// in turn on the caller and stopping at the first error.
TEST_F(QueryBlockWriterTest, AWriteFailingPartWayLeavesTheTextOfStoppingThere) {
  constexpr int kGroups = 400;  // far more text than the limit
  constexpr rlim_t kLimit = 300 * 1024;  // past the first flush of the file's buffer
  auto run = [&](Mode mode) {
    std::optional<int> failedAt;  // the group whose hand-over, or the finish (kGroups), threw
    std::string error;
    {
      QuorvexStringHelper text;
      text.SetFilename(path("q.qgf"));  // one name: the errors name it
      const ScopedFileSizeLimit limit(kLimit);
      QueryBlockWriter writer(text, mode, 4);
      try {
        for (int k = 0; k < kGroups; ++k) {
          failedAt = k;
          writer.write(groupNumber(k));
        }
        failedAt = kGroups;
        writer.finish();
        failedAt.reset();
      } catch (const MacroError& e) {
        error = e.description();
      }
      EXPECT_NO_THROW(writer.finish());
    }  // the helper's buffer, too, goes to the closed file, as far as it fits
    return std::make_tuple(failedAt.has_value(), error, testing::readFileBytes(m_dir.path() / "q.qgf"));
  };
  const auto [inlineFailed, inlineError, inlineText] = run(Mode::Inline);
  const auto [threadFailed, threadError, threadText] = run(Mode::Threaded);
  EXPECT_TRUE(inlineFailed);
  EXPECT_TRUE(threadFailed);
  EXPECT_NE(inlineError, "");
  EXPECT_EQ(threadError, inlineError);
  EXPECT_GT(inlineText.size(), std::size_t{256} * 1024);
  EXPECT_EQ(threadText, inlineText);
}

}  // namespace
}  // namespace macro

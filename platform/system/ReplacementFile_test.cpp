#include "platform/system/ReplacementFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>

namespace quorvex::system {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class ReplacementFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "replacement_test_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_folder = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(m_folder, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(m_folder, ignored);
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void write(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
  }
  // Names in the folder, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> result;
    for (const auto& entry : fs::directory_iterator(m_folder)) result.push_back(entry.path().filename().string());
    std::sort(result.begin(), result.end());
    return result;
  }
  fs::path m_folder;
};

TEST_F(ReplacementFileTest, TargetChangesOnlyAtCommitAndKeepsItsPermissions) {
  const fs::path target = m_folder / "q.qgf";
  write(target, "earlier");
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ReplacementFile file(target);
  EXPECT_EQ(fs::status(file.path()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  write(file.path(), "new text");
  EXPECT_EQ(read(target), "earlier");
  EXPECT_EQ(read(file.path()), "new text");
  // Until the commit the new content has no name in the folder.
  EXPECT_EQ(names(), std::vector<std::string>{"q.qgf"});
  file.commit();
  EXPECT_EQ(read(target), "new text");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(names(), std::vector<std::string>{"q.qgf"});
}

TEST_F(ReplacementFileTest, NewTargetGetsTheUmaskPermissions) {
  const mode_t previous = ::umask(027);
  {
    ReplacementFile file(m_folder / "new.qgf");
    write(file.path(), "x");
    file.commit();
  }
  ::umask(previous);
  EXPECT_EQ(fs::status(m_folder / "new.qgf").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(ReplacementFileTest, WithoutCommitOnlyTheTemporaryFileGoes) {
  const fs::path target = m_folder / "q.qgf";
  write(target, "earlier");
  write(m_folder / ".q.qgf.other.tmp", "someone else's");
  {
    ReplacementFile dropped(target);
    write(dropped.path(), "partial");
  }
  {
    ReplacementFile discarded(target);
    write(discarded.path(), "partial");
    discarded.discard();
    EXPECT_FALSE(fs::exists(discarded.path()));
  }
  EXPECT_EQ(read(target), "earlier");
  EXPECT_EQ(names(), (std::vector<std::string>{".q.qgf.other.tmp", "q.qgf"}));
}

TEST_F(ReplacementFileTest, ALinkIsFollowedAndStays) {
  const fs::path real = m_folder / "real.qgf";
  const fs::path link = m_folder / "link.qgf";
  write(real, "earlier");
  fs::create_symlink(real, link);
  ReplacementFile file(link);
  EXPECT_EQ(file.target(), fs::canonical(real));
  write(file.path(), "new");
  file.commit();
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read(real), "new");
}

TEST_F(ReplacementFileTest, BadTargetsAreRefusedBeforeAnythingIsCreated) {
  fs::create_directory(m_folder / "folder");
  fs::create_symlink(m_folder / "nowhere", m_folder / "dangling");
  ASSERT_EQ(::mkfifo((m_folder / "pipe").c_str(), 0600), 0);
  struct Case {
    const char* name;
    fs::path target;
    std::string message;
  };
  const Case cases[] = {
      {"folder", m_folder / "folder", "is a folder, not a file"},
      {"pipe", m_folder / "pipe", "is not a regular file"},
      {"device", "/dev/null", "is not a regular file"},
      {"dangling link", m_folder / "dangling", "is a link to nothing"},
  };
  const auto before = names();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ReplacementFile file(c.target);
      ADD_FAILURE() << "accepted";
    } catch (const ReplacementFileError& e) {
      EXPECT_THAT(e.what(), HasSubstr("'" + c.target.string() + "' " + c.message));
    }
    EXPECT_EQ(names(), before);
  }
  EXPECT_TRUE(fs::is_directory(m_folder / "folder"));
}

TEST_F(ReplacementFileTest, ReadOnlyTargetIsRefused) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  const fs::path target = m_folder / "ro.qgf";
  write(target, "earlier");
  fs::permissions(target, fs::perms::owner_read);
  EXPECT_THROW(ReplacementFile::checkTarget(target), ReplacementFileError);
  EXPECT_EQ(read(target), "earlier");
}

TEST_F(ReplacementFileTest, MissingFolderFailsWithTheSystemsReason) {
  EXPECT_THROW(ReplacementFile(m_folder / "no" / "q.qgf"), std::system_error);
}

TEST_F(ReplacementFileTest, FailedRenameRemovesTheTemporaryFileAndKeepsTheTarget) {
  const fs::path target = m_folder / "q.qgf";
  write(target, "earlier");
  ReplacementFile file(target);
  write(file.path(), "new");
  // A folder put in the target's place after the checks: the rename must fail.
  fs::remove(target);
  fs::create_directory(target);
  fs::path temporary = file.path();
  EXPECT_THROW(file.commit(), ReplacementFileError);
  EXPECT_FALSE(fs::exists(temporary));
  EXPECT_TRUE(fs::is_directory(target));
}

// A child process that holds a replacement in progress, with the handlers installed, and then
// gets the signal: it must end by that signal, the temporary file gone, the target as it was.
TEST_F(ReplacementFileTest, CleanupSignalsRemoveTheTemporaryFileAndEndTheProcessByTheSignal) {
  const fs::path target = m_folder / "q.qgf";
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(sig);
    write(target, "earlier");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::signal(sig, SIG_DFL);
      removeTemporaryFilesOnSignals();
      ReplacementFile file(target);
      write(file.path(), "partial");
      ::raise(sig);
      ::_exit(0);  // not reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(read(target), "earlier");
    EXPECT_EQ(names(), std::vector<std::string>{"q.qgf"});
  }
}

// SIGKILL reaches no handler: what it leaves is the earlier target alone, whether the child is
// killed while writing or with the content complete but not committed.
TEST_F(ReplacementFileTest, AKilledReplacementLeavesTheTargetAndNothingElse) {
  const fs::path target = m_folder / "q.qgf";
  for (bool complete : {false, true}) {
    SCOPED_TRACE(complete ? "complete" : "writing");
    write(target, "earlier");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ReplacementFile file(target);
      std::ofstream out(file.path(), std::ios::binary);
      out << "BEGIN IONS\r\nPEPMASS=445.2\r\n150.";
      out.flush();
      if (complete) out.close();
      ::kill(::getpid(), SIGKILL);
      ::_exit(0);  // not reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_EQ(read(target), "earlier");
    EXPECT_EQ(names(), std::vector<std::string>{"q.qgf"});
  }
}

TEST_F(ReplacementFileTest, AnUnnamedFileIsNamedOnlyByItsRename) {
  const fs::path named = m_folder / "kept.txt";
  {
    UnnamedFile file(m_folder, ".kept.");
    write(file.path(), "text");
    EXPECT_EQ(names(), std::vector<std::string>{});
    file.renameTo(named);
  }
  EXPECT_EQ(read(named), "text");
  EXPECT_EQ(names(), std::vector<std::string>{"kept.txt"});
  {
    UnnamedFile dropped(m_folder, ".dropped.");
    write(dropped.path(), "partial");
  }
  EXPECT_EQ(names(), std::vector<std::string>{"kept.txt"});
}

TEST_F(ReplacementFileTest, IgnoredSignalsStayIgnored) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGINT, SIG_IGN);
    removeTemporaryFilesOnSignals();
    ::raise(SIGINT);
    struct sigaction now {};
    ::sigaction(SIGINT, nullptr, &now);
    ::_exit(now.sa_handler == SIG_IGN ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace quorvex::system

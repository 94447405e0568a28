/*
 * Runs replacements, unnamed files and copies against real files in the fixture's folder, then
 * checks contents, permission bits and the list of names left there. Where a signal is involved, a
 * forked child does the work and the parent collects its wait status before looking at the folder.
 * The name lists carry much of the proof: a temporary file left behind shows up as an extra entry.
 * Two helpers serve the copy tests, one giving a source a known time, the other telling when a
 * child has a file of a folder open, so that it can be killed in the middle of a copy.
 */
#include "platform/system/ReplacementFile.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>
#include <set>

#include "platform/system/System.h"
#include "platform/system/testing/PrivateFolder.h"
#include "platform/system/testing/ThrownMessage.h"

namespace quorvex::system {
namespace {

using quorvex::testing::thrownMessage;

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using quorvex::testing::readFile;
using quorvex::testing::writeFile;

class ReplacementFileTest : public quorvex::testing::PrivateFolderTest {
 protected:
  // Names in the folder, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> result;
    for (const auto& entry : fs::directory_iterator(m_folder)) result.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting lets the result be compared with a literal list.
    std::sort(result.begin(), result.end());
    return result;
  }
};

TEST_F(ReplacementFileTest, TargetChangesOnlyAtCommitAndKeepsItsPermissions) {
  const fs::path target = m_folder / "q.qgf";
  writeFile(target, "earlier");
  // Mode 0640 differs from the temporary file's 0600, so the last permission check can tell bits
  // taken over from the target from bits left as they were created.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ReplacementFile file(target);
  // fs::status follows links, so for a path under /proc/self/fd it reports the mode of the open
  // file itself.
  EXPECT_EQ(fs::status(file.path()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  writeFile(file.path(), "new text");
  EXPECT_EQ(readFile(target), "earlier");
  EXPECT_EQ(readFile(file.path()), "new text");
  // Until the commit the new content has no name in the folder.
  EXPECT_EQ(names(), std::vector<std::string>{"q.qgf"});
  file.commit();
  EXPECT_EQ(readFile(target), "new text");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(names(), std::vector<std::string>{"q.qgf"});
}

TEST_F(ReplacementFileTest, NewTargetGetsTheUmaskPermissions) {
  // A file created with 0666 under this umask ends up as 0666 & ~027 = 0640, which is neither the
  // 0600 of the temporary file nor the 0644 of the common umask 022. The umask belongs to the
  // whole process, so it is put back once the commit is done.
  const mode_t previous = ::umask(027);
  {
    ReplacementFile file(m_folder / "new.qgf");
    writeFile(file.path(), "x");
    file.commit();
  }
  ::umask(previous);
  EXPECT_EQ(fs::status(m_folder / "new.qgf").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(ReplacementFileTest, WithoutCommitOnlyTheTemporaryFileGoes) {
  const fs::path target = m_folder / "q.qgf";
  writeFile(target, "earlier");
  writeFile(m_folder / ".q.qgf.other.tmp", "someone else's");
  {
    // The first block gives up by destruction, the second by discard() followed by destruction, so
    // the second also shows that removing twice does no harm.
    ReplacementFile dropped(target);
    writeFile(dropped.path(), "partial");
  }
  {
    ReplacementFile discarded(target);
    writeFile(discarded.path(), "partial");
    discarded.discard();
    EXPECT_FALSE(fs::exists(discarded.path()));
  }
  EXPECT_EQ(readFile(target), "earlier");
  EXPECT_EQ(names(), (std::vector<std::string>{".q.qgf.other.tmp", "q.qgf"}));
}

TEST_F(ReplacementFileTest, ALinkIsFollowedAndStays) {
  const fs::path real = m_folder / "real.qgf";
  const fs::path link = m_folder / "link.qgf";
  writeFile(real, "earlier");
  fs::create_symlink(real, link);
  ReplacementFile file(link);
  // canonical() also resolves links in the path of the folder itself, which a plain comparison
  // with `real` would trip over.
  EXPECT_EQ(file.target(), fs::canonical(real));
  writeFile(file.path(), "new");
  file.commit();
  // is_symlink looks at the link without following it. Had the rename gone to the link's own name,
  // a regular file would stand here and real.qgf would still hold the earlier text.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(readFile(real), "new");
}

TEST_F(ReplacementFileTest, BadTargetsAreRefusedBeforeAnythingIsCreated) {
  fs::create_directory(m_folder / "folder");
  fs::create_symlink(m_folder / "nowhere", m_folder / "dangling");
  // Opening a FIFO for writing blocks until a reader comes, so a target check that opened the file
  // instead of asking for its type would hang here.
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
  // Taken after the three entries are set up, so a later difference can come only from a
  // constructor.
  const auto before = names();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The constructor is used instead of checkTarget() because it is the one that could create
    // something: a temporary file made ahead of the check would show in the names below.
    const std::string thrown = thrownMessage<ReplacementFileError>([&] { ReplacementFile file(c.target); });
    EXPECT_THAT(thrown, HasSubstr("'" + c.target.string() + "' " + c.message));
    EXPECT_EQ(names(), before);
  }
  EXPECT_TRUE(fs::is_directory(m_folder / "folder"));
}

TEST_F(ReplacementFileTest, ReadOnlyTargetIsRefused) {
  // Root passes write checks whatever the mode bits say, so the refusal cannot be provoked there.
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  const fs::path target = m_folder / "ro.qgf";
  writeFile(target, "earlier");
  fs::permissions(target, fs::perms::owner_read);
  EXPECT_THROW(ReplacementFile::checkTarget(target), ReplacementFileError);
  EXPECT_EQ(readFile(target), "earlier");
}

TEST_F(ReplacementFileTest, MissingFolderFailsWithTheSystemsReason) {
  // checkTarget() accepts a target that does not exist, so the failure comes from creating the
  // temporary file in the missing folder. The type tells the two apart: ReplacementFileError does
  // not derive from std::system_error.
  EXPECT_THROW(ReplacementFile(m_folder / "no" / "q.qgf"), std::system_error);
}

TEST_F(ReplacementFileTest, FailedRenameRemovesTheTemporaryFileAndKeepsTheTarget) {
  const fs::path target = m_folder / "q.qgf";
  writeFile(target, "earlier");
  ReplacementFile file(target);
  writeFile(file.path(), "new");
  // A folder put in the target's place after the checks: the rename must fail.
  fs::remove(target);
  // rename() cannot put a regular file over a directory, which makes commit() fail at its last
  // step, after the constructor's checks have passed.
  fs::create_directory(target);
  // A copy, because path() returns a reference into the object and commit() is about to give up
  // the file.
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
    // Written anew for each signal, so that every round starts from the same target.
    writeFile(target, "earlier");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::signal(sig, SIG_DFL);
      // The default action set just above is needed first: a signal inherited as ignored, as
      // SIGHUP is under nohup, would stay ignored and the child would reach _exit(0).
      removeTemporaryFilesOnSignals();
      ReplacementFile file(target);
      writeFile(file.path(), "partial");
      ::raise(sig);
      ::_exit(0);  // not reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A handler that cleaned up and then called exit would fail here, since the status would say
    // "exited" instead of "killed by a signal".
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(readFile(target), "earlier");
    EXPECT_EQ(names(), std::vector<std::string>{"q.qgf"});
  }
}

// SIGKILL reaches no handler: what it leaves is the earlier target alone, whether the child is
// killed while writing or with the content complete but not committed.
TEST_F(ReplacementFileTest, AKilledReplacementLeavesTheTargetAndNothingElse) {
  const fs::path target = m_folder / "q.qgf";
  // The first round dies with the stream still open, the second after it was closed; in neither
  // has commit() been called.
  for (bool complete : {false, true}) {
    SCOPED_TRACE(complete ? "complete" : "writing");
    writeFile(target, "earlier");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ReplacementFile file(target);
      std::ofstream out(file.path(), std::ios::binary);
      out << "BEGIN IONS\r\nPEPMASS=445.2\r\n150.";
      // Moves the text from the stream's buffer into the file. Without it the kill would drop the
      // buffered text and the first round would test an empty temporary file.
      out.flush();
      if (complete) out.close();
      ::kill(::getpid(), SIGKILL);
      ::_exit(0);  // not reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_EQ(readFile(target), "earlier");
    EXPECT_EQ(names(), std::vector<std::string>{"q.qgf"});
  }
}

TEST_F(ReplacementFileTest, AnUnnamedFileIsNamedOnlyByItsRename) {
  const fs::path named = m_folder / "kept.txt";
  {
    UnnamedFile file(m_folder, ".kept.");
    writeFile(file.path(), "text");
    EXPECT_EQ(names(), std::vector<std::string>{});
    // The object is destroyed right after this, so the checks below also show that a renamed file
    // is no longer removed by its destructor.
    file.renameTo(named);
  }
  EXPECT_EQ(readFile(named), "text");
  EXPECT_EQ(names(), std::vector<std::string>{"kept.txt"});
  {
    UnnamedFile dropped(m_folder, ".dropped.");
    writeFile(dropped.path(), "partial");
  }
  EXPECT_EQ(names(), std::vector<std::string>{"kept.txt"});
}

TEST_F(ReplacementFileTest, IgnoredSignalsStayIgnored) {
  // Signal dispositions belong to the process; changing them in a child leaves the test program's
  // own untouched.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGINT, SIG_IGN);
    removeTemporaryFilesOnSignals();
    ::raise(SIGINT);
    // With a null new action sigaction only reports the current one. An installed handler or the
    // default action would already have ended the child at raise(), which the parent sees as
    // WIFEXITED being false.
    struct sigaction now {};
    ::sigaction(SIGINT, nullptr, &now);
    ::_exit(now.sa_handler == SIG_IGN ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Sets the file's access and modification times to these seconds since the epoch.
void setModificationTime(const fs::path& path, std::int64_t seconds) {
  const struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  // A failing ASSERT returns from this helper alone; the calling test goes on.
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST_F(ReplacementFileTest, CopyOverwritesAndKeepsTimeAndMode) {
  const fs::path from = m_folder / "from.so";
  const fs::path to = m_folder / "to.so";
  std::string content(300000, '\0');
  // 31 is odd, so the pattern runs through all 256 byte values, zero included, before it repeats:
  // i = 9 gives 279, stored as 23. A copy that stops at a zero byte or alters line ends would be
  // caught.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 31);
  writeFile(from, content);
  fs::permissions(from, fs::perms(0755));
  // Set after the content is written, since writing moves the time to now.
  setModificationTime(from, 1600000000);
  writeFile(to, "old, longer content that must not survive at the end of the file........................");

  ASSERT_TRUE(copyFileOverwriting(from, to));
  EXPECT_EQ(readFile(to), content);
  EXPECT_EQ(modificationTimeSeconds(to), 1600000000);
  EXPECT_EQ(fs::status(to).permissions(), fs::perms(0755));
  EXPECT_EQ(readFile(from), content);

  ASSERT_TRUE(copyFileOverwriting(from, m_folder / "new.so"));
  EXPECT_EQ(readFile(m_folder / "new.so"), content);
  EXPECT_TRUE(copyFileOverwriting(from, from)) << "copying a file onto itself keeps it";
  EXPECT_EQ(readFile(from), content);

  // Copies are never writable by others, whatever the source allows; other bits are kept.
  for (const auto& [source, copied] : {std::pair{0777, 0755}, std::pair{0666, 0644}, std::pair{0444, 0444},
                                       std::pair{0700, 0700}}) {
    SCOPED_TRACE(source);
    fs::permissions(from, fs::perms(source));
    // A copy refuses a read-only target, so the 0444 left by the third round would make the fourth
    // fail if it stayed. The modes show the rule: 0777 & ~022 = 0755 and 0666 & ~022 = 0644.
    fs::remove(to);
    ASSERT_TRUE(copyFileOverwriting(from, to));
    EXPECT_EQ(fs::status(to).permissions(), fs::perms(copied));
  }
}

TEST_F(ReplacementFileTest, CopyFailuresLeaveTheTargetAlone) {
  const fs::path from = m_folder / "from.txt";
  const fs::path to = m_folder / "to.txt";
  writeFile(from, "new");
  writeFile(to, "old");
  struct Case {
    const char* name;
    fs::path from;
    fs::path to;
  };
  setReadOnly(to, true);
  fs::create_directory(m_folder / "folder");
  ASSERT_EQ(::mkfifo((m_folder / "fifo").c_str(), 0600), 0);
  for (const Case& c : {Case{"missing source", m_folder / "missing", to}, Case{"read-only target", from, to},
                        Case{"source is a folder", m_folder / "folder", to}, Case{"target is a folder", from, m_folder / "folder"},
                        Case{"target folder missing", from, m_folder / "nowhere" / "to.txt"},
                        Case{"source is a FIFO nobody writes to", m_folder / "fifo", to},
                        Case{"source is a device", "/dev/zero", to}}) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(copyFileOverwriting(c.from, c.to));
  }
  EXPECT_EQ(readFile(to), "old");
  // This local set hides the fixture's names(); being sorted, it needs no separate sort.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(m_folder)) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"fifo", "folder", "from.txt", "to.txt"})) << "no temporary file is left behind";
  // The same copy now succeeds, so the read-only state alone was what had it refused above.
  setReadOnly(to, false);
  EXPECT_TRUE(copyFileOverwriting(from, to));
  EXPECT_EQ(readFile(to), "new");
}

// Whether the process holds a file of the folder open (a copy under way writes one there).
bool holdsFileIn(pid_t pid, const fs::path& folder) {
  std::error_code error;
  // Entries here are links to the open files. One without a name still reads as a path in its
  // folder, like "/folder/#123 (deleted)", so a prefix test finds it. The added slash keeps
  // "/folder2/x" from matching "/folder". If the process is gone, the iterator starts at its end
  // and the answer is false.
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
    if (fs::read_symlink(entry.path(), error).string().rfind(folder.string() + "/", 0) == 0) return true;
  return false;
}

// SIGKILL reaches no handler: a copy killed half-way must leave the target as it was and nothing
// beside it.
TEST_F(ReplacementFileTest, AKilledCopyLeavesOnlyTheEarlierTarget) {
  const fs::path from = m_folder / "big.so";
  // The target gets a folder of its own because the child also holds the source open; with both in
  // one folder, holdsFileIn() would be true before any writing.
  const fs::path into = m_folder / "installed";
  fs::create_directory(into);
  writeFile(into / "big.so", "old");
  // Large enough that the copy is still being written when it is seen; sparse, so it costs no disk.
  { std::ofstream(from, std::ios::binary); }
  fs::resize_file(from, std::uintmax_t{1} << 30);
  const pid_t child = ::fork();
  // _Exit ends the child without running the exit handlers and static destructors it inherited
  // from the test program.
  if (child == 0) std::_Exit(copyFileOverwriting(from, into / "big.so") ? 0 : 1);
  // The loop below looks once a millisecond until the child is seen with a file open in the folder
  // or has ended; waitpid with WNOHANG returns 0 while it still runs.
  bool seen = false;
  int status = 0;
  while (!(seen = holdsFileIn(child, into)) && ::waitpid(child, &status, WNOHANG) == 0) ::usleep(1000);
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  // Checked after the kill and the wait, so that a failure here leaves no child running.
  ASSERT_TRUE(seen) << "the copy ended before it was seen writing";
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(into)) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, std::set<std::string>{"big.so"});
  EXPECT_EQ(readFile(into / "big.so"), "old");
}

}  // namespace
}  // namespace quorvex::system

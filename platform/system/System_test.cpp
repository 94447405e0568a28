/*
 * Checks the process, temporary file and file attribute functions against the real system: real
 * files are created, real shells started, and the outcome read back from disk or from an exit
 * status. Tests that touch files run in a fixture with a folder of their own, m_folder, whose
 * teardown also removes what createTempFileIn leaves to its caller. Started shells report through
 * files in that folder, which are read only after the program has been waited for. Some tests
 * change state of the whole process (TMPDIR, the SIGPIPE action, the signal mask) and put it back
 * before they end.
 */
#include "platform/system/System.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <utime.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

#include "platform/system/testing/PrivateFolder.h"

namespace quorvex::system {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

using ScratchFolder = quorvex::testing::PrivateFolderTest;
using quorvex::testing::readFile;
using quorvex::testing::writeFile;

// Sets access and modification time alike. A failed ASSERT returns only from this helper, so the
// calling test goes on to its own expectations.
void setModificationTime(const fs::path& path, std::int64_t seconds) {
  const struct utimbuf times{static_cast<time_t>(seconds), static_cast<time_t>(seconds)};
  ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

// Only the address matters: it lies in the test program itself, not in a library.
int markerInThisModule = 0;

TEST(ModulePath, NamesTheRunningProgramForItsOwnCode) {
  const fs::path path = modulePathOf(&markerInThisModule);
  EXPECT_TRUE(path.is_absolute()) << path;
  // canonical() resolves the /proc link to the program's real path, so modulePathOf has to give a
  // path without links to compare equal.
  EXPECT_EQ(path, fs::canonical("/proc/self/exe"));
}

TEST(ModulePath, NamesTheSharedLibraryForLibraryCode) {
  // Needs the system library linked as a shared object; linked statically, this function would lie
  // in the test program and the file name check would fail.
  const fs::path path = modulePathOf(reinterpret_cast<const void*>(&userTempFolder));
  EXPECT_TRUE(path.is_absolute()) << path;
  EXPECT_THAT(path.filename().string(), StartsWith("libquorvex_system.so"));
  EXPECT_TRUE(fs::exists(path));
}

TEST(ModulePath, RefusesAnAddressOutsideEveryModule) {
  // Address 16 is not null but lies in the lowest page of memory, where no module is loaded.
  EXPECT_THROW(modulePathOf(reinterpret_cast<const void*>(std::uintptr_t{16})), std::runtime_error);
}

TEST(TempFolder, ComesFromTmpdirOrIsTmp) {
  const char* saved = std::getenv("TMPDIR");
  // Copied into a string because the pointer from getenv may no longer hold the old value once
  // setenv changes the variable.
  const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
  ::setenv("TMPDIR", "/var/scratch", 1);
  EXPECT_EQ(userTempFolder(), "/var/scratch");
  ::setenv("TMPDIR", "", 1);
  EXPECT_EQ(userTempFolder(), "/tmp");
  ::unsetenv("TMPDIR");
  EXPECT_EQ(userTempFolder(), "/tmp");
  // No else branch is needed: TMPDIR is already unset here, which is how the test found it when
  // there was no previous value.
  if (previous) ::setenv("TMPDIR", previous->c_str(), 1);
}

TEST_F(ScratchFolder, TempFilesAreNewEmptyPrivateAndNamedByPrefix) {
  const fs::path path = createTempFileIn(m_folder, "qvx");
  EXPECT_EQ(path.parent_path(), m_folder);
  const std::string name = path.filename().string();
  EXPECT_THAT(name, StartsWith("qvx"));
  EXPECT_EQ(path.extension(), ".tmp");
  EXPECT_GT(name.size(), std::string("qvx.tmp").size()) << "a unique part sits between prefix and extension";
  ASSERT_TRUE(fs::is_regular_file(path));
  EXPECT_EQ(fs::file_size(path), 0u);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // st_mode also holds the file type; the mask keeps the permission, set-id and sticky bits, so a
  // stray special bit would fail too.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(ScratchFolder, TempFilesStayUniqueOverManyCalls) {
  std::set<fs::path> seen;
  for (int i = 0; i < 2000; ++i) {
    // Odd rounds use a prefix and even rounds an empty one, which is allowed: 1000 names of each
    // kind.
    const fs::path path = createTempFileIn(m_folder, i % 2 ? "qvx" : "");
    ASSERT_TRUE(seen.insert(path).second) << path;
  }
  // No file is removed in the loop, so the folder must hold one entry for each name returned, 2000
  // in all.
  EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator())), seen.size());
}

TEST_F(ScratchFolder, TempFileNeverReusesAnExistingFile) {
  // Fill the folder with files that look like temp names; the new file must be none of them,
  // and none of them may be truncated.
  std::set<fs::path> existing;
  for (int i = 0; i < 50; ++i) {
    const fs::path path = createTempFileIn(m_folder, "qvx");
    writeFile(path, "keep");
    existing.insert(path);
  }
  const fs::path fresh = createTempFileIn(m_folder, "qvx");
  EXPECT_EQ(existing.count(fresh), 0u);
  for (const auto& path : existing) EXPECT_EQ(readFile(path), "keep") << path;
}

TEST_F(ScratchFolder, TempFileErrorsNameTheFolder) {
  const fs::path missing = m_folder / "missing";
  try {
    createTempFileIn(missing, "qvx");
    ADD_FAILURE() << "no error";
  } catch (const std::system_error& e) {
    // Comparing with std::errc tests the portable error condition, so a system category ENOENT
    // matches.
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    EXPECT_THAT(e.what(), HasSubstr(missing.string()));
  }
  try {
    // Joined to the folder unchecked, this prefix would name a file in the parent of m_folder.
    createTempFileIn(m_folder, "../escape");
    ADD_FAILURE() << "no error";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::errc::invalid_argument);
  }
  EXPECT_TRUE(fs::is_empty(m_folder));
}

TEST_F(ScratchFolder, CreateTempFileUsesTheUserTempFolder) {
  const char* saved = std::getenv("TMPDIR");
  const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
  ::setenv("TMPDIR", m_folder.c_str(), 1);
  const fs::path path = createTempFile("qvx");
  if (previous) {
    ::setenv("TMPDIR", previous->c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  EXPECT_EQ(path.parent_path(), m_folder);
  EXPECT_TRUE(fs::exists(path));
}

TEST_F(ScratchFolder, StartedProgramsGetTheirArgumentsLiterally) {
  const fs::path out = m_folder / "args.txt";
  const std::vector<std::string> arguments = {
      "two words", "$HOME", "`id`", "a;b", "|", "&&", "'quoted'", "\"double\"", "*", "back\\slash", "", "new\nline"};
  // After sh -c the first argument becomes $0, so the output path goes there and "$@" holds just
  // the arguments under test. Each is written with a closing NUL, the one byte an argument cannot
  // contain, so that empty ones and embedded newlines survive.
  std::vector<std::string> argv = {"/bin/sh", "-c", "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$0\"", out.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  ASSERT_EQ(runProgram(argv), 0);

  std::vector<std::string> received;
  const std::string text = readFile(out);
  // Cuts the text at each NUL: "a;b\0|\0" gives "a;b" (start 0, end 3) and then "|" (start 4, end
  // 5). An empty argument shows as a NUL right at start.
  for (std::size_t start = 0, end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
    received.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(received, arguments);
}

TEST_F(ScratchFolder, StartProgramSearchesThePathAndReturnsAtOnce) {
  const fs::path marker = m_folder / "done";
  // The sleep leaves time to see that the marker is still absent when startProgram returns; the
  // shell creates it just before it exits.
  const StartedProgram started = startProgram({"sh", "-c", "sleep 0.2; : > \"$0\"", marker.string()});
  EXPECT_GT(started.pid, 0);
  EXPECT_FALSE(fs::exists(marker)) << "startProgram does not wait";
  EXPECT_EQ(waitForProgram(started), 0);
  EXPECT_TRUE(fs::exists(marker));
}

TEST_F(ScratchFolder, StartOptionsRedirectOutputSetTheEnvironmentAndMakeASession) {
  const fs::path log = m_folder / "out.log";
  StartOptions options;
  options.outputFile = log;
  options.newSession = true;
  // The semicolon and dollar sign must arrive as plain text, and HOME must take the place of an
  // inherited value.
  options.environment = {{"QUORVEX_TEST_VALUE", "a b;$c"}, {"HOME", m_folder.string()}};
  // Prints its variables, whether it leads its session, reads stdin (must be empty) and writes
  // to stderr: everything lands in the one file.
  const StartedProgram started = startProgram(
      {"sh", "-c",
       "echo \"v=$QUORVEX_TEST_VALUE h=$HOME\"; [ \"$(ps -o sid= -p $$ | tr -d ' ')\" = \"$$\" ] && echo leader; "
       "read line || echo eof; echo err >&2"},
      options);
  ASSERT_EQ(waitForProgram(started), 0);
  // "leader" appears only if the shell's session id equals its own pid, and "eof" only if read
  // finds no input. "err" goes to stderr, so its place at the end shows both streams sharing one
  // file.
  EXPECT_EQ(readFile(log), "v=a b;$c h=" + m_folder.string() + "\nleader\neof\nerr\n");
  EXPECT_EQ(fs::status(log).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ScratchFolder, StartOptionsSetTheWorkingFolder) {
  fs::create_directories(m_folder / "work");
  StartOptions options;
  options.workingDirectory = m_folder / "work";
  options.outputFile = "out.log";  // relative: in the working folder
  ASSERT_EQ(waitForProgram(startProgram({"sh", "-c", "pwd"}, options)), 0);
  // The inherited PWD names another folder, so the shell prints the physical path; canonical()
  // resolves links on the expected side to match.
  EXPECT_EQ(readFile(m_folder / "work" / "out.log"), fs::canonical(m_folder / "work").string() + "\n");
  options.workingDirectory = m_folder / "missing";
  // A folder that cannot be entered must surface as an exception from startProgram, not as an exit
  // status of the child.
  EXPECT_THROW(startProgram({"true"}, options), std::system_error);
}

TEST(RunProgram, ReportsExitStatusAndSignals) {
  EXPECT_EQ(runProgram({"sh", "-c", "exit 7"}), 7);
  EXPECT_EQ(runProgram({"true"}), 0);
  EXPECT_EQ(runProgram({"sh", "-c", "kill -TERM $$"}), 128 + 15);
}

TEST(RunProgram, StartsWithDefaultSignalHandling) {
  // Ignored SIGPIPE and blocked SIGTERM in the caller must not reach the started program.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previous), 0);
  sigset_t blocked, saved;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  ASSERT_EQ(::sigprocmask(SIG_BLOCK, &blocked, &saved), 0);
  // Ignored signals and the signal mask are inherited across exec, so they have to be reset for
  // the child. If the signal does not kill the shell, it reaches exit 3 and the status is 3
  // instead of 128 + 13 = 141.
  const int pipeStatus = runProgram({"sh", "-c", "kill -PIPE $$; exit 3"});
  const int termStatus = runProgram({"sh", "-c", "kill -TERM $$; exit 3"});
  ::sigprocmask(SIG_SETMASK, &saved, nullptr);
  ::sigaction(SIGPIPE, &previous, nullptr);
  EXPECT_EQ(pipeStatus, 128 + SIGPIPE);
  EXPECT_EQ(termStatus, 128 + SIGTERM);
}

TEST(RunProgram, ThrowsWhenTheProgramCannotStart) {
  try {
    // The failure to execute must come back to the caller with its own error code, rather than as
    // an exit status seen when waiting.
    startProgram({"/nonexistent/quorvex-no-such-program", "x"});
    ADD_FAILURE() << "no error";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    EXPECT_THAT(e.what(), HasSubstr("Cannot start '/nonexistent/quorvex-no-such-program'"));
  }
  EXPECT_THROW(runProgram({"quorvex-no-such-program-on-path"}), std::system_error);
  EXPECT_THROW(startProgram({}), std::system_error);
}

TEST_F(ScratchFolder, ReadOnlyChangesOnlyTheWriteBits) {
  const fs::path file = m_folder / "Curvix.so";
  writeFile(file, "x");
  fs::permissions(file, fs::perms(0764));
  EXPECT_FALSE(isReadOnly(file));

  setReadOnly(file, true);
  EXPECT_TRUE(isReadOnly(file));
  // 0764 loses its write bits: 7 becomes 5, 6 becomes 4, and 4 stays.
  EXPECT_EQ(fs::status(file).permissions(), fs::perms(0544));

  setReadOnly(file, false);
  EXPECT_FALSE(isReadOnly(file));
  // Only the owner's bit returns, 0544 to 0744. The group's write bit from 0764 stays lost, so
  // true followed by false is not a round trip.
  EXPECT_EQ(fs::status(file).permissions(), fs::perms(0744));

  // Group and others may write here but the owner may not.
  fs::permissions(file, fs::perms(0577));
  EXPECT_TRUE(isReadOnly(file)) << "only the owner's bit counts";
  EXPECT_THROW(isReadOnly(m_folder / "missing"), fs::filesystem_error);
  EXPECT_THROW(setReadOnly(m_folder / "missing", true), fs::filesystem_error);
}

TEST_F(ScratchFolder, ModificationTimeInWholeSeconds) {
  const fs::path file = m_folder / "a.txt";
  writeFile(file, "x");
  setModificationTime(file, 1700000000);
  EXPECT_EQ(modificationTimeSeconds(file), 1700000000);
  EXPECT_EQ(modificationTimeSeconds(m_folder / "missing"), std::nullopt);
  // A path below a regular file fails with ENOTDIR rather than ENOENT; it must count as missing
  // too.
  EXPECT_EQ(modificationTimeSeconds(file / "below-a-file"), std::nullopt);
}

// The options a sanitizer build's tests run with reach the test programs (and the programs
// they start, which inherit them).
TEST(SanitizerBuild, TestsRunWithItsOptions) {
#if defined(__SANITIZE_ADDRESS__)
  // The options come from the environment, so a sanitizer build of this program started without
  // them fails here.
  const char* options = std::getenv("ASAN_OPTIONS");
  ASSERT_NE(options, nullptr);
  EXPECT_THAT(options, HasSubstr("intercept_tls_get_addr=0"));
  const char* leaks = std::getenv("LSAN_OPTIONS");
  ASSERT_NE(leaks, nullptr);
  EXPECT_THAT(leaks, HasSubstr("lsan-suppressions.txt"));
#else
  GTEST_SKIP() << "not an AddressSanitizer build";
#endif
}


}  // namespace
}  // namespace quorvex::system

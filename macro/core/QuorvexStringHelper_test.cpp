/*
 * Checks the helper first directly and then through its automation class, comparing both the text
 * read back and the bytes on disk. The cases walk through the states of the file: unnamed, named,
 * open, closed and opened again. Each test works in its own temporary folder, so generated names
 * and leftover files cannot mix.
 */
#include "macro/core/QuorvexStringHelper.h"

#include <gtest/gtest.h>

#include "macro/core/QuorvexStringHelperObject.h"
#include "macro/settings/MacroError.h"
#include "macro/settings/TestSupport.h"

namespace macro {
namespace {

// Points TMPDIR at the test's folder, so that generated files land there. m_dir is declared before
// m_tmp because its path is needed to set the variable; destruction runs the other way round.
class QuorvexStringHelperTest : public ::testing::Test {
 protected:
  QuorvexStringHelperTest() : m_tmp("TMPDIR", m_dir.path().string()) {}
  std::string path(const char* name) const { return (m_dir.path() / name).string(); }

  testing::ScopedTempDir m_dir;
  testing::ScopedEnv m_tmp;
};

TEST_F(QuorvexStringHelperTest, GeneratedNameIsANewEmptyTempFileThatLaterTextGoesTo) {
  QuorvexStringHelper text;
  EXPECT_FALSE(text.haveFilename());
  const std::filesystem::path name = text.GetFilename();
  EXPECT_EQ(name.parent_path(), m_dir.path());
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(name.filename().string().rfind("qvx", 0), 0u);
  EXPECT_EQ(name.extension(), ".tmp");
  ASSERT_TRUE(std::filesystem::exists(name));
  EXPECT_EQ(std::filesystem::file_size(name), 0u);
  // A second call must return the stored name and not generate another file.
  EXPECT_EQ(text.GetFilename(), name.string());  // the name stays

  text.AppendLine("SEARCH=MIS");
  EXPECT_TRUE(text.isOpen());
  // GetString closes the file before reading, so the buffered line is on disk for the byte
  // comparison that follows.
  EXPECT_EQ(text.GetString(), "SEARCH=MIS\r\n");
  EXPECT_EQ(testing::readFileBytes(name), "SEARCH=MIS\r\n");
}

TEST_F(QuorvexStringHelperTest, AppendWithoutANameAlsoGeneratesOne) {
  QuorvexStringHelper text;
  text.Append("x");
  const std::filesystem::path name = text.GetFilename();
  EXPECT_EQ(name.filename().string().rfind("qvx", 0), 0u);
  EXPECT_EQ(testing::readFileBytes(name), "x");
}

TEST_F(QuorvexStringHelperTest, AppendsJoinWithoutLineEndsAndAppendLineEndsWithCrLf) {
  QuorvexStringHelper text;
  text.SetFilename(path("q.qgf"));
  EXPECT_FALSE(std::filesystem::exists(path("q.qgf")));  // naming does not touch the file
  text.Append("a");
  text.Append("b");
  text.AppendLine("c");
  // An empty line still writes its CR LF, which gives the second line end in the expected text.
  text.AppendLine("");
  EXPECT_EQ(text.GetString(), "abc\r\n\r\n");
}

TEST_F(QuorvexStringHelperTest, OpeningAfterACloseStartsTheFileAfresh) {
  { std::ofstream(path("q.qgf")) << "old content of the file"; }
  QuorvexStringHelper text;
  text.SetFilename(path("q.qgf"));
  text.AppendLine("first");  // opening truncates the existing file
  EXPECT_EQ(text.GetString(), "first\r\n");
  text.AppendLine("second");  // GetString closed it: this replaces what was there
  text.CloseFile();
  EXPECT_FALSE(text.isOpen());
  EXPECT_EQ(testing::readFileBytes(path("q.qgf")), "second\r\n");
  text.CloseFile();  // closing twice is harmless
  EXPECT_EQ(text.GetFilename(), path("q.qgf"));
  text.Append("third");  // GetFilename closed it as well
  EXPECT_EQ(text.GetString(), "third");
}

TEST_F(QuorvexStringHelperTest, SetFilenameWhileOpenClosesTheOldFileAndSwitches) {
  QuorvexStringHelper text;
  text.SetFilename(path("a.qgf"));
  text.Append("into a");
  // The switch closes a.qgf, which brings its buffered text to disk; b.qgf is created only by the
  // next append.
  text.SetFilename(path("b.qgf"));
  EXPECT_FALSE(text.isOpen());
  text.Append("into b");
  text.CloseFile();
  EXPECT_EQ(testing::readFileBytes(path("a.qgf")), "into a");
  EXPECT_EQ(testing::readFileBytes(path("b.qgf")), "into b");
}

// Unlike GetFilename, reading never generates a name, so asking for the text leaves the folder
// empty. A name without a file also reads as empty and is not an error.
TEST_F(QuorvexStringHelperTest, GetStringWithoutANameOrFileIsEmpty) {
  QuorvexStringHelper fresh;
  EXPECT_EQ(fresh.GetString(), "");
  EXPECT_FALSE(fresh.haveFilename());
  EXPECT_TRUE(std::filesystem::is_empty(m_dir.path()));  // no file was generated for it

  QuorvexStringHelper named;
  named.SetFilename(path("never-written.qgf"));
  EXPECT_EQ(named.GetString(), "");
}

TEST_F(QuorvexStringHelperTest, DestroyingTheHelperClosesTheFile) {
  {
    // The inner scope ends the helper's life before the file is read; until then the short text
    // would still be in the buffer.
    QuorvexStringHelper text;
    text.SetFilename(path("q.qgf"));
    text.AppendLine("kept");
  }
  EXPECT_EQ(testing::readFileBytes(path("q.qgf")), "kept\r\n");
}

TEST_F(QuorvexStringHelperTest, FileThatCannotBeCreatedIsAFileError) {
  QuorvexStringHelper text;
  const std::string target = path("missing-folder/q.qgf");
  // Naming succeeds even though the folder is missing, because the file is opened only by the
  // first append, and fopen creates no folders.
  text.SetFilename(target);
  try {
    text.AppendLine("x");
    FAIL();
  } catch (const MacroError& e) {
    EXPECT_EQ(e.number(), kErrorPathNotFound);
    EXPECT_EQ(e.description(), "Path not found: " + target);
  }
  // The open state is set only after fopen succeeds, so a failed open leaves the helper closed and
  // a new name can be set.
  EXPECT_FALSE(text.isOpen());
  // A folder in place of the file cannot be read back.
  text.SetFilename(m_dir.path().string());
  // On Linux a folder can be opened for reading but the read itself fails, so this reaches the
  // check after the read loop.
  EXPECT_THROW(text.GetString(), MacroError);
}

// ---- The automation class ----

com::Variant call(IQuorvexStringHelper* object, const char* name, std::vector<com::VARIANT> args = {},
                  com::HRESULT expected = com::S_OK, com::EXCEPINFO* info = nullptr) {
  com::Variant result;
  com::EXCEPINFO local;
  // Calls by name as a script client would. Without an info argument the error details go into the
  // local record, which is cleared below; a record passed in stays filled for the caller to check
  // and clear.
  EXPECT_EQ(com::invokeByName(object, name, com::DISPATCH_METHOD, args, &result, info ? info : &local), expected)
      << name;
  com::clearExcepInfo(&local);
  return result;
}

TEST_F(QuorvexStringHelperTest, AutomationClassWritesUtf8AndReadsItBack) {
  auto object = QuorvexStringHelperObject::create();
  com::Variant name = com::Variant::text(path("auto.qgf"));
  call(object.get(), "SetFilename", {name});
  com::Variant title = com::Variant::text("TITLE=Sample: Zürich µ");
  call(object.get(), "AppendLine", {title});
  com::Variant more = com::Variant::text("x");
  call(object.get(), "Append", {more});
  call(object.get(), "CloseFile");
  // Shows the conversion to UTF-8: ü is written as C3 BC and µ as C2 B5, two bytes each.
  EXPECT_EQ(testing::readFileBytes(path("auto.qgf")), "TITLE=Sample: Z\xC3\xBCrich \xC2\xB5\r\nx");
  com::Variant back = call(object.get(), "GetString");
  EXPECT_EQ(back.vt, com::VT_BSTR);
  EXPECT_EQ(com::utf8FromBstr(back.bstrVal), "TITLE=Sample: Zürich µ\r\nx");
  com::Variant file = call(object.get(), "GetFilename");
  EXPECT_EQ(com::utf8FromBstr(file.bstrVal), path("auto.qgf"));

  // Compares the order of the described members as well as their names, so a method moved or
  // inserted in the description fails here.
  const std::vector<std::string> order = {"SetFilename", "GetFilename", "Append", "AppendLine", "CloseFile", "GetString"};
  const auto& members = IQuorvexStringHelper::describe().members;
  ASSERT_EQ(members.size(), order.size());
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(members[i].name, order[i]);
  EXPECT_EQ(members[0].params[0].dir, com::InOut);
  EXPECT_EQ(members[1].params[0].dir, com::RetVal);
}

TEST_F(QuorvexStringHelperTest, AutomationFileErrorsCarryTheRuntimeNumber) {
  auto object = QuorvexStringHelperObject::create();
  const std::string target = path("missing-folder/q.qgf");
  com::Variant name = com::Variant::text(target);
  call(object.get(), "SetFilename", {name});
  com::Variant line = com::Variant::text("x");
  com::EXCEPINFO info;
  // The dispatch call itself returns only DISP_E_EXCEPTION; the number, text and source of the
  // error travel in the info record.
  call(object.get(), "AppendLine", {line}, com::DISP_E_EXCEPTION, &info);
  // The low word 0x4C is 4 * 16 + 12 = 76.
  EXPECT_EQ(static_cast<std::uint32_t>(info.scode), 0x800A004Cu);  // 76, path not found
  EXPECT_EQ(com::utf8FromBstr(info.bstrDescription), "Path not found: " + target);
  EXPECT_EQ(com::utf8FromBstr(info.bstrSource), "QuorvexForTelvan.QuorvexStringHelper");
  com::clearExcepInfo(&info);
}

}  // namespace
}  // namespace macro

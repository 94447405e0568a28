/*
 * Checks the reg command at two levels: by calling runReg in the test process with string streams,
 * and by starting the built program through a shell. Most tests fill a per-test registry store
 * through the registry functions, run a command line, then compare exit code, output and error
 * text, and often read the store back to see what changed. Expected texts are mostly spelled out
 * in full, so a changed space, line end or sort order in the command's output fails a test. Keys
 * are passed to the command with their root, but to the registry functions as a Hive plus the path
 * below it.
 */
#include "tools/reg/RegCommand.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/registry/Registry.h"
#include "platform/system/testing/ProgramTest.h"
#include "platform/system/System.h"

namespace quorvex::regtool {
namespace {

namespace fs = std::filesystem;
using registry::Hive;
using ::testing::HasSubstr;

using quorvex::testing::readFile;

using Outcome = quorvex::testing::ProgramOutcome;

// Expected both when the key is missing and when the key exists but the value does not, so tests
// that compare against it do not tell the two apart.
const std::string kNotFound = "ERROR: The system was unable to find the specified registry key or value.\n";
const std::string kSuccess = "The operation completed successfully.\n";

// Private stores per test; commands run in-process with answers taken from `input`.
class RegTool : public quorvex::testing::PrivateStoresTest {
 protected:
  // With the default empty `input`, a command that asks a question meets the end of the stream,
  // which counts as "no" and gives exit code 1. Tests that expect success must therefore pass an
  // answer, use /f or /y, or avoid the question altogether. The two output streams stay separate
  // so a test can prove which one a message went to.
  static Outcome reg(const std::vector<std::string>& arguments, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out, err;
    const int code = runReg(arguments, in, out, err);
    return {code, out.str(), err.str()};
  }

};

// The prefix "HKCU\\" is five characters long, so kKey.substr(5) yields the path below the root
// that the registry functions take. Changing the root to a longer spelling would break those
// calls.
const std::string kKey = "HKCU\\Software\\Telvan\\Lumeris\\Scripts\\Quorvex";

// All cases run against one store within a single test, so the value names must differ. A repeated
// name would trigger the overwrite question, find no answer and fail with code 1.
TEST_F(RegTool, AddSetsStringAndDwordValues) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string valueName;
    registry::Value expected;
  };
  // The expected Value lists type, text and number: string cases leave the number at 0 and dword
  // cases leave the text empty. 4294967295 is the largest accepted dword (0xFFFFFFFF), and 0x1F
  // reads as 1*16+15 = 31. Verbs, options and type names match in any letter case. In "dash
  // options" the word after -d is taken as data even though "-5" itself starts with a dash.
  const Case cases[] = {
      {"string", {"add", kKey, "/v", "QuorvexURL", "/d", "http://host/quorvex"}, "QuorvexURL", {registry::ValueType::String, "http://host/quorvex", 0}},
      {"explicit type", {"ADD", kKey, "/V", "Debug", "/T", "reg_sz", "/D", "1"}, "Debug", {registry::ValueType::String, "1", 0}},
      {"no data", {"add", kKey, "/v", "Empty"}, "Empty", {registry::ValueType::String, "", 0}},
      {"default value", {"add", kKey, "/ve", "/d", "C:\\x \"y\""}, "", {registry::ValueType::String, "C:\\x \"y\"", 0}},
      {"decimal dword", {"add", kKey, "/v", "N", "/t", "REG_DWORD", "/d", "4294967295"}, "N", {registry::ValueType::Dword, "", 0xFFFFFFFFu}},
      {"hex dword", {"add", kKey, "/v", "H", "/t", "REG_DWORD", "/d", "0x1F"}, "H", {registry::ValueType::Dword, "", 31}},
      {"dword without data", {"add", kKey, "/v", "Z", "/t", "REG_DWORD"}, "Z", {registry::ValueType::Dword, "", 0}},
      {"dash options", {"add", kKey, "-v", "Dash", "-d", "-5"}, "Dash", {registry::ValueType::String, "-5", 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome result = reg(c.arguments);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, kSuccess);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(registry::queryValue(Hive::CurrentUser, kKey.substr(5), c.valueName), c.expected);
  }
}

TEST_F(RegTool, AddWithoutValueCreatesTheKeyOnly) {
  // The trailing backslash is dropped rather than read as an empty last key name, while an empty
  // name in the middle of a path is refused, as the "empty key name" case further down shows.
  const Outcome result = reg({"add", "HKEY_LOCAL_MACHINE\\Software\\Telvan\\Lumeris\\Install\\"});
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.out, kSuccess);
  EXPECT_TRUE(registry::keyExists(Hive::LocalMachine, "Software\\Telvan\\Lumeris\\Install"));
  EXPECT_TRUE(registry::valuesOf(Hive::LocalMachine, "Software\\Telvan\\Lumeris\\Install").empty());
}

TEST_F(RegTool, AddAsksBeforeOverwritingUnlessForced) {
  ASSERT_EQ(reg({"add", kKey, "/v", "Debug", "/d", "0"}).code, 0);

  // "debug" finds the stored "Debug" because value names match without regard to case, and the
  // question repeats the name as typed. "maybe" is neither yes nor no, so the question is put a
  // second time and "n" then ends it. The answer is not echoed to the output, which is why the
  // following text continues on the same line.
  Outcome result = reg({"add", kKey, "/v", "debug", "/d", "1"}, "maybe\nn\n");
  EXPECT_EQ(result.code, 1);
  EXPECT_EQ(result.out, "Value debug exists, overwrite (Yes/No)? Value debug exists, overwrite (Yes/No)? "
                        "The operation was canceled by the user.\n");
  EXPECT_EQ(registry::queryString(Hive::CurrentUser, kKey.substr(5), "Debug"), "0");

  result = reg({"add", kKey, "/v", "Debug", "/d", "1"});  // no answer at all counts as no
  EXPECT_EQ(result.code, 1);
  EXPECT_EQ(registry::queryString(Hive::CurrentUser, kKey.substr(5), "Debug"), "0");

  result = reg({"add", kKey, "/v", "Debug", "/d", "2"}, "Yes\n");
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(registry::queryString(Hive::CurrentUser, kKey.substr(5), "Debug"), "2");

  // Comparing the whole output with the success line also proves that /f suppresses the question,
  // not merely that it answers it.
  result = reg({"add", kKey, "/v", "Debug", "/d", "3", "/f"});
  EXPECT_EQ(result.out, kSuccess);
  EXPECT_EQ(registry::queryString(Hive::CurrentUser, kKey.substr(5), "Debug"), "3");
}

TEST_F(RegTool, RefusesBadCommandLinesAndChangesNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string err;
  };
  // Before a verb is recognised the hint names "REG /?"; afterwards it names the verb in upper
  // case. Errors about types, dword data or deleting a root carry no usage hint. 4294967296 and
  // 0x100000000 are both 2^32, one more than a dword can hold. "HKCU\\A\\\\B" has an empty name
  // between A and B. The "delete root" case passes /f, so forcing does not lift that refusal.
  const Case cases[] = {
      {"no verb", {}, "ERROR: Invalid syntax.\nType \"REG /?\" for usage.\n"},
      {"unknown verb", {"import", "x.reg"}, "ERROR: Invalid syntax.\nType \"REG /?\" for usage.\n"},
      {"no key", {"add"}, "ERROR: Invalid syntax.\nType \"REG ADD /?\" for usage.\n"},
      {"two keys", {"query", "HKCU\\A", "HKCU\\B"}, "ERROR: Invalid syntax.\nType \"REG QUERY /?\" for usage.\n"},
      {"v and ve", {"add", "HKCU\\A", "/v", "x", "/ve"}, "ERROR: Invalid syntax.\nType \"REG ADD /?\" for usage.\n"},
      {"option twice", {"add", "HKCU\\A", "/v", "x", "/v", "y"}, "ERROR: Invalid syntax.\nType \"REG ADD /?\" for usage.\n"},
      {"missing option value", {"add", "HKCU\\A", "/v"}, "ERROR: Invalid syntax.\nType \"REG ADD /?\" for usage.\n"},
      {"unknown option", {"delete", "HKCU\\A", "/z", "/f"}, "ERROR: Invalid syntax.\nType \"REG DELETE /?\" for usage.\n"},
      {"export without file", {"export", "HKCU\\A"}, "ERROR: Invalid syntax.\nType \"REG EXPORT /?\" for usage.\n"},
      {"unknown root", {"add", "HKU\\A"}, "ERROR: Invalid key name.\nType \"REG ADD /?\" for usage.\n"},
      {"remote key", {"query", "\\\\server\\HKLM\\A"}, "ERROR: Invalid key name.\nType \"REG QUERY /?\" for usage.\n"},
      {"empty key name", {"add", "HKCU\\A\\\\B"}, "ERROR: Invalid key name.\nType \"REG ADD /?\" for usage.\n"},
      {"unsupported type", {"add", "HKCU\\A", "/v", "x", "/t", "REG_BINARY", "/d", "00"},
       "ERROR: Unsupported value type 'REG_BINARY': the registry holds REG_SZ and REG_DWORD values only.\n"},
      {"dword text", {"add", "HKCU\\A", "/v", "x", "/t", "REG_DWORD", "/d", "ten"},
       "ERROR: Invalid REG_DWORD data 'ten': give a whole number from 0 to 4294967295, or a hexadecimal number beginning with 0x.\n"},
      {"dword too big", {"add", "HKCU\\A", "/v", "x", "/t", "REG_DWORD", "/d", "4294967296"},
       "ERROR: Invalid REG_DWORD data '4294967296': give a whole number from 0 to 4294967295, or a hexadecimal number beginning with 0x.\n"},
      {"dword negative", {"add", "HKCU\\A", "/v", "x", "/t", "REG_DWORD", "/d", "-1"},
       "ERROR: Invalid REG_DWORD data '-1': give a whole number from 0 to 4294967295, or a hexadecimal number beginning with 0x.\n"},
      {"hex too big", {"add", "HKCU\\A", "/v", "x", "/t", "REG_DWORD", "/d", "0x100000000"},
       "ERROR: Invalid REG_DWORD data '0x100000000': give a whole number from 0 to 4294967295, or a hexadecimal number beginning with 0x.\n"},
      {"delete root", {"delete", "HKCU", "/f"}, "ERROR: The root of HKEY_CURRENT_USER cannot be deleted.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome result = reg(c.arguments);
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
  }
  // A refused command must not even create the user store, so arguments have to be checked before
  // the store is opened for writing. The add cases above with a valid HKCU key would leave this
  // file behind if the key were created before the type or data was checked.
  EXPECT_FALSE(fs::exists(m_folder / "stores" / "user.sqlite")) << "nothing was written";
}

// Values and subkeys are set up out of order on purpose: Name before Build, Lumeris before
// Acquisition. The listing must come back sorted by name, with the default value first.
TEST_F(RegTool, QueryListsValuesThenSubkeys) {
  registry::setString(Hive::CurrentUser, "Software\\Telvan", "Name", "Lumeris 2.0");
  registry::setDword(Hive::CurrentUser, "Software\\Telvan", "Build", 10);
  registry::setString(Hive::CurrentUser, "Software\\Telvan", "", "default");
  registry::createKey(Hive::CurrentUser, "Software\\Telvan\\Lumeris");
  registry::createKey(Hive::CurrentUser, "Software\\Telvan\\Acquisition");

  // The key is typed in mixed case, but the output shows the full root name and the spelling under
  // which the key was stored.
  const Outcome result = reg({"query", "hkcu\\software\\TELVAN"});
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out,
            "\n"
            "HKEY_CURRENT_USER\\Software\\Telvan\n"
            "    (Default)    REG_SZ    default\n"
            "    Build    REG_DWORD    0xa\n"
            "    Name    REG_SZ    Lumeris 2.0\n"
            "\n"
            "HKEY_CURRENT_USER\\Software\\Telvan\\Acquisition\n"
            "HKEY_CURRENT_USER\\Software\\Telvan\\Lumeris\n");
}

TEST_F(RegTool, QueryOfOneValue) {
  // The stored number is printed as lower-case hexadecimal without padding, so 0xBEEF appears as
  // 0xbeef. An export instead pads to eight digits.
  registry::setDword(Hive::LocalMachine, "SOFTWARE\\Brevant\\Quorvex\\1.00", "Port", 0xBEEF);
  // This subkey must not appear in the expected outputs below: asking for one value leaves out the
  // subkey listing.
  registry::createKey(Hive::LocalMachine, "SOFTWARE\\Brevant\\Quorvex\\1.00\\Sub");
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int code;
    std::string out;
    std::string err;
  };
  // An unset default value is reported as "(value not set)" with exit code 0, while a missing
  // named value is an error with code 1. The last case repeats a path that exists under HKLM to
  // show that HKCR does not see it.
  const Case cases[] = {
      {"by name", {"query", "HKLM\\SOFTWARE\\Brevant\\Quorvex\\1.00", "/v", "port"}, 0,
       "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Brevant\\Quorvex\\1.00\n    Port    REG_DWORD    0xbeef\n", ""},
      {"default not set", {"query", "HKLM\\SOFTWARE\\Brevant\\Quorvex\\1.00", "/ve"}, 0,
       "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Brevant\\Quorvex\\1.00\n    (Default)    REG_SZ    (value not set)\n", ""},
      {"missing value", {"query", "HKLM\\SOFTWARE\\Brevant\\Quorvex\\1.00", "/v", "QuorvexURL"}, 1, "", kNotFound},
      {"missing key", {"query", "HKLM\\SOFTWARE\\Brevant\\Other"}, 1, "", kNotFound},
      {"other hive", {"query", "HKCR\\SOFTWARE\\Brevant"}, 1, "", kNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome result = reg(c.arguments);
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
  }
}

TEST_F(RegTool, RecursiveQueryAndSearch) {
  // Setting a value creates the keys on the way to it, so CLSID and {A} exist without a createKey
  // call and show up as value-less keys in the recursive listing.
  registry::setString(Hive::ClassesRoot, "CLSID\\{A}\\InprocServer32", "", "/opt/Curvix.so");
  registry::setString(Hive::ClassesRoot, "CLSID\\{A}\\InprocServer32", "ThreadingModel", "Apartment");
  registry::setString(Hive::ClassesRoot, "CLSID\\{B}\\InprocServer32", "", "/opt/QuorvexMacro.so");
  registry::createKey(Hive::ClassesRoot, "CLSID\\{B}\\ProgID");

  // Without a value option, /s prints every key from the start key down, parents before children,
  // including keys that hold no values, and adds no match count.
  Outcome result = reg({"query", "HKCR\\CLSID", "/s"});
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.out,
            "\nHKEY_CLASSES_ROOT\\CLSID\n"
            "\nHKEY_CLASSES_ROOT\\CLSID\\{A}\n"
            "\nHKEY_CLASSES_ROOT\\CLSID\\{A}\\InprocServer32\n"
            "    (Default)    REG_SZ    /opt/Curvix.so\n"
            "    ThreadingModel    REG_SZ    Apartment\n"
            "\nHKEY_CLASSES_ROOT\\CLSID\\{B}\n"
            "\nHKEY_CLASSES_ROOT\\CLSID\\{B}\\InprocServer32\n"
            "    (Default)    REG_SZ    /opt/QuorvexMacro.so\n"
            "\nHKEY_CLASSES_ROOT\\CLSID\\{B}\\ProgID\n");

  // Combined with a value option, /s becomes a search: keys without a match are skipped and a
  // count follows. CLSID, {A}, {B} and ProgID have no default value and are left out instead of
  // being shown as "(value not set)", which leaves 2 matches.
  result = reg({"query", "HKCR\\CLSID", "/ve", "/s"});
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.out,
            "\nHKEY_CLASSES_ROOT\\CLSID\\{A}\\InprocServer32\n"
            "    (Default)    REG_SZ    /opt/Curvix.so\n"
            "\nHKEY_CLASSES_ROOT\\CLSID\\{B}\\InprocServer32\n"
            "    (Default)    REG_SZ    /opt/QuorvexMacro.so\n"
            "\nEnd of search: 2 match(es) found.\n");

  // A search without matches fails with code 1, yet still prints its count to the normal output.
  result = reg({"query", "HKCR\\CLSID", "/v", "NoSuchValue", "/s"});
  EXPECT_EQ(result.code, 1);
  EXPECT_EQ(result.out, "\nEnd of search: 0 match(es) found.\n");
}

TEST_F(RegTool, DeleteRemovesKeysAndValues) {
  const std::string key = "Software\\Telvan\\Lumeris\\Scripts\\Quorvex";
  // Restores the same starting state before the steps that need it, since earlier deletions in
  // this test have removed some or all of the values.
  auto fill = [&] {
    registry::setString(Hive::CurrentUser, key, "", "default");
    registry::setString(Hive::CurrentUser, key, "Debug", "1");
    registry::setString(Hive::CurrentUser, key, "QuorvexURL", "http://host");
    registry::createKey(Hive::CurrentUser, key + "\\Child");
  };
  fill();
  Outcome result = reg({"delete", kKey, "/v", "DEBUG", "/f"});
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.out, kSuccess);
  EXPECT_FALSE(registry::queryValue(Hive::CurrentUser, key, "Debug"));
  EXPECT_EQ(registry::queryString(Hive::CurrentUser, key, "QuorvexURL"), "http://host");

  // Repeating the deletion shows that removing something absent is an error, even with /f.
  result = reg({"delete", kKey, "/v", "Debug", "/f"});
  EXPECT_EQ(result.code, 1);
  EXPECT_EQ(result.err, kNotFound);

  // /ve removes the default value itself, so a second attempt finds nothing, although the key and
  // its other value are still there.
  EXPECT_EQ(reg({"delete", kKey, "/ve", "/f"}).code, 0);
  EXPECT_FALSE(registry::queryValue(Hive::CurrentUser, key, ""));
  EXPECT_EQ(reg({"delete", kKey, "/ve", "/f"}).err, kNotFound);

  fill();
  EXPECT_EQ(reg({"delete", kKey, "/va", "/f"}).code, 0);
  EXPECT_TRUE(registry::valuesOf(Hive::CurrentUser, key).empty());
  EXPECT_TRUE(registry::keyExists(Hive::CurrentUser, key + "\\Child")) << "/va keeps subkeys";

  // /va emptied the key, so it is filled again: the plain delete below must cope with a key that
  // has both values and a subkey. It removes the key but leaves its parent in place.
  fill();
  EXPECT_EQ(reg({"delete", kKey, "/f"}).out, kSuccess);
  EXPECT_FALSE(registry::keyExists(Hive::CurrentUser, key));
  EXPECT_TRUE(registry::keyExists(Hive::CurrentUser, "Software\\Telvan\\Lumeris\\Scripts"));
  EXPECT_EQ(reg({"delete", kKey, "/f"}).err, kNotFound);
}

TEST_F(RegTool, DeleteAsksUnlessForced) {
  const std::string key = "Software\\Telvan\\Lumeris\\Scripts\\Quorvex";
  registry::setString(Hive::CurrentUser, key, "Debug", "1");

  // The question shows the stored name "Debug" although "debug" was typed, unlike the overwrite
  // question of add, which repeats the typed name.
  Outcome result = reg({"delete", kKey, "/v", "debug"}, "no\n");
  EXPECT_EQ(result.code, 1);
  EXPECT_EQ(result.out, "Delete the registry value Debug (Yes/No)? The operation was canceled by the user.\n");
  EXPECT_TRUE(registry::queryValue(Hive::CurrentUser, key, "Debug"));

  // The question spells out the root as HKEY_CURRENT_USER although the short form was given, so
  // the user sees the full name of what would be lost.
  result = reg({"delete", kKey}, "n\n");
  EXPECT_EQ(result.out, "Permanently delete the registry key HKEY_CURRENT_USER\\" + key +
                            " (Yes/No)? The operation was canceled by the user.\n");
  EXPECT_TRUE(registry::keyExists(Hive::CurrentUser, key));

  // With no input at all, deleting all values is declined just like an explicit "no", and the
  // value survives for the last step.
  result = reg({"delete", kKey, "/va"}, "");
  EXPECT_EQ(result.code, 1);
  EXPECT_TRUE(registry::queryValue(Hive::CurrentUser, key, "Debug"));

  result = reg({"delete", kKey}, "y\n");
  EXPECT_EQ(result.code, 0);
  EXPECT_FALSE(registry::keyExists(Hive::CurrentUser, key));
}

TEST_F(RegTool, ExportWritesRegFileText) {
  registry::setString(Hive::CurrentUser, "Software\\Telvan\\Lumeris", "", "C:\\Lumeris");
  registry::setString(Hive::CurrentUser, "Software\\Telvan\\Lumeris", "Quote\"d\\Name", "say \"hi\" in C:\\temp\\");
  registry::setDword(Hive::CurrentUser, "Software\\Telvan\\Lumeris", "Count", 10);
  // The UTF-8 bytes of U+00E9 and U+20AC, expected unchanged in the file.
  registry::setString(Hive::CurrentUser, "Software\\Telvan\\Lumeris", "Unicode", "\xC3\xA9\xE2\x82\xAC");
  registry::createKey(Hive::CurrentUser, "Software\\Telvan\\Lumeris\\Empty");
  // Creates Scripts implicitly. It holds no values itself, but the export still gives it a section
  // of its own, as it does for the explicitly created Empty.
  registry::setString(Hive::CurrentUser, "Software\\Telvan\\Lumeris\\Scripts\\Quorvex", "Debug", "0");
  // A sibling of the exported key. Comparing the complete file below proves that it stays out.
  registry::setString(Hive::CurrentUser, "Software\\Telvan\\Other", "NotExported", "x");

  const fs::path file = m_folder / "lumeris.reg";
  // Typed in upper case, while the section headers in the file carry the stored spelling of the
  // key.
  const Outcome result = reg({"export", "HKCU\\SOFTWARE\\TELVAN\\LUMERIS", file.string()});
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.out, kSuccess);
  EXPECT_EQ(readFile(file),
            "Windows Registry Editor Version 5.00\r\n"
            "\r\n"
            "[HKEY_CURRENT_USER\\Software\\Telvan\\Lumeris]\r\n"
            "@=\"C:\\\\Lumeris\"\r\n"
            "\"Count\"=dword:0000000a\r\n"
            "\"Quote\\\"d\\\\Name\"=\"say \\\"hi\\\" in C:\\\\temp\\\\\"\r\n"
            "\"Unicode\"=\"\xC3\xA9\xE2\x82\xAC\"\r\n"
            "\r\n"
            "[HKEY_CURRENT_USER\\Software\\Telvan\\Lumeris\\Empty]\r\n"
            "\r\n"
            "[HKEY_CURRENT_USER\\Software\\Telvan\\Lumeris\\Scripts]\r\n"
            "\r\n"
            "[HKEY_CURRENT_USER\\Software\\Telvan\\Lumeris\\Scripts\\Quorvex]\r\n"
            "\"Debug\"=\"0\"\r\n"
            "\r\n");
}

TEST_F(RegTool, ExportKeepsLineBreaksInsideStringsOutOfTheFileStructure) {
  // A raw line break inside a quoted string would split the entry over two lines of the file. Such
  // text is written as hex(1) instead: UTF-16 code units, low byte first, then a zero terminator.
  // "A" gives 41,00, CR LF gives 0d,00,0a,00, U+20AC gives ac,20, and the end is 00,00.
  registry::setString(Hive::CurrentUser, "Multi", "Text", "A\r\n\xE2\x82\xAC");
  EXPECT_EQ(exportText("HKEY_CURRENT_USER\\Multi"),
            "Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_CURRENT_USER\\Multi]\r\n"
            "\"Text\"=hex(1):41,00,0d,00,0a,00,ac,20,00,00\r\n"
            "\r\n");
}

TEST_F(RegTool, ExportAsksBeforeReplacingAFile) {
  registry::setString(Hive::CurrentUser, "Software\\Telvan", "v", "1");
  const fs::path file = m_folder / "out.reg";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, and the
  // export then meets a complete file.
  std::ofstream(file) << "keep me";

  Outcome result = reg({"export", "HKCU\\Software\\Telvan", file.string()}, "n\n");
  EXPECT_EQ(result.code, 1);
  EXPECT_EQ(result.out, "File " + file.string() + " already exists. Overwrite (Yes/No)? The operation was canceled by the user.\n");
  EXPECT_EQ(readFile(file), "keep me");

  // Export is forced with /y, where add and delete use /f.
  result = reg({"export", "HKCU\\Software\\Telvan", file.string(), "/y"});
  EXPECT_EQ(result.code, 0);
  EXPECT_THAT(readFile(file), HasSubstr("\"v\"=\"1\"\r\n"));

  // A missing key must not leave an empty or partial file behind, as the check on missing.reg
  // confirms.
  result = reg({"export", "HKCU\\Software\\Missing", (m_folder / "missing.reg").string()});
  EXPECT_EQ(result.code, 1);
  EXPECT_EQ(result.err, kNotFound);
  EXPECT_FALSE(fs::exists(m_folder / "missing.reg"));

  // The folder "no" does not exist. Export does not create it but reports the full path it could
  // not write.
  result = reg({"export", "HKCU\\Software\\Telvan", (m_folder / "no" / "folder.reg").string()});
  EXPECT_EQ(result.code, 1);
  EXPECT_EQ(result.err, "ERROR: Cannot write the file '" + (m_folder / "no" / "folder.reg").string() + "'.\n");
}

TEST_F(RegTool, ReportsAStoreThatIsNotADatabase) {
  fs::create_directories(m_folder / "stores");
  // 2048 bytes of the letter G stand where the user store's database belongs, so opening it as one
  // has to fail. The failure must come back as an ERROR line naming the file and exit code 1, not
  // as an exception leaving runReg.
  std::ofstream(m_folder / "stores" / "user.sqlite") << std::string(2048, 'G');
  const Outcome result = reg({"add", kKey, "/v", "Debug", "/d", "1", "/f"});
  EXPECT_EQ(result.code, 1);
  EXPECT_THAT(result.err, HasSubstr("ERROR: "));
  EXPECT_THAT(result.err, HasSubstr((m_folder / "stores" / "user.sqlite").string()));
  EXPECT_EQ(result.out, "");
}

// The built program, run as a separate process with its output caught in files.
class RegProgram : public RegTool {
 protected:
  // Returns the same Outcome as reg, but gathered from files in the test's folder. Each call
  // overwrites the previous three files, so a result has to be read before the next run, which
  // happens here once the program has ended.
  Outcome run(const std::vector<std::string>& arguments, const std::string& input = "") {
    const fs::path in = m_folder / "stdin.txt";
    const fs::path out = m_folder / "stdout.txt";
    const fs::path err = m_folder / "stderr.txt";
    std::ofstream(in, std::ios::binary) << input;
    // After -c and the script, sh takes the next word as $0, here the program path, and the three
    // file names as $1 to $3. `shift 3` drops the file names once they are saved, so "$@" holds
    // just the command's own arguments. The quotes keep spaces, semicolons and $(...) in them from
    // being interpreted by the shell, and exec replaces the shell so that the exit code is the
    // program's. QUORVEX_BINARY_DIR must be a string literal, because it is joined to the path at
    // compile time.
    std::vector<std::string> argv = {"/bin/sh", "-c", "i=$1; o=$2; e=$3; shift 3; exec \"$0\" \"$@\" <\"$i\" >\"$o\" 2>\"$e\"",
                                     QUORVEX_BINARY_DIR "/tools/reg/reg", in.string(), out.string(), err.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const int code = system::runProgram(argv);
    return {code, readFile(out), readFile(err)};
  }
};

TEST_F(RegProgram, AddQueryExportDeleteEndToEnd) {
  // The data contains a semicolon and $(...) to prove that arguments reach the program untouched
  // by the shell in `run`.
  Outcome result = run({"add", kKey, "/v", "MSMSAveNeedXPeaks", "/d", "10 peaks; $(not a command)"});
  ASSERT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(result.out, kSuccess);
  // Reads in the test process what the child process wrote, so both must be working on the same
  // private store.
  EXPECT_EQ(registry::queryString(Hive::CurrentUser, kKey.substr(5), "MSMSAveNeedXPeaks"), "10 peaks; $(not a command)");

  result = run({"add", kKey, "/v", "Count", "/t", "REG_DWORD", "/d", "255"});
  ASSERT_EQ(result.code, 0) << result.err;

  result = run({"query", kKey});
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.out,
            "\nHKEY_CURRENT_USER\\Software\\Telvan\\Lumeris\\Scripts\\Quorvex\n"
            "    Count    REG_DWORD    0xff\n"
            "    MSMSAveNeedXPeaks    REG_SZ    10 peaks; $(not a command)\n");

  const fs::path file = m_folder / "export.reg";
  // Starts two levels above the deepest parent, so the value-less keys in between are expected as
  // sections of their own.
  result = run({"export", "HKCU\\Software\\Telvan", file.string(), "/y"});
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(readFile(file),
            "Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_CURRENT_USER\\Software\\Telvan]\r\n\r\n"
            "[HKEY_CURRENT_USER\\Software\\Telvan\\Lumeris]\r\n\r\n"
            "[HKEY_CURRENT_USER\\Software\\Telvan\\Lumeris\\Scripts]\r\n\r\n"
            "[HKEY_CURRENT_USER\\Software\\Telvan\\Lumeris\\Scripts\\Quorvex]\r\n"
            "\"Count\"=dword:000000ff\r\n"
            "\"MSMSAveNeedXPeaks\"=\"10 peaks; $(not a command)\"\r\n\r\n");

  // The answer travels through the redirected standard input. It does not appear in the output, so
  // the success line directly follows the question.
  result = run({"delete", "HKCU\\Software\\Telvan"}, "y\n");
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.out, "Permanently delete the registry key HKEY_CURRENT_USER\\Software\\Telvan (Yes/No)? " + kSuccess);
  EXPECT_FALSE(registry::keyExists(Hive::CurrentUser, "Software\\Telvan"));

  // The deletion was two questions up the tree from kKey; that kKey is now gone too proves that
  // everything below the deleted key went with it.
  result = run({"query", kKey});
  EXPECT_EQ(result.code, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, kNotFound);
}

TEST_F(RegProgram, ErrorsGoToStandardErrorWithExitCodeOne) {
  const Outcome result = run({"add", "HKEY_USERS\\x"});
  EXPECT_EQ(result.code, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "ERROR: Invalid key name.\nType \"REG ADD /?\" for usage.\n");
}

TEST_F(RegProgram, HelpDescribesTheVerbs) {
  // Asking for help is a success and prints to the normal output, whereas a command line without a
  // verb is a syntax error.
  const Outcome result = run({"/?"});
  EXPECT_EQ(result.code, 0);
  for (const char* verb : {"REG ADD", "REG QUERY", "REG DELETE", "REG EXPORT"}) EXPECT_THAT(result.out, HasSubstr(verb));
}

}  // namespace
}  // namespace quorvex::regtool

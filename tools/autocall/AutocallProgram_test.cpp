// The tools end to end: the test module registered by regsvr32 in one
// process, activated through the registry and called by autocall in others.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/automation/testmodule/TestInterface.h"
#include "platform/registry/Registry.h"
#include "tools/autocall/ProgramTestSupport.h"

namespace quorvex::autocall::testing {
namespace {

using ::testing::HasSubstr;
using registry::Hive;

// Command lines run through the autocall program, and each outcome is compared by exit code, exact
// standard output and a fragment of the error output. Most tests hold a table of rows and pass
// each to the fixture's check, so one registration of the test module serves a whole table. Two
// tests alter the registry themselves: one unregisters the module halfway, the other writes
// incomplete or broken entries and looks at how activation fails.
struct Case {
  const char* name;
  std::vector<std::string> arguments;
  int code;
  std::string out;
  std::string err = {};  // a part of the error output; empty: none at all
};

class AutocallProgram : public ProgramTest {
 protected:
  // Runs before every test, so a test that unregisters the module does not affect the ones after
  // it.
  void SetUp() override {
    ProgramTest::SetUp();
    registerModule(TEST_MODULE_PATH);
  }
  // The expectations are non-fatal: a failing row reports code, output and error text together,
  // and the rows after it still run. The trace puts the row's name on each failure, since all rows
  // fail at the same source lines.
  void check(const Case& c) {
    SCOPED_TRACE(c.name);
    const Outcome result = autocall(c.arguments);
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.out, c.out);
    // An empty err is a strict check, not a skipped one: a row that leaves it out fails as soon as
    // the program prints any hint.
    if (c.err.empty())
      EXPECT_EQ(result.err, "");
    else
      EXPECT_THAT(result.err, HasSubstr(c.err));
  }
};

TEST_F(AutocallProgram, CallsMembersWithTheirDeclaredTypes) {
  // Bytes are UTF-16 little-endian: b:4100 is "A" and b:4200 is "B", so Concat prints AB, or
  // 41004200 under --hex. A number meant for a string parameter travels as typed, 1e-3 and not
  // 0.001. For the in/out parameter of Increment, a value such as 41 is raised without being
  // printed, while out starts from zero and prints 1.
  const Case cases[] = {
      {"doubles", {"Automation.TestCalc", "Add", "1.5", "2"}, 0, "3.5\n"},
      {"versioned ProgID, exponent and sign", {"Automation.TestCalc.1", "Add", "1e-3", "-4"}, 0, "-3.999\n"},
      {"names are case-insensitive", {"automation.testcalc", "add", "+1", "2"}, 0, "3\n"},
      {"a string the runtime reads as a number", {"Automation.TestCalc", "Add", "s:1.5", "2"}, 0, "3.5\n"},
      {"strings", {"Automation.TestCalc", "Concat", "s:foo", "s:bar baz"}, 0, "foobar baz\n"},
      {"a digit string stays a string", {"Automation.TestCalc", "Concat", "s:12", "s:3"}, 0, "123\n"},
      {"a number for a string parameter keeps its digits", {"Automation.TestCalc", "Concat", "1e-3", "s:!"}, 0, "1e-3!\n"},
      {"empty and null strings", {"Automation.TestCalc", "Concat", "s:", "null"}, 0, "\n"},
      {"byte strings", {"Automation.TestCalc", "Concat", "b:4100", "b:4200"}, 0, "AB\n"},
      {"hex output", {"--hex", "Automation.TestCalc", "Concat", "b:4100", "s:B"}, 0, "41004200\n"},
      {"no out, no output", {"Automation.TestCalc", "ReverseBytes", "b:010203"}, 0, ""},
      {"in/out given a value prints nothing", {"Automation.TestCalc", "Increment", "41"}, 0, ""},
      {"in/out given out", {"Automation.TestCalc", "Increment", "out"}, 0, "1\n"},
      {"property put", {"Automation.TestCalc", "Label", "s:first"}, 0, ""},
      {"retval only", {"Automation.TestCalc", "GetLabel"}, 0, "\n"},
      {"I2, BOOL, R4 and an out I4", {"Automation.TestCalc", "Narrow", "7", "1", "2.5", "out"}, 0, "1032\n"},
      {"BOOL false and a small R4", {"Automation.TestCalc", "Narrow", "-7", "0", "0.25", "out"}, 0, "-5\n"},
  };
  for (const Case& c : cases) check(c);
}

// A failure prints three lines: code, description and source. Where no source is known the third
// line is still written, so the expected text ends in two line breaks. Only the member's own error
// carries a source here, the versioned ProgID.
TEST_F(AutocallProgram, FailuresPrintTheHresultTheDescriptionAndTheSource) {
  // Numbers are not rounded or cut to fit: 1.5 for an I2 is a type mismatch, and 40000 is out of
  // range because an I2 ends at 32767. The hints on the error output count arguments from 1,
  // starting after the member name.
  const Case cases[] = {
      {"the member's own error", {"Automation.TestCalc", "Fail", "s:Disk full"}, 1,
       "HRESULT 0x80020009\nDisk full\nAutomation.TestCalc.1\n"},
      {"too few arguments", {"Automation.TestCalc", "Add", "1"}, 1, "HRESULT 0x8002000E\nInvalid number of parameters.\n\n",
       "Add takes 2 argument(s), got 1"},
      {"too many arguments", {"Automation.TestCalc", "Add", "1", "2", "3"}, 1,
       "HRESULT 0x8002000E\nInvalid number of parameters.\n\n", "Add takes 2 argument(s), got 3"},
      {"a string that is no number", {"Automation.TestCalc", "Add", "1", "s:abc"}, 1,
       "HRESULT 0x80020005\nType mismatch.\n\n", "argument 2 (s:abc) cannot be passed as R8"},
      {"a fraction for a short", {"Automation.TestCalc", "Narrow", "1.5", "0", "0", "out"}, 1,
       "HRESULT 0x80020005\nType mismatch.\n\n", "argument 1: 1.5 is not a whole number, and the parameter is I2"},
      {"too large for a short", {"Automation.TestCalc", "Narrow", "40000", "0", "0", "out"}, 1,
       "HRESULT 0x8002000A\nOut of present range.\n\n", "argument 1: 40000 does not fit the parameter's type I2"},
      {"out for an input", {"Automation.TestCalc", "Add", "out", "1"}, 1, "HRESULT 0x80020005\nType mismatch.\n\n",
       "argument 1: out names a result, but the parameter is an input of type R8"},
      {"null for a number", {"Automation.TestCalc", "Add", "null", "1"}, 1, "HRESULT 0x80020005\nType mismatch.\n\n",
       "argument 1 (null) cannot be passed as R8"},
      {"a number for an array", {"Automation.TestCalc", "CountTrue", "1", "out"}, 1,
       "HRESULT 0x80020008\nBad variable type.\n\n", "argument 1 (1) cannot be passed as ARRAY of BOOL"},
      {"unknown member", {"Automation.TestCalc", "Subtract", "1", "2"}, 1, "HRESULT 0x80020006\nUnknown name.\n\n",
       "Automation.TestCalc has no member \"Subtract\""},
      {"unknown ProgID", {"Automation.NoSuchCalc", "Add", "1", "2"}, 1, "HRESULT 0x800401F3\nInvalid class string\n\n",
       "no class is registered as \"Automation.NoSuchCalc\""},
  };
  for (const Case& c : cases) check(c);
}

// Code 2 together with empty standard output separates a wrong command line from a failed call,
// which gives 1 and HRESULT lines. The unreadable XY file belongs here too, because input files
// are read before the object is created.
TEST_F(AutocallProgram, BadCommandLinesCallNothing) {
  const Case cases[] = {
      {"nothing", {}, 2, "", "autocall: no ProgID was given\nUsage: autocall [--hex] PROGID METHOD [ARG ...]"},
      {"no method", {"Automation.TestCalc"}, 2, "", "autocall: no method was given"},
      {"unknown option", {"--decimal", "Automation.TestCalc", "Add"}, 2, "", "autocall: unknown option --decimal"},
      {"a bare word", {"Automation.TestCalc", "Concat", "s:a", "abc"}, 2, "",
       "autocall: argument 2: \"abc\" is not an argument: write a number, or s: before a string (s:abc)"},
      {"odd hex", {"Automation.TestCalc", "ReverseBytes", "b:abc"}, 2, "", "argument 1: \"b:abc\" is not a byte string"},
      {"a missing XY file", {"Automation.TestCalc", "Add", "xy:" + (m_folder / "none.xy").string(), "1"}, 2, "",
       "cannot read the XY file " + (m_folder / "none.xy").string()},
  };
  for (const Case& c : cases) check(c);
}

// Help that was asked for is a success and goes to standard output, unlike the usage text after a
// wrong command line. Only the syntax column is compared, so the explanations beside it can change
// freely.
TEST_F(AutocallProgram, HelpListsEveryArgumentKind) {
  const Outcome result = autocall({"--help"});
  EXPECT_EQ(result.code, 0);
  for (const char* syntax : {"123  -4  0.5  1e-3", "s:TEXT", "b:HEX", "xy:PATH", "null", "out"})
    EXPECT_THAT(result.out, HasSubstr(syntax));
}

// No module is registered for these ProgIDs; the program brings the classes along in its own
// process. Several outs print one per line in parameter order. Point indexes start at 1, so index
// 1 already fails on an empty object, and the host's own text and source reach the output.
TEST_F(AutocallProgram, OffersTheHostsInMemoryClasses) {
  check({"a new spectrum is empty", {"Lumeris.Spectrum", "GetNumberOfPoints"}, 0, "0\n"});
  check({"two outs", {"Lumeris.XYData", "GetYRange", "out", "out"}, 0, "0\n0\n"});
  check({"an index error from the host object", {"Lumeris.XYData", "GetX", "1"}, 1,
         "HRESULT 0x8002000B\nPoint index 1 is out of range (the object holds 0 points).\nLumeris\n"});
}

TEST_F(AutocallProgram, UnregisteringMakesTheProgIdUnknown) {
  // Shows that the ProgID works beforehand, so the failures below can only come from the
  // unregistration.
  check({"registered", {"Automation.TestCalc", "Add", "1", "2"}, 0, "3\n"});
  const Outcome result = run(kRegsvr32, {"/u", TEST_MODULE_PATH});
  // Fatal, because the checks below mean nothing if the module is still registered.
  ASSERT_EQ(result.code, 0) << result.err;
  check({"after /u", {"Automation.TestCalc", "Add", "1", "2"}, 1, "HRESULT 0x800401F3\nInvalid class string\n\n",
         "no class is registered as \"Automation.TestCalc\""});
  // The versioned ProgID has a registry key of its own, so its removal needs a separate check.
  check({"versioned after /u", {"Automation.TestCalc.1", "Add", "1", "2"}, 1,
         "HRESULT 0x800401F3\nInvalid class string\n\n", "no class is registered"});
}

TEST_F(AutocallProgram, StaleRegistrationsFailWithTheRuntimesCodes) {
  // Writes the two links activation follows: from ProgID to class id, and from class id to the
  // server's path. Without a server the first link still resolves, so the failure moves from the
  // name lookup to the creation of the object.
  auto progIdFor = [](const std::string& progId, const std::string& clsid, const std::optional<std::string>& server) {
    registry::setString(Hive::ClassesRoot, progId + "\\CLSID", "", clsid);
    if (server) registry::setString(Hive::ClassesRoot, "CLSID\\" + clsid + "\\InprocServer32", "", *server);
  };
  progIdFor("Stale.NoServer", "{11111111-2222-3333-4444-555555555501}", std::nullopt);
  progIdFor("Stale.NoExports", "{11111111-2222-3333-4444-555555555502}", NO_EXPORTS_MODULE_PATH);
  // Nothing creates this file, so the load fails on a path that is certain to be absent.
  progIdFor("Stale.Missing", "{11111111-2222-3333-4444-555555555503}", (m_folder / "gone.so").string());
  // The key exists but its text does not parse as a class id, so the outcome is the same code as
  // for an unknown ProgID.
  progIdFor("Stale.NotAGuid", "not a class id", std::nullopt);
  const Case cases[] = {
      {"class not registered", {"Stale.NoServer", "Add"}, 1, "HRESULT 0x80040154\nClass not registered\n\n"},
      {"module without exports", {"Stale.NoExports", "Add"}, 1, "HRESULT 0x800401F9\nError in the DLL\n\n",
       "does not export DllGetClassObject"},
      {"module gone", {"Stale.Missing", "Add"}, 1, "HRESULT 0x8007007E\nThe specified module could not be found.\n\n",
       (m_folder / "gone.so").string()},
      {"malformed class id", {"Stale.NotAGuid", "Add"}, 1, "HRESULT 0x800401F3\nInvalid class string\n\n",
       "no class is registered"},
  };
  for (const Case& c : cases) check(c);
}

}  // namespace
}  // namespace quorvex::autocall::testing

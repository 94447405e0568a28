/*
 * Checks the path from command-line words to the values and messages that come out of it. Most
 * tests run a table of cases through valueFor or the parse functions and compare type, value or
 * message, with the case name traced on failure. The AutocallXYArgument tests use real files in
 * the fixture's folder, because they follow an argument through load(), value() and finish() in
 * that order.
 */
#include "tools/autocall/Arguments.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "macro/host/HostInterfaces.h"
#include "platform/system/testing/ThrownMessage.h"
#include "tools/autocall/ProgramTestSupport.h"

namespace quorvex::autocall {
namespace {

using quorvex::testing::thrownMessage;

using namespace com;
using ::testing::HasSubstr;

// The value an argument passes for a parameter of this type and direction.
Variant valueFor(std::string_view text, const ParamInfo* declared) { return parseArgument(text)->value(declared); }

// Passing null to value() stands for an object that does not describe its members, so each row
// shows the type a kind falls back on.
TEST(AutocallArguments, RecognisesEachKindWithoutADeclaredType) {
  struct Case {
    const char* name;
    const char* text;
    VARTYPE vt;
    // Compared for VT_R8 and VT_BOOL rows and ignored for the others. True is -1 in automation, so
    // b:true expects -1 and not 1.
    double number;
    // The raw content of the BSTR. Text is stored as UTF-16, low byte first, so the 11 characters
    // of hello world make 22 bytes.
    std::string bytes;
    bool outSlot;
  };
  // Strings with zero bytes are given a length, since a plain literal would end at the first zero.
  // The literal for s:12 is in two pieces because \02 written together would be read as one octal
  // escape.
  const Case cases[] = {
      {"integer", "123", VT_R8, 123, "", false},
      {"negative", "-4", VT_R8, -4, "", false},
      {"fraction", "0.5", VT_R8, 0.5, "", false},
      {"exponent", "1e-3", VT_R8, 0.001, "", false},
      {"plus sign", "+2", VT_R8, 2, "", false},
      {"string", "s:hello world", VT_BSTR, 0, std::string("h\0e\0l\0l\0o\0 \0w\0o\0r\0l\0d\0", 22), false},
      {"digits as a string", "s:12", VT_BSTR, 0, std::string("1\0" "2\0", 4), false},
      {"empty string", "s:", VT_BSTR, 0, "", false},
      {"bytes of either case", "b:00ff1A", VT_BSTR, 0, std::string("\x00\xff\x1a", 3), false},
      {"no bytes", "b:", VT_BSTR, 0, "", false},
      {"Boolean", "b:true", VT_BOOL, -1, "", false},
      {"Boolean in any case", "b:FALSE", VT_BOOL, 0, "", false},
      {"null", "null", VT_NULL, 0, "", false},
      {"out", "out", VT_EMPTY, 0, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto argument = parseArgument(c.text);
    EXPECT_EQ(argument->text(), c.text);
    EXPECT_EQ(argument->isOutSlot(), c.outSlot);
    const Variant v = argument->value(nullptr);
    // Stops this test on a wrong type, because the checks below read the union member that belongs
    // to the expected one.
    ASSERT_EQ(v.vt, c.vt);
    if (c.vt == VT_R8) {
      EXPECT_EQ(v.dblVal, c.number);
    }
    if (c.vt == VT_BOOL) {
      EXPECT_EQ(v.boolVal, c.number);
    }
    if (c.vt == VT_BSTR) {
      ASSERT_NE(v.bstrVal, nullptr) << "an empty string is not a null one";
      EXPECT_EQ(bytesOf(v.bstrVal), c.bytes);
    }
  }
}

// Covers both ways a number can be refused: by the whole-number test in NumberArgument, and by the
// range check of VariantChangeType.
TEST(AutocallArguments, NumbersTakeTheDeclaredType) {
  struct Case {
    const char* name;
    const char* text;
    VARTYPE declared;
    VARTYPE vt;
    double value;  // as a double, or the HRESULT's bits when vt is VT_ERROR
  };
  // 0.5 and nan fail the whole-number test and give DISP_E_TYPEMISMATCH. 40000 and 3e9 are whole
  // but lie above 32767 and 2147483647, so they reach the conversion and give DISP_E_OVERFLOW.
  // 1e39 is beyond the float range of about 3.4e38.
  const Case cases[] = {
      {"I4", "123", VT_I4, VT_I4, 123},
      {"I4 from an exponent", "1e3", VT_I4, VT_I4, 1000},
      {"I2", "-4", VT_I2, VT_I2, -4},
      {"R4", "0.5", VT_R4, VT_R4, 0.5},
      {"R8", "1e-3", VT_R8, VT_R8, 0.001},
      {"BOOL true", "2", VT_BOOL, VT_BOOL, -1},
      {"BOOL false", "0", VT_BOOL, VT_BOOL, 0},
      {"VARIANT gets R8", "7", VT_VARIANT, VT_R8, 7},
      {"fraction for I4", "0.5", VT_I4, VT_ERROR, static_cast<std::uint32_t>(DISP_E_TYPEMISMATCH)},
      {"NaN for I4", "nan", VT_I4, VT_ERROR, static_cast<std::uint32_t>(DISP_E_TYPEMISMATCH)},
      {"too large for I2", "40000", VT_I2, VT_ERROR, static_cast<std::uint32_t>(DISP_E_OVERFLOW)},
      {"too small for I2", "-32769", VT_I2, VT_ERROR, static_cast<std::uint32_t>(DISP_E_OVERFLOW)},
      {"too large for I4", "3e9", VT_I4, VT_ERROR, static_cast<std::uint32_t>(DISP_E_OVERFLOW)},
      {"too large for R4", "1e39", VT_R4, VT_ERROR, static_cast<std::uint32_t>(DISP_E_OVERFLOW)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParamInfo declared{c.declared, In, false};
    if (c.vt == VT_ERROR) {
      try {
        valueFor(c.text, &declared);
        // Reached when no exception came, which is itself the failure.
        ADD_FAILURE() << "converted";
      } catch (const ArgumentError& e) {
        // A failure HRESULT is negative as a signed number while the table holds its bits as an
        // unsigned value, so both sides are cast to unsigned before they are compared.
        EXPECT_EQ(static_cast<std::uint32_t>(e.hr()), static_cast<std::uint32_t>(c.value));
        EXPECT_THAT(e.what(), HasSubstr(c.text));
        EXPECT_THAT(e.what(), HasSubstr(variantTypeName(c.declared)));
      }
      continue;
    }
    Variant v = valueFor(c.text, &declared);
    ASSERT_EQ(v.vt, c.vt);
    // Converting back to R8 lets one comparison serve I2, I4, R4 and BOOL. It is exact, so an R4
    // row needs a value that float holds exactly, such as 0.5; 0.1 would come back changed.
    Variant asDouble;
    ASSERT_EQ(VariantChangeType(&asDouble, &v, VT_R8), S_OK);
    EXPECT_EQ(asDouble.dblVal, c.value);
  }
}

// The string must come from the typed word: formatting the parsed number again could turn 1e-3
// into 0.001.
TEST(AutocallArguments, ANumberForAStringKeepsItsDigitsAsWritten) {
  const ParamInfo declared{VT_BSTR, In, false};
  const Variant v = valueFor("1e-3", &declared);
  ASSERT_EQ(v.vt, VT_BSTR);
  EXPECT_EQ(utf8FromBstr(v.bstrVal), "1e-3");
}

TEST(AutocallArguments, NullAndOutTakeTheDeclaredType) {
  struct Case {
    const char* name;
    const char* text;
    ParamInfo declared;
    VARTYPE vt;
  };
  const Case cases[] = {
      {"null string", "null", {VT_BSTR, In, false}, VT_BSTR},
      {"null object", "null", {VT_UNKNOWN, In, false}, VT_UNKNOWN},
      {"null dispatch", "null", {VT_DISPATCH, In, false}, VT_DISPATCH},
      {"null for a number is Null", "null", {VT_R8, In, false}, VT_NULL},
      {"out I4", "out", {VT_I4, Out, true}, VT_I4},
      {"out string", "out", {VT_BSTR, RetVal, true}, VT_BSTR},
      {"out VARIANT", "out", {VT_VARIANT, Out, true}, VT_EMPTY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Variant v = valueFor(c.text, &c.declared);
    EXPECT_EQ(v.vt, c.vt);
    // byref shares its storage with the other union members, so one check covers a zero I4, a null
    // string and a null object.
    EXPECT_EQ(v.byref, nullptr) << "zero, a null string or a null object";
  }
  // The last field is byPointer; false makes this a by-value input, which out must refuse.
  const ParamInfo input{VT_R8, In, false};
  try {
    valueFor("out", &input);
    ADD_FAILURE() << "out was accepted for an input";
  } catch (const ArgumentError& e) {
    EXPECT_EQ(e.hr(), DISP_E_TYPEMISMATCH);
    EXPECT_STREQ(e.what(), "out names a result, but the parameter is an input of type R8");
  }
}

TEST(AutocallArguments, RefusesTextsOfNoKind) {
  struct Case {
    const char* name;
    const char* text;
    const char* message;
  };
  // The first rows match no kind and get the general message from parseArgument. From odd hex on,
  // a prefix has matched and the message comes from that kind's recogniser. In chrom::1:0:0 the
  // three indexes are good, but nothing is left for the path.
  const Case cases[] = {
      {"a word", "abc", "\"abc\" is not an argument: write a number, or s: before a string (s:abc)"},
      {"empty", "", "\"\" is not an argument"},
      {"two points", "1.2.3", "\"1.2.3\" is not an argument"},
      {"decimal comma", "1,5", "\"1,5\" is not an argument"},
      {"two signs", "+-1", "\"+-1\" is not an argument"},
      {"hex number", "0x10", "\"0x10\" is not an argument"},
      {"upper-case prefix", "S:text", "\"S:text\" is not an argument"},
      {"upper-case word", "NULL", "\"NULL\" is not an argument"},
      {"odd hex", "b:abc", "\"b:abc\" is not a byte string: b: takes pairs of hex digits (b:00ff1a)"},
      {"not hex", "b:zz", "\"b:zz\" is not a byte string"},
      {"xy without a path", "xy:", "\"xy:\" names no file: write xy:PATH"},
      {"chrom without indexes", "chrom:run.mzML", "is not a chromatogram: write chrom:FILE:SAMPLE:PERIOD:EXPERIMENT"},
      {"chrom with a word index", "chrom:run.mzML:1:x:0", "is not a chromatogram"},
      {"chrom without a file", "chrom::1:0:0", "\"chrom::1:0:0\" names no file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string thrown = thrownMessage<UsageError>([&] { parseArgument(c.text); });
    EXPECT_THAT(thrown, HasSubstr(c.message));
  }
}

TEST(AutocallArguments, EveryKindIsInTheUsageTextAndNoTextIsOfTwoKinds) {
  const std::string usage = usageText();
  for (const ArgumentKind& kind : argumentKinds()) {
    EXPECT_THAT(usage, HasSubstr(std::string(kind.syntax)));
    EXPECT_THAT(usage, HasSubstr(std::string(kind.meaning)));
  }
  // Each text must be well formed, since a recogniser throws on a malformed one. The pairs b:00
  // and b:true, and null and s:null, are the ones that two kinds could most easily both claim.
  for (const char* text : {"123", "-4", "0.5", "1e-3", "s:1", "b:00", "b:true", "b:False", "xy:f", "null", "out", "s:null", "s:out"}) {
    SCOPED_TRACE(text);
    int kinds = 0;
    // Asks each kind instead of stopping at the first match as parseArgument does, so an overlap
    // hidden by the table order still shows.
    for (const ArgumentKind& kind : argumentKinds())
      if (kind.recognise(text)) ++kinds;
    EXPECT_EQ(kinds, 1);
  }
}

TEST(AutocallCommandLine, TakesOptionsBeforeTheProgId) {
  CommandLine line = parseCommandLine({"--hex", "Automation.TestCalc", "Concat", "s:a", "-4"});
  EXPECT_TRUE(line.hex);
  EXPECT_FALSE(line.help);
  EXPECT_EQ(line.progId, "Automation.TestCalc");
  EXPECT_EQ(line.method, "Concat");
  ASSERT_EQ(line.arguments.size(), 2u);
  EXPECT_EQ(line.arguments[0]->text(), "s:a");
  EXPECT_EQ(line.arguments[1]->text(), "-4");

  line = parseCommandLine({"Automation.TestCalc", "GetLabel"});
  EXPECT_FALSE(line.hex);
  EXPECT_TRUE(line.arguments.empty());

  // Without the leading -- the same ProgID would be refused as an unknown option.
  line = parseCommandLine({"--", "--odd.progid", "M"});
  EXPECT_EQ(line.progId, "--odd.progid");

  // No ProgID or method is given: --help returns before either is asked for.
  EXPECT_TRUE(parseCommandLine({"--help"}).help);
}

TEST(AutocallCommandLine, RefusesIncompleteOrUnknownCommandLines) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    const char* message;
  };
  // With --hex alone the option loop uses up the list, so the ProgID is what is missing. In the
  // last row the loop ended at P, so --hex is parsed as the second argument.
  const Case cases[] = {
      {"nothing", {}, "no ProgID was given"},
      {"only options", {"--hex"}, "no ProgID was given"},
      {"no method", {"Automation.TestCalc"}, "no method was given"},
      {"empty ProgID", {"", "Add"}, "the ProgID is empty"},
      {"empty method", {"P", ""}, "the method name is empty"},
      {"unknown option", {"--verbose", "P", "M"}, "unknown option --verbose"},
      {"an option after the method is an argument", {"P", "M", "1", "--hex"}, "argument 2: \"--hex\" is not an argument"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string thrown = thrownMessage<UsageError>([&] { parseCommandLine(c.arguments); });
    EXPECT_THAT(thrown, HasSubstr(c.message));
  }
}

class AutocallXYArgument : public testing::ProgramTest {};

TEST_F(AutocallXYArgument, LoadsAnObjectAndWritesItBackAfterTheCall) {
  const auto path = m_folder / "data.xy";
  // The second row has a third column, the user value that is read back below; the first row
  // leaves it out.
  testing::writeFile(path, "#title\tT\n1\t10\n2\t20\t3\n");
  auto argument = parseArgument("xy:" + path.string());
  // value() copies what load() read into the new object, so it has to come first.
  argument->load();
  const ParamInfo declared{VT_UNKNOWN, In, false};
  Variant v = argument->value(&declared);
  ASSERT_EQ(v.vt, VT_UNKNOWN);
  ComPtr<host::HostXYData> data;
  ASSERT_EQ(v.punkVal->QueryInterface(host::HostXYData::kIID, data.putVoid()), S_OK);
  std::int32_t count = 0;
  ASSERT_EQ(data->GetNumberOfPoints(&count), S_OK);
  EXPECT_EQ(count, 2);
  std::int32_t user = 0;
  // Points are counted from 1 here: index 2 is the row 2, 20, 3.
  ASSERT_EQ(data->GetUserValue(2, &user), S_OK);
  EXPECT_EQ(user, 3);
  Bstr title;
  ASSERT_EQ(data->GetTitle(title.put()), S_OK);
  EXPECT_EQ(title.utf8(), "T");

  // Three kinds of change, to a point, to the number of points and to the title, so that finish()
  // is seen to take all of them from the object.
  ASSERT_EQ(data->SetY(1, 0.5), S_OK);
  ASSERT_EQ(data->AddPoint(3, 30), S_OK);
  ASSERT_EQ(data->AppendToTitle(Bstr(", changed").get()), S_OK);
  EXPECT_EQ(testing::readFile(path), "#title\tT\n1\t10\n2\t20\t3\n") << "nothing is written before finish()";
  argument->finish();
  // On writing, each row gets its user value, so rows that had none now end in 0.
  EXPECT_EQ(testing::readFile(path), "#title\tT, changed\n1\t0.5\t0\n2\t20\t3\n3\t30\t0\n");

  // The same object again, as IDispatch when the parameter says so.
  const ParamInfo dispatch{VT_DISPATCH, In, false};
  Variant d = argument->value(&dispatch);
  ASSERT_EQ(d.vt, VT_DISPATCH);
  // Equal pointers show that value() returned the object made by the first call and not a new one.
  EXPECT_EQ(d.pdispVal, static_cast<IDispatch*>(data.get()));
}

TEST_F(AutocallXYArgument, AnUnreadableFileIsAUsageError) {
  testing::writeFile(m_folder / "bad.xy", "1\n");
  // bad.xy has a row with a single column and missing.xy is not created, so one fails on its
  // content and the other on opening.
  for (const char* name : {"bad.xy", "missing.xy"}) {
    SCOPED_TRACE(name);
    auto argument = parseArgument("xy:" + (m_folder / name).string());
    // Parsing stays outside the lambda because it does not touch the file; the error has to come
    // from load().
    const std::string thrown = thrownMessage<UsageError>([&] { argument->load(); });
    EXPECT_THAT(thrown, HasSubstr((m_folder / name).string()));
  }
}

}  // namespace
}  // namespace quorvex::autocall

/*
 * Implements a registry command line with the verbs add, query, delete and export. runReg picks
 * the handler from the first word; each handler parses its options, answers a help request,
 * resolves the key name and then works through the registry functions. Errors travel as
 * exceptions: Failure and RegistryError become an "ERROR:" line and exit code 1 in runReg alone. A
 * declined question also returns 1 but prints to the normal output. Query, delete and export show
 * keys in their stored spelling, which storedPath looks up without regard to ASCII case.
 */
#include "tools/reg/RegCommand.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <istream>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>

#include "platform/registry/Registry.h"
#include "platform/system/AsciiCase.h"

namespace quorvex::regtool {
namespace {

namespace fs = std::filesystem;
using registry::Hive;
using registry::NamedValue;
using registry::Value;
using registry::ValueType;

constexpr const char* kSuccess = "The operation completed successfully.";
constexpr const char* kNotFound = "The system was unable to find the specified registry key or value.";
constexpr const char* kCanceled = "The operation was canceled by the user.";

// A failure that ends the command: printed as "ERROR: " + message on the error stream.
struct Failure {
  std::string message;
};

Failure syntaxError(const std::string& verb) {
  return Failure{"Invalid syntax.\nType \"REG " + quorvex::system::asciiUpper(verb) + " /?\" for usage."};
}

Failure keyNameError(const std::string& verb) {
  return Failure{"Invalid key name.\nType \"REG " + quorvex::system::asciiUpper(verb) + " /?\" for usage."};
}

struct KeyName {
  Hive hive;
  std::string path;  // below the root, without surrounding backslashes; "" is the root
};

std::optional<KeyName> parseKeyName(const std::string& text) {
  const auto slash = text.find('\\');
  const auto hive = registry::parseHiveName(text.substr(0, slash));
  if (!hive) return std::nullopt;
  std::string path = slash == std::string::npos ? std::string() : text.substr(slash + 1);
  const auto first = path.find_first_not_of('\\');
  if (first == std::string::npos) return KeyName{*hive, ""};
  path = path.substr(first, path.find_last_not_of('\\') - first + 1);
  if (path.find("\\\\") != std::string::npos) return std::nullopt;
  return KeyName{*hive, path};
}

// The key's path with every name in the case it is stored in; the key must exist.
std::string storedPath(const KeyName& key) {
  // Walks down one level per name, listing the subkeys of the path found so far and taking the
  // first that matches in lower case. "soft\app" becomes "Soft\App" if those are the stored names.
  // With no match the typed spelling stays, so a missing key gives no error here.
  std::string stored;
  std::size_t start = 0;
  while (start < key.path.size()) {
    const auto end = std::min(key.path.find('\\', start), key.path.size());
    const std::string wanted = quorvex::system::asciiLower(key.path.substr(start, end - start));
    std::string found = key.path.substr(start, end - start);
    for (const std::string& name : registry::subkeyNames(key.hive, stored)) {
      if (quorvex::system::asciiLower(name) == wanted) {
        found = name;
        break;
      }
    }
    stored += (stored.empty() ? "" : "\\") + found;
    start = end + 1;
  }
  return stored;
}

std::string fullName(Hive hive, const std::string& path) {
  return registry::hiveName(hive) + (path.empty() ? "" : "\\" + path);
}

std::string childPath(const std::string& parent, const std::string& child) {
  return parent.empty() ? child : parent + "\\" + child;
}

std::string displayName(const std::string& valueName) {
  return valueName.empty() ? "(Default)" : valueName;
}

// width is a minimum, padded with zeros: 26 gives "1a" for width 1 and "0000001a" for width 8. A
// 32-bit number needs at most eight digits, so the buffer suffices for the widths used here.
std::string hexNumber(uint32_t number, int width) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*x", width, number);
  return buffer;
}

void printValue(std::ostream& out, const NamedValue& value) {
  out << "    " << displayName(value.name) << "    ";
  if (value.value.type == ValueType::Dword) {
    out << "REG_DWORD    0x" << hexNumber(value.value.number, 1) << "\n";
  } else {
    out << "REG_SZ    " << value.value.text << "\n";
  }
}

// An empty name looks for the default value. The result carries the name as stored, not as typed,
// and that is what the callers print.
std::optional<NamedValue> findValue(Hive hive, const std::string& path, const std::string& name) {
  const std::string wanted = quorvex::system::asciiLower(name);
  for (NamedValue& value : registry::valuesOf(hive, path)) {
    if (quorvex::system::asciiLower(value.name) == wanted) return std::move(value);
  }
  return std::nullopt;
}

// Asks until the answer is yes or no; end of input counts as no.
bool confirm(std::istream& in, std::ostream& out, const std::string& question) {
  while (true) {
    out << question << " (Yes/No)? " << std::flush;
    std::string answer;
    if (!std::getline(in, answer)) {
      out << "\n";
      return false;
    }
    const auto first = answer.find_first_not_of(" \t\r");
    const auto last = answer.find_last_not_of(" \t\r");
    // Trimming and lower-casing let " YES" count as yes; a blank line or any other word asks
    // again.
    answer = first == std::string::npos ? "" : quorvex::system::asciiLower(answer.substr(first, last - first + 1));
    if (answer == "y" || answer == "yes") return true;
    if (answer == "n" || answer == "no") return false;
  }
}

// Options of one verb: names without the leading "/" or "-", lower case.
struct OptionTable {
  std::set<std::string> withValue;
  std::set<std::string> flags;
};

// What parseOptions makes of the words after the verb. An option sits in values or in flags,
// depending on the verb's table, and is accepted once at most; has() looks in both.
struct Parsed {
  std::vector<std::string> positionals;
  std::map<std::string, std::string> values;
  std::set<std::string> flags;
  bool help = false;

  std::optional<std::string> value(const std::string& name) const {
    const auto found = values.find(name);
    return found == values.end() ? std::nullopt : std::optional<std::string>(found->second);
  }
  bool has(const std::string& name) const { return flags.count(name) > 0 || values.count(name) > 0; }
};

// A word is an option only when it names one of the verb's options, so that file paths
// beginning with "/" stay positional.
Parsed parseOptions(const std::vector<std::string>& arguments, const std::string& verb, const OptionTable& options) {
  Parsed parsed;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    const bool optionLike = word.size() > 1 && (word[0] == '/' || word[0] == '-');
    const std::string name = optionLike ? quorvex::system::asciiLower(word.substr(1)) : std::string();
    if (optionLike && name == "?") {
      parsed.help = true;
    } else if (optionLike && options.withValue.count(name)) {
      // The following word is taken as the value whatever it looks like, so "/d /f" sets the data
      // to "/f" and forces nothing. A repeated option, or one at the end with no value after it,
      // is a syntax error.
      if (parsed.has(name) || i + 1 >= arguments.size()) throw syntaxError(verb);
      parsed.values[name] = arguments[++i];
    } else if (optionLike && options.flags.count(name)) {
      if (parsed.has(name)) throw syntaxError(verb);
      parsed.flags.insert(name);
    } else {
      // A word that looks like an option but is not in the verb's table lands here too and counts
      // towards the number of positionals the handlers check.
      parsed.positionals.push_back(word);
    }
  }
  return parsed;
}

KeyName keyArgument(const Parsed& parsed, const std::string& verb) {
  const auto key = parseKeyName(parsed.positionals.at(0));
  if (!key) throw keyNameError(verb);
  return *key;
}

int exclusiveCount(const Parsed& parsed, std::initializer_list<const char*> names) {
  int count = 0;
  for (const char* name : names) count += parsed.has(name) ? 1 : 0;
  return count;
}

// Accumulates digit by digit and checks the range after each step, so the 64-bit number cannot
// overflow however long the text is: "4294967296" fails at its last digit. "0x1F" gives 1 * 16 +
// 15 = 31. Empty data means 0, and signs or blanks are refused.
uint32_t parseDword(const std::string& text) {
  const Failure invalid{"Invalid REG_DWORD data '" + text +
                        "': give a whole number from 0 to 4294967295, or a hexadecimal number beginning with 0x."};
  if (text.empty()) return 0;
  // A bare "0x" is not long enough to count as hexadecimal and then fails as decimal because of
  // the x.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  const std::string allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
  if (digits.empty() || digits.find_first_not_of(allowed) != std::string::npos) throw invalid;
  unsigned long long number = 0;
  for (char c : digits) {
    const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    number = number * (hex ? 16 : 10) + static_cast<unsigned>(digit);
    if (number > 0xFFFFFFFFull) throw invalid;
  }
  return static_cast<uint32_t>(number);
}

// printUsage picks entries by position, so the order add, query, delete, export must match its
// index.
const char* kUsage[] = {
    "REG ADD KeyName [/v ValueName | /ve] [/t Type] [/d Data] [/f]\n"
    "  Adds a key, or sets a value of a key. Type is REG_SZ (the default) or REG_DWORD;\n"
    "  REG_DWORD data is decimal or hexadecimal with 0x. /f overwrites without asking.\n",
    "REG QUERY KeyName [/v ValueName | /ve] [/s]\n"
    "  Lists the values and subkeys of a key; /s lists everything below it.\n",
    "REG DELETE KeyName [/v ValueName | /ve | /va] [/f]\n"
    "  Deletes a key and everything below it, one value, the default value (/ve) or all\n"
    "  values of the key (/va). /f deletes without asking.\n",
    "REG EXPORT KeyName FileName [/y]\n"
    "  Writes the key and everything below it to a .reg file; /y overwrites without asking.\n",
};

void printUsage(std::ostream& out, const std::string& verb) {
  const std::string v = quorvex::system::asciiLower(verb);
  if (v == "add" || v == "query" || v == "delete" || v == "export") {
    const int index = v == "add" ? 0 : v == "query" ? 1 : v == "delete" ? 2 : 3;
    out << kUsage[index];
    return;
  }
  out << "REG Operation [Parameter List]\n"
         "  Operation  ADD | QUERY | DELETE | EXPORT\n"
         "  KeyName    ROOTKEY\\SubKey, ROOTKEY one of HKCU, HKLM, HKCR\n"
         "             (or HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT)\n\n";
  for (const char* usage : kUsage) out << usage;
}

int runAdd(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out) {
  const std::string verb = "add";
  const Parsed parsed = parseOptions(arguments, verb, OptionTable{{"v", "t", "d"}, {"ve", "f"}});
  if (parsed.help) {
    printUsage(out, verb);
    return 0;
  }
  if (parsed.positionals.size() != 1 || exclusiveCount(parsed, {"v", "ve"}) > 1) throw syntaxError(verb);
  const KeyName key = keyArgument(parsed, verb);

  // Any of /v, /ve, /t or /d means a value is to be written; /t or /d without a name sets the
  // default value. With none of them the command only creates the key.
  const bool setsValue = parsed.has("v") || parsed.has("ve") || parsed.has("t") || parsed.has("d");
  if (!setsValue) {
    registry::createKey(key.hive, key.path);
    out << kSuccess << "\n";
    return 0;
  }
  const std::string type = quorvex::system::asciiUpper(parsed.value("t").value_or("REG_SZ"));
  Value value;
  if (type == "REG_SZ") {
    value.type = ValueType::String;
    value.text = parsed.value("d").value_or("");
  } else if (type == "REG_DWORD") {
    value.type = ValueType::Dword;
    // Data is checked before the overwrite question, so bad input fails without asking the user
    // anything.
    value.number = parseDword(parsed.value("d").value_or(""));
  } else {
    throw Failure{"Unsupported value type '" + parsed.value("t").value_or("") +
                  "': the registry holds REG_SZ and REG_DWORD values only."};
  }
  const std::string name = parsed.value("v").value_or("");
  // The order matters: /f skips the lookup, and the question is asked only if the value already
  // exists. Declining returns before the value is set.
  if (!parsed.has("f") && registry::queryValue(key.hive, key.path, name) &&
      !confirm(in, out, "Value " + displayName(name) + " exists, overwrite")) {
    out << kCanceled << "\n";
    return 1;
  }
  registry::setValue(key.hive, key.path, name, value);
  out << kSuccess << "\n";
  return 0;
}

// Prints a key before its subkeys, depth first, until it meets keys without subkeys. path should
// already be in stored spelling, as it is printed as given.
void queryTree(std::ostream& out, Hive hive, const std::string& path) {
  out << "\n" << fullName(hive, path) << "\n";
  for (const NamedValue& value : registry::valuesOf(hive, path)) printValue(out, value);
  for (const std::string& child : registry::subkeyNames(hive, path)) queryTree(out, hive, childPath(path, child));
}

// Prints the key heading only where the value is found, and adds up the matches of the whole
// subtree for the closing line and the exit code.
int searchTree(std::ostream& out, Hive hive, const std::string& path, const std::string& name) {
  int matches = 0;
  if (const auto value = findValue(hive, path, name)) {
    out << "\n" << fullName(hive, path) << "\n";
    printValue(out, *value);
    ++matches;
  }
  for (const std::string& child : registry::subkeyNames(hive, path)) matches += searchTree(out, hive, childPath(path, child), name);
  return matches;
}

int runQuery(const std::vector<std::string>& arguments, std::ostream& out) {
  const std::string verb = "query";
  const Parsed parsed = parseOptions(arguments, verb, OptionTable{{"v"}, {"ve", "s"}});
  if (parsed.help) {
    printUsage(out, verb);
    return 0;
  }
  if (parsed.positionals.size() != 1 || exclusiveCount(parsed, {"v", "ve"}) > 1) throw syntaxError(verb);
  const KeyName key = keyArgument(parsed, verb);
  if (!registry::keyExists(key.hive, key.path)) throw Failure{kNotFound};
  const std::string path = storedPath(key);
  const bool oneValue = parsed.has("v") || parsed.has("ve");
  const std::string name = parsed.value("v").value_or("");

  if (parsed.has("s")) {
    if (!oneValue) {
      queryTree(out, key.hive, path);
      return 0;
    }
    const int matches = searchTree(out, key.hive, path, name);
    out << "\nEnd of search: " << matches << " match(es) found.\n";
    // A search without matches prints its count as usual, with no error line, yet returns 1.
    return matches > 0 ? 0 : 1;
  }
  if (oneValue) {
    const auto value = findValue(key.hive, path, name);
    // An unset default value is not a failure: it is shown as not set and the command succeeds. A
    // missing named value is an error.
    if (!value && !name.empty()) throw Failure{kNotFound};
    out << "\n" << fullName(key.hive, path) << "\n";
    if (value) {
      printValue(out, *value);
    } else {
      out << "    (Default)    REG_SZ    (value not set)\n";
    }
    return 0;
  }
  out << "\n" << fullName(key.hive, path) << "\n";
  for (const NamedValue& value : registry::valuesOf(key.hive, path)) printValue(out, value);
  const auto children = registry::subkeyNames(key.hive, path);
  if (!children.empty()) out << "\n";
  for (const std::string& child : children) out << fullName(key.hive, childPath(path, child)) << "\n";
  return 0;
}

int runDelete(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out) {
  const std::string verb = "delete";
  const Parsed parsed = parseOptions(arguments, verb, OptionTable{{"v"}, {"ve", "va", "f"}});
  if (parsed.help) {
    printUsage(out, verb);
    return 0;
  }
  if (parsed.positionals.size() != 1 || exclusiveCount(parsed, {"v", "ve", "va"}) > 1) throw syntaxError(verb);
  const KeyName key = keyArgument(parsed, verb);
  if (!registry::keyExists(key.hive, key.path)) throw Failure{kNotFound};
  const std::string path = storedPath(key);
  const std::string full = fullName(key.hive, path);
  const bool force = parsed.has("f");

  if (parsed.has("v") || parsed.has("ve")) {
    const std::string name = parsed.value("v").value_or("");
    const auto value = findValue(key.hive, path, name);
    // Looked up before asking, so no question is put about a value that is not there, and the
    // question can show the stored name.
    if (!value) throw Failure{kNotFound};
    if (!force && !confirm(in, out, "Delete the registry value " + displayName(value->name))) {
      out << kCanceled << "\n";
      return 1;
    }
    // The value may have gone while the question was open, so the result of the deletion is
    // checked again.
    if (!registry::deleteValue(key.hive, path, name)) throw Failure{kNotFound};
  } else if (parsed.has("va")) {
    if (!force && !confirm(in, out, "Delete all values under the registry key " + full)) {
      out << kCanceled << "\n";
      return 1;
    }
    registry::deleteAllValues(key.hive, path);
  } else {
    // An empty path means the root itself, which is refused even with /f.
    if (path.empty()) throw Failure{"The root of " + registry::hiveName(key.hive) + " cannot be deleted."};
    if (!force && !confirm(in, out, "Permanently delete the registry key " + full)) {
      out << kCanceled << "\n";
      return 1;
    }
    if (!registry::deleteKeyTree(key.hive, path)) throw Failure{kNotFound};
  }
  out << kSuccess << "\n";
  return 0;
}

// Backslash and quote each get a backslash in front: C:\a becomes "C:\\a". Line breaks pass
// through unchanged, which is why regData sends such text down another path.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// UTF-8 to UTF-16 code units; a byte that starts no valid sequence becomes U+FFFD.
std::vector<uint16_t> utf16(const std::string& text) {
  std::vector<uint16_t> units;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // The lead byte's top bits give the sequence length: 110 means 2, 1110 means 3, 11110 means 4.
    // Stray continuation bytes and other values get 0, which is invalid.
    const int length = byte < 0x80 ? 1 : (byte >> 5) == 6 ? 2 : (byte >> 4) == 14 ? 3 : (byte >> 3) == 30 ? 4 : 0;
    uint32_t code = length == 1 ? byte : length == 2 ? byte & 0x1F : length == 3 ? byte & 0x0F : byte & 0x07;
    bool valid = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
    for (int k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      valid = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    // Rejects overlong forms, surrogates and codes past the Unicode range. The bytes C0 80 would
    // decode to 0, below the minimum 0x80 for two bytes, so each of them becomes U+FFFD.
    const uint32_t minimum = length == 2 ? 0x80 : length == 3 ? 0x800 : length == 4 ? 0x10000 : 0;
    valid = valid && code >= minimum && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    if (!valid) {
      units.push_back(0xFFFD);
      // Advances one byte only, so a valid character right after a broken lead byte is still
      // decoded.
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      // Codes past 0xFFFF need a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose upper bits
      // give 0xD83D and whose lower ten give 0xDE00.
      code -= 0x10000;
      units.push_back(static_cast<uint16_t>(0xD800 + (code >> 10)));
      units.push_back(static_cast<uint16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      units.push_back(static_cast<uint16_t>(code));
    }
    i += static_cast<std::size_t>(length);
  }
  return units;
}

// The data part of a .reg value line. A string holding a line break or a NUL cannot be written
// in quotes without breaking the file, so it goes out in the format's hex(1) form (UTF-16LE
// with its terminating NUL), which importers read back as the same string.
std::string regData(const Value& value) {
  if (value.type == ValueType::Dword) return "dword:" + hexNumber(value.number, 8);
  // The length 3 is needed: without it the set would end before the NUL, and NULs would not be
  // searched for.
  if (value.text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos) return quoted(value.text);
  std::string out = "hex(1):";
  std::vector<uint16_t> units = utf16(value.text);
  units.push_back(0);
  for (std::size_t i = 0; i < units.size(); ++i) {
    // Low byte first: a line feed, 0x000A, goes out as 0a,00 and the terminator as 00,00.
    out += (i ? "," : "") + hexNumber(units[i] & 0xFFu, 2) + "," + hexNumber(units[i] >> 8u, 2);
  }
  return out;
}

void exportTree(std::string& text, Hive hive, const std::string& path) {
  // The header line is written even for a key without values, so empty keys appear in the export.
  // Parents come before their subkeys.
  text += "[" + fullName(hive, path) + "]\r\n";
  for (const NamedValue& value : registry::valuesOf(hive, path)) {
    text += (value.name.empty() ? std::string("@") : quoted(value.name)) + "=" + regData(value.value) + "\r\n";
  }
  text += "\r\n";
  for (const std::string& child : registry::subkeyNames(hive, path)) exportTree(text, hive, childPath(path, child));
}

int runExport(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out) {
  const std::string verb = "export";
  const Parsed parsed = parseOptions(arguments, verb, OptionTable{{}, {"y"}});
  if (parsed.help) {
    printUsage(out, verb);
    return 0;
  }
  if (parsed.positionals.size() != 2) throw syntaxError(verb);
  const KeyName key = keyArgument(parsed, verb);
  // exportText reports a missing key with std::runtime_error, which runReg has no handler for, so
  // the key is checked here first.
  if (!registry::keyExists(key.hive, key.path)) throw Failure{kNotFound};
  // The whole text is built before the file is asked about or opened, so a registry error leaves
  // an existing file untouched.
  const std::string text = exportText(fullName(key.hive, key.path));

  const fs::path file = parsed.positionals[1];
  std::error_code error;
  if (fs::exists(file, error) && !parsed.has("y") &&
      !confirm(in, out, "File " + file.string() + " already exists. Overwrite")) {
    out << kCanceled << "\n";
    return 1;
  }
  std::ofstream stream(file, std::ios::binary | std::ios::trunc);
  stream << text;
  stream.close();
  // Checked after close, because buffered data may only then reach the file and fail.
  if (!stream) throw Failure{"Cannot write the file '" + file.string() + "'."};
  out << kSuccess << "\n";
  return 0;
}

}  // namespace

// Reports bad names and missing keys with standard exceptions, since Failure is local to this file
// and callers elsewhere could not catch it by type.
std::string exportText(const std::string& keyName) {
  const auto key = parseKeyName(keyName);
  if (!key) throw std::invalid_argument("Invalid key name '" + keyName + "'.");
  if (!registry::keyExists(key->hive, key->path)) throw std::runtime_error(kNotFound);
  std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
  exportTree(text, key->hive, storedPath(*key));
  return text;
}

int runReg(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out, std::ostream& err) {
  try {
    if (arguments.empty()) throw Failure{"Invalid syntax.\nType \"REG /?\" for usage."};
    const std::string verb = quorvex::system::asciiLower(arguments[0]);
    if (verb == "/?" || verb == "-?") {
      printUsage(out, "");
      return 0;
    }
    if (verb == "add") return runAdd(arguments, in, out);
    if (verb == "query") return runQuery(arguments, out);
    if (verb == "delete") return runDelete(arguments, in, out);
    if (verb == "export") return runExport(arguments, in, out);
    throw Failure{"Invalid syntax.\nType \"REG /?\" for usage."};
  } catch (const Failure& failure) {
    err << "ERROR: " << failure.message << "\n";
  } catch (const registry::RegistryError& e) {
    err << "ERROR: " << e.what() << "\n";
  }
  return 1;
}

}  // namespace quorvex::regtool

#pragma once
// The `reg` command: add, query, delete and export registry keys with the syntax and output of
// the desktop tool of that name.

#include <iosfwd>
#include <string>
#include <vector>

namespace quorvex::regtool {

// Runs one command; `arguments` are the words after the program name ("add", "HKCU\\Software",
// "/v", ...). Questions ("overwrite (Yes/No)?") are answered from `in`; results go to `out`,
// "ERROR: ..." lines to `err`. Returns the process exit code: 0 on success, 1 on failure or
// when the user declines.
int runReg(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out, std::ostream& err);

// The .reg text (CR LF line ends) for a key and everything below it, as `reg export` writes it.
// `keyName` is the full key name with its root ("HKEY_CURRENT_USER\\Software\\Telvan").
// Throws std::invalid_argument when the name is not a valid key, std::runtime_error when the key
// does not exist.
std::string exportText(const std::string& keyName);

}  // namespace quorvex::regtool

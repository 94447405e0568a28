#pragma once
// The command line of autocall and the kinds of argument it passes:
//
//   autocall [--hex] PROGID METHOD [ARG ...]
//
// Each ARG is recognised by one entry of argumentKinds(); the usage text is
// made from the same table, so a new kind of argument is one entry there and
// one Argument class. An argument becomes a value only once the member's
// declared parameter type is known (Argument::value).
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/Dispatch.h"
#include "platform/automation/Variant.h"

namespace quorvex::autocall {

// The command line (or an input file it names) is wrong; nothing was called.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value that cannot take the declared type, with the HRESULT that
// automation gives for it (DISP_E_TYPEMISMATCH, DISP_E_OVERFLOW).
class ArgumentError : public std::runtime_error {
 public:
  ArgumentError(com::HRESULT hr, const std::string& why) : std::runtime_error(why), m_hr(hr) {}
  com::HRESULT hr() const { return m_hr; }

 private:
  com::HRESULT m_hr;
};

// One argument as written.
class Argument {
 public:
  explicit Argument(std::string text) : m_text(std::move(text)) {}
  Argument(const Argument&) = delete;
  Argument& operator=(const Argument&) = delete;
  virtual ~Argument() = default;

  const std::string& text() const { return m_text; }

  // Reads whatever input the argument names, before any object is created.
  // Throws UsageError when it cannot.
  virtual void load() {}
  // The plain value to pass for a parameter declared as `declared` (null
  // when the object does not describe its members). The caller passes it
  // by reference when the parameter is out or in/out. Throws ArgumentError.
  virtual com::Variant value(const com::ParamInfo* declared) = 0;
  // After a successful call: hands results back to where the argument came
  // from. Throws std::runtime_error when it cannot.
  virtual void finish() {}
  // True for `out`: a place for a result, with no value of its own.
  virtual bool isOutSlot() const { return false; }

 private:
  std::string m_text;
};

struct ArgumentKind {
  std::string_view syntax;   // as the usage text shows it: "s:TEXT"
  std::string_view meaning;  // "a string"
  // The argument when `text` is of this kind, null when it is not. Throws
  // UsageError when the text is of this kind but malformed.
  std::unique_ptr<Argument> (*recognise)(std::string_view text);
};

// Every kind, in the order of the usage text. No text is of two kinds.
const std::vector<ArgumentKind>& argumentKinds();

// Throws UsageError for a text of no kind.
std::unique_ptr<Argument> parseArgument(std::string_view text);

struct CommandLine {
  bool hex = false;   // strings are printed as lower-case hex bytes
  bool help = false;  // --help: print the usage text and call nothing
  std::string progId;
  std::string method;
  std::vector<std::unique_ptr<Argument>> arguments;
};

// Options come before PROGID; "--" ends them. Throws UsageError.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

std::string usageText();

// "I4", "BSTR", "ARRAY of BOOL" ... for messages.
std::string variantTypeName(com::VARTYPE vt);

}  // namespace quorvex::autocall

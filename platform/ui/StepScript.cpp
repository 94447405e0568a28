/*
 * Turns the text of a step script into a list of steps and plays them against forms, message
 * boxes, file dialogs and folder choosers. parseSteps checks the whole text up front, so a
 * malformed step stops a script before it starts. StepRunner then holds one position in the list
 * that all kinds of dialog share; a dialog takes the step in front or fails if that step does not
 * suit it. The position moves on before a form step acts, because a click may open a dialog that
 * needs the next step at once.
 */
#include "platform/ui/StepScript.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "platform/system/AsciiCase.h"

namespace quorvex::ui {
namespace {

std::string inQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

bool isSpace(char c) { return c == ' ' || c == '\t'; }

// Also drops "\r", so a script with Windows line ends works; stepTextOf reads files in binary mode
// and keeps them.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (isSpace(text.front()) || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (isSpace(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Runs after a step has been cut and trimmed, so an escaped line break or tab at the end of an
// argument survives. A lone backslash at the end stays. Backslashes in a path must be doubled:
// C:\\new gives C:\new, while C:\new gives a line break after the colon.
std::string unescape(std::string_view text) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      result += text[i];
      continue;
    }
    const char c = text[++i];
    switch (c) {
      case 'n': result += '\n'; break;
      case 'r': result += '\r'; break;
      case 't': result += '\t'; break;
      default: result += c; break;  // "\;", "\\" and any other escaped character stand for themselves
    }
  }
  return result;
}

// Splits off the first word; the rest starts after the spaces that follow it.
std::pair<std::string_view, std::string_view> firstWord(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() && !isSpace(text[end])) ++end;
  std::size_t rest = end;
  while (rest < text.size() && isSpace(text[rest])) ++rest;
  return {text.substr(0, end), text.substr(rest)};
}

[[noreturn]] void badStep(const Step& step, const std::string& why) {
  throw std::invalid_argument(step.describe() + ": " + why);
}

void parseControlName(Step& step, std::string_view token) {
  if (token.empty()) badStep(step, "a control name is missing");
  const auto open = token.find('(');
  if (open == std::string_view::npos) {
    step.target = std::string(token);
    return;
  }
  if (open == 0 || token.back() != ')') badStep(step, "write a member of a control array as NAME(INDEX)");
  // For "Opt(2)" the bracket is at 3 and the size is 6, so one character from position 4 is taken:
  // "2". The closing bracket checked above keeps the length from going below zero.
  const std::string_view digits = token.substr(open + 1, token.size() - open - 2);
  int index = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  // from_chars stops at the first character it can't use and still reports success, so "2x" is
  // caught only by comparing ptr with the end. "-1" parses too, and would otherwise mean no index.
  if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size() || index < 0)
    badStep(step, "the index of " + std::string(token) + " must be a whole number from 0");
  step.target = std::string(token.substr(0, open));
  step.index = index;
}

Step parseOne(std::string_view raw, int number) {
  Step step;
  step.number = number;
  step.source = std::string(raw);
  auto [verb, rest] = firstWord(raw);
  const std::string action = quorvex::system::asciiLower(verb);
  using A = Step::Action;
  if (action == "click") {
    step.action = A::Click;
    parseControlName(step, trim(rest));
  } else if (action == "type" || action == "choose") {
    step.action = action == "type" ? A::Type : A::Choose;
    auto [name, text] = firstWord(rest);
    parseControlName(step, name);
    step.argument = unescape(text);
    if (step.action == A::Choose && step.argument.empty()) badStep(step, "the entry to choose is missing");
  } else if (action == "answer" || action == "cancel") {
    auto [what, argument] = firstWord(rest);
    const std::string kind = quorvex::system::asciiLower(what);
    const bool answer = action == "answer";
    if (kind == "msgbox" && answer)
      step.action = A::AnswerMsgbox;
    else if (kind == "file")
      step.action = answer ? A::AnswerFile : A::CancelFile;
    else if (kind == "folder")
      step.action = answer ? A::AnswerFolder : A::CancelFolder;
    else
      badStep(step, answer ? "answer what? (msgbox, file or folder)" : "cancel what? (file or folder)");
    step.argument = unescape(trim(argument));
    if (answer && step.argument.empty()) badStep(step, "the answer is missing");
    if (!answer && !step.argument.empty()) badStep(step, "cancel takes nothing more");
  } else if (action == "expect") {
    auto [what, argument] = firstWord(rest);
    const std::string kind = quorvex::system::asciiLower(what);
    if (kind == "msgbox") {
      step.action = A::ExpectMsgbox;
      step.argument = unescape(argument);
    } else if (kind == "caption") {
      step.action = A::ExpectCaption;
      auto [name, text] = firstWord(argument);
      parseControlName(step, name);
      step.argument = unescape(text);
    } else if (kind == "enabled" || kind == "disabled") {
      step.action = kind == "enabled" ? A::ExpectEnabled : A::ExpectDisabled;
      parseControlName(step, trim(argument));
    } else if (kind == "checked" || kind == "unchecked") {
      step.action = kind == "checked" ? A::ExpectChecked : A::ExpectUnchecked;
      parseControlName(step, trim(argument));
    } else {
      badStep(step, "expect what? (msgbox, caption, enabled, disabled, checked or unchecked)");
    }
  } else if (action == "press") {
    step.action = A::Press;
    const std::string key = quorvex::system::asciiLower(trim(rest));
    if (key != "enter" && key != "escape") badStep(step, "press Enter or press Escape");
    step.argument = key;
  } else if (action == "close") {
    step.action = A::Close;
    if (!trim(rest).empty()) badStep(step, "close takes nothing more");
  } else if (action == "events") {
    step.action = A::Events;
    const std::string_view digits = trim(rest);
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), step.count);
    // Counts below 1 are refused because runDuringPendingEvents counts down from this number and
    // keeps negative values for "not started".
    if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size() || step.count < 1)
      badStep(step, "events needs a count of rounds from 1");
  } else {
    badStep(step, "unknown action " + inQuotes(verb));
  }
  return step;
}

std::string formTitle(const Form& form) { return "the form " + inQuotes(form.caption()) + " (" + form.name() + ")"; }

}  // namespace

// A new action that works on a form must be listed here, or runNextFormStep refuses it as meant
// for another dialog and runDuringPendingEvents leaves it waiting.
bool Step::isFormStep() const {
  switch (action) {
    case Action::Click:
    case Action::Type:
    case Action::Choose:
    case Action::ExpectCaption:
    case Action::ExpectEnabled:
    case Action::ExpectDisabled:
    case Action::ExpectChecked:
    case Action::ExpectUnchecked:
    case Action::Press:
    case Action::Close:
      return true;
    default:
      return false;
  }
}

std::string Step::describe() const { return "step " + std::to_string(number) + " (" + source + ")"; }

// Steps are numbered by their place among the real steps: in "click A;;# note;close" the close
// step is number 2, since blanks and comments are not counted.
std::vector<Step> parseSteps(std::string_view text) {
  std::vector<Step> steps;
  std::string current;
  auto finish = [&] {
    const std::string_view raw = trim(current);
    if (!raw.empty() && raw.front() != '#') steps.push_back(parseOne(raw, static_cast<int>(steps.size()) + 1));
    current.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Copies a backslash together with the character after it, undecoded, so "\;" does not end the
    // step but "\\;" does. unescape decodes the pairs later. A backslash right before a line break
    // is not paired, so the line still ends there.
    if (c == '\\' && i + 1 < text.size() && text[i + 1] != '\n') {
      current += c;
      current += text[++i];
    } else if (c == ';' || c == '\n') {
      finish();
    } else {
      current += c;
    }
  }
  finish();
  return steps;
}

// An argument with ";" or a line break is taken as text without a look at the disk. A single step
// such as "close" is read as a file if a regular file of that name exists. With the error_code
// overload, a failed lookup counts as text and does not throw.
std::string stepTextOf(const std::string& fileOrText) {
  std::error_code error;
  if (fileOrText.find_first_of(";\n") == std::string::npos && std::filesystem::is_regular_file(fileOrText, error)) {
    std::ifstream in(fileOrText, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read the step script " + fileOrText);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  return fileOrText;
}

void ModelActor::press(Form& form, bool escape) {
  if (escape)
    form.pressEscape();
  else
    form.pressEnter();
}

// ---- StepRunner ----

void StepRunner::setSteps(std::vector<Step> steps) {
  // Even an empty list makes the runner active, so the first dialog then fails for lack of steps.
  // An earlier failure and a half counted events step are forgotten.
  m_steps = std::move(steps);
  m_next = 0;
  m_eventsLeft = -1;
  m_active = true;
  m_failure.reset();
}

// A later call throws the first message, not its own, so the report stays with the cause even if
// code on the way out runs into further dialogs.
void StepRunner::fail(const std::string& message) {
  if (!m_failure) m_failure = message;
  throw ScriptFailure(*m_failure);
}

void StepRunner::throwIfFailed() const {
  if (m_failure) throw ScriptFailure(*m_failure);
}

std::vector<std::string> StepRunner::unusedSteps() const {
  std::vector<std::string> unused;
  // A step that failed while acting on a form has been passed already and is not listed; one
  // refused because it was meant for another kind of dialog still is.
  for (std::size_t i = m_next; i < m_steps.size(); ++i) unused.push_back(m_steps[i].source);
  return unused;
}

void StepRunner::runNextFormStep(Form& form, StepActor& actor) {
  throwIfFailed();
  const Step* step = next();
  if (!step)
    fail("The step script ran out of steps while " + formTitle(form) + " was still open, waiting for its user.");
  if (step->action == Step::Action::Events)
    fail(step->describe() + ": no operation is running that lets events pass; " + formTitle(form) +
         " waits for its user.");
  if (!step->isFormStep())
    fail(step->describe() + " is meant for another dialog, but " + formTitle(form) + " waits for its user.");
  // The step pointer stays valid while nested dialogs move the position on, because the list
  // itself changes only in setSteps. A step must therefore not cause the script to be replaced
  // while it runs.
  ++m_next;
  runFormStep(*step, form, actor);
}

// Acts only while an events step is in front; otherwise rounds pass and the steps are left to the
// dialogs. With "events 2;click Stop" the first round takes the count from 2 to 1 and returns
// false; the second takes it to 0, drops the events step and runs the click in that same round.
bool StepRunner::runDuringPendingEvents(Form* top, StepActor& actor) {
  // Returns quietly after a failure rather than throwing it again, unlike the methods that serve a
  // dialog.
  if (!m_active || m_failure) return false;
  const Step* step = next();
  if (!step || step->action != Step::Action::Events) return false;
  if (m_eventsLeft < 0) m_eventsLeft = step->count;
  if (--m_eventsLeft > 0) return false;
  m_eventsLeft = -1;
  ++m_next;
  step = next();
  if (!step) return false;
  if (!top) fail(step->describe() + ": no form is open while events pass.");
  if (!step->isFormStep()) return false;  // a dialog step waits for its dialog
  ++m_next;
  runFormStep(*step, *top, actor);
  return true;
}

// Finds a step's control or fails, testing for missing, wrong kind and disabled in that order, so
// the message names the first obstacle. An empty list of kinds accepts any kind.
Control& StepRunner::usableControl(const Step& step, Form& form, std::initializer_list<ControlKind> kinds) {
  Control* control = form.findControl(step.target, step.index);
  if (!control) {
    if (step.index < 0 && !form.controlArray(step.target).empty())
      fail(step.describe() + ": " + step.target + " is a control array on " + formTitle(form) + "; name a member, as " +
           step.target + "(0)");
    fail(step.describe() + ": " + formTitle(form) + " has no control " + step.target +
         (step.index < 0 ? "" : "(" + std::to_string(step.index) + ")"));
  }
  if (kinds.size() != 0 && std::find(kinds.begin(), kinds.end(), control->kind()) == kinds.end())
    fail(step.describe() + ": " + control->displayName() + " is a " + std::string(kindName(control->kind())) +
         ", which this step cannot work");
  const bool looksOnly = step.action == Step::Action::ExpectCaption || step.action == Step::Action::ExpectEnabled ||
                         step.action == Step::Action::ExpectDisabled || step.action == Step::Action::ExpectChecked ||
                         step.action == Step::Action::ExpectUnchecked;
  // Expect steps only look, so they may name a disabled control; "expect disabled" could not pass
  // otherwise.
  if (!looksOnly && !control->isUsable())
    fail(step.describe() + ": " + control->displayName() + " is disabled");
  return *control;
}

void StepRunner::runFormStep(const Step& step, Form& form, StepActor& actor) {
  using A = Step::Action;
  switch (step.action) {
    case A::Click:
      actor.click(usableControl(step, form, {ControlKind::CommandButton, ControlKind::OptionButton, ControlKind::CheckBox}));
      break;
    case A::Type:
      actor.type(usableControl(step, form, {ControlKind::TextBox}), step.argument);
      break;
    case A::Choose: {
      Control& list = usableControl(step, form, {ControlKind::ComboBox});
      const auto& entries = list.entries();
      // The match is exact, including case, and the first of equal entries wins. The actor gets
      // the position counted from 0: with entries "A" and "B", choosing "B" passes 1.
      const auto found = std::find(entries.begin(), entries.end(), step.argument);
      if (found == entries.end()) {
        std::string known;
        for (const std::string& e : entries) known += (known.empty() ? "" : ", ") + inQuotes(e);
        fail(step.describe() + ": " + list.displayName() + " has no entry " + inQuotes(step.argument) + " (it has " +
             known + ")");
      }
      actor.choose(list, static_cast<int>(found - entries.begin()));
      break;
    }
    case A::ExpectCaption: {
      std::string actual;
      // The form's own name stands for the form only when no control has that name and the step
      // gives no index.
      if (step.index < 0 && step.target == form.name() && !form.findControl(step.target))
        actual = form.caption();
      else {
        Control& c = usableControl(step, form, {});
        actual = c.kind() == ControlKind::TextBox ? c.text() : c.caption();
      }
      if (actual != step.argument)
        fail(step.describe() + ": the caption of " + step.target + " on " + formTitle(form) + " is " + inQuotes(actual));
      break;
    }
    case A::ExpectEnabled:
    case A::ExpectDisabled: {
      const Control& c = usableControl(step, form, {});
      const bool wanted = step.action == A::ExpectEnabled;
      if (c.isUsable() != wanted)
        fail(step.describe() + ": " + c.displayName() + " on " + formTitle(form) + " is " +
             (wanted ? "disabled" : "enabled"));
      break;
    }
    case A::ExpectChecked:
    case A::ExpectUnchecked: {
      const Control& c = usableControl(step, form, {ControlKind::OptionButton, ControlKind::CheckBox});
      const bool wanted = step.action == A::ExpectChecked;
      if ((c.value() != 0) != wanted)
        fail(step.describe() + ": " + c.displayName() + " on " + formTitle(form) + " is " +
             (wanted ? "not checked" : "checked"));
      break;
    }
    case A::Press:
      if ((step.argument == "escape" ? form.cancelButton() : form.defaultButton()) == nullptr)
        fail(step.describe() + ": " + formTitle(form) + " has no " +
             (step.argument == "escape" ? "cancel" : "default") + " button");
      actor.press(form, step.argument == "escape");
      break;
    case A::Close:
      actor.close(form);
      break;
    default:
      // Both callers test isFormStep first, so this is reached only if an action is listed there
      // but has no case here.
      fail(step.describe() + " is not meant for a form");
  }
}

MessageResult StepRunner::answerMessageBox(std::string_view text, std::string_view title, MessageButtons buttons) {
  throwIfFailed();
  // A null m_echo can mean "never set" or "turned off"; m_echoSet tells them apart, and standard
  // error is used only in the first case.
  std::ostream* echo = m_echoSet ? m_echo : &std::cerr;
  // Written before the step is checked, so the text is seen even when the script then fails.
  if (echo) *echo << "message box " << inQuotes(title) << ": " << text << std::endl;
  const std::string shown = "the message box " + inQuotes(text) + (title.empty() ? "" : " (titled " + inQuotes(title) + ")");
  const Step* step = next();
  if (!step) fail("The step script ran out of steps while " + shown + " was open; nobody answered it.");
  if (step->action != Step::Action::AnswerMsgbox && step->action != Step::Action::ExpectMsgbox)
    fail(step->describe() + " does not answer " + shown + ", which is open.");
  ++m_next;
  const std::vector<MessageResult> offered = buttonsOf(buttons);
  if (step->action == Step::Action::ExpectMsgbox) {
    if (step->argument != text) fail(step->describe() + ": the message box shows " + inQuotes(text) + " instead");
    return offered.front();
  }
  for (MessageResult b : offered)
    if (quorvex::system::asciiLower(buttonName(b)) == quorvex::system::asciiLower(step->argument)) return b;
  std::string names;
  for (MessageResult b : offered) names += (names.empty() ? "" : ", ") + std::string(buttonName(b));
  fail(step->describe() + ": " + shown + " has no button " + inQuotes(step->argument) + " (it has " + names + ")");
}

std::optional<std::string> StepRunner::answerFileDialog(const FileDialogRequest& request) {
  throwIfFailed();
  const std::string shown = std::string(request.open ? "the open" : "the save") + " dialog " + inQuotes(request.title);
  const Step* step = next();
  if (!step) fail("The step script ran out of steps while " + shown + " was open.");
  if (step->action != Step::Action::AnswerFile && step->action != Step::Action::CancelFile)
    fail(step->describe() + " does not answer " + shown + ", which is open.");
  ++m_next;
  if (step->action == Step::Action::CancelFile) return std::nullopt;
  std::error_code error;
  // A relative path is taken from the current directory of the process. The error_code overloads
  // keep a file system error from throwing; the tests below then answer false.
  const std::filesystem::path path = std::filesystem::absolute(step->argument, error);
  if (std::filesystem::is_directory(path, error)) fail(step->describe() + ": " + path.string() + " is a folder");
  if ((request.flags & kFileMustExist) && !std::filesystem::is_regular_file(path, error))
    fail(step->describe() + ": " + shown + " takes existing files only, and " + path.string() + " does not exist");
  // Only the parent folder is tested here, so a save dialog may name a file that does not exist
  // yet.
  if ((request.flags & kFilePathMustExist) && !std::filesystem::is_directory(path.parent_path(), error))
    fail(step->describe() + ": " + shown + " takes paths in existing folders only, and " +
         path.parent_path().string() + " does not exist");
  return path.string();
}

std::optional<std::string> StepRunner::answerFolder(const FolderRequest& request) {
  throwIfFailed();
  const std::string shown = "the folder chooser " + inQuotes(request.title);
  const Step* step = next();
  if (!step) fail("The step script ran out of steps while " + shown + " was open.");
  if (step->action != Step::Action::AnswerFolder && step->action != Step::Action::CancelFolder)
    fail(step->describe() + " does not answer " + shown + ", which is open.");
  ++m_next;
  if (step->action == Step::Action::CancelFolder) return std::nullopt;
  std::error_code error;
  // lexically_normal resolves "." and ".." by text alone, without following symbolic links:
  // "/data/a/../b/" becomes "/data/b/".
  std::filesystem::path path = std::filesystem::absolute(step->argument, error).lexically_normal();
  if (!std::filesystem::is_directory(path, error))
    fail(step->describe() + ": " + path.string() + " is not an existing folder; the chooser offers none such");
  // Trailing slashes go, so "/data/b/" is returned as "/data/b"; the size test keeps the root "/"
  // from becoming empty.
  std::string text = path.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace quorvex::ui

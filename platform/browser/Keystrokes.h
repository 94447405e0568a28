#pragma once
// The keystroke notation of the desktop's key sender, and its translation into the text a
// WebDriver "send keys" command takes.
//
// Notation: ordinary characters stand for themselves; "~" is the Enter key; "+", "^" and "%"
// hold Shift, Ctrl and Alt for the next character or for a group in parentheses ("+(ab)");
// "{x}" is the single character x taken literally (so "{~}" is a tilde, "{{}" an opening brace);
// "{NAME}" is a named key (ENTER, TAB, BACKSPACE or BS or BKSP, DELETE or DEL, ESC or ESCAPE,
// HOME, END, LEFT, RIGHT, UP, DOWN, INSERT or INS, PGUP, PGDN, F1 to F12) and "{NAME n}" or
// "{x n}" repeats it n times. "[" and "]" are literal.
#include <stdexcept>
#include <string>
#include <string_view>

namespace quorvex::browser {

// A notation that cannot be read: an unknown key name, an unclosed brace or parenthesis, a
// modifier with nothing after it.
class KeystrokeError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The WebDriver text for the notation (UTF-8; special keys as the WebDriver key code points
// U+E000 to U+E03C, a modifier released by the null key U+E000 after its character or group).
// Throws KeystrokeError.
std::string decodeKeystrokes(std::string_view notation);

// The notation that types the text literally: every character the notation treats specially
// (+ ^ % ~ ( ) { } [ ]) is enclosed in braces; everything else is kept as it stands.
std::string escapeKeystrokeText(std::string_view text);

}  // namespace quorvex::browser

/*
 * Translates keystroke notation into WebDriver text and escapes plain text for that notation.
 * Decoding is recursive descent over one string: all() asks item() for piece after piece, and
 * item() calls itself for modifiers and groups and braced() for "{...}". They share the position
 * m_pos, which each piece moves past what it has read. The escaping function is the counterpart:
 * for valid UTF-8, decoding its result gives the original text back.
 */
#include "platform/browser/Keystrokes.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>

namespace quorvex::browser {
namespace {

// UTF-8 of a code point in the Basic Multilingual Plane's private-use range used by WebDriver.
std::string webDriverKey(char32_t key) {
  // The fixed three-byte form fits code points from U+0800 to U+FFFF only. U+E007 becomes EE 80
  // 87.
  std::string out;
  out += static_cast<char>(0xE0 | (key >> 12));
  out += static_cast<char>(0x80 | ((key >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (key & 0x3F));
  return out;
}

const std::string& nullKey() {
  static const std::string key = webDriverKey(0xE000);
  return key;
}

const std::map<std::string, char32_t>& namedKeys() {
  static const std::map<std::string, char32_t> keys = [] {
    std::map<std::string, char32_t> k = {
        {"ENTER", 0xE007},  {"TAB", 0xE004},    {"BACKSPACE", 0xE003}, {"BS", 0xE003},   {"BKSP", 0xE003},
        {"DELETE", 0xE017}, {"DEL", 0xE017},    {"ESC", 0xE00C},       {"ESCAPE", 0xE00C}, {"HOME", 0xE011},
        {"END", 0xE010},    {"LEFT", 0xE012},   {"UP", 0xE013},        {"RIGHT", 0xE014}, {"DOWN", 0xE015},
        {"INSERT", 0xE016}, {"INS", 0xE016},    {"PGUP", 0xE00E},      {"PGDN", 0xE00F},
    };
    // The function keys are consecutive: F1 is 0xE031 and F12 is 0xE03C.
    for (int f = 1; f <= 12; ++f) k["F" + std::to_string(f)] = static_cast<char32_t>(0xE031 + f - 1);
    return k;
  }();
  return keys;
}

// Length of the UTF-8 sequence that starts with this byte (1 for a stray continuation byte, so
// that bad input is passed on rather than lost).
std::size_t sequenceLength(unsigned char lead) {
  // The limits must be tested from the highest down, since a lead byte of 0xF0 also passes the
  // lower ones.
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Reads its text once from front to back. item() expects m_pos to be inside the text, so callers
// check that before calling it.
class Decoder {
 public:
  explicit Decoder(std::string_view text) : m_text(text) {}

  std::string all() {
    std::string out;
    while (m_pos < m_text.size()) {
      // Groups consume their own closing parenthesis, so one met at this level has no partner.
      if (m_text[m_pos] == ')') throw KeystrokeError("A closing parenthesis without its opening one in the keys.");
      out += item();
    }
    return out;
  }

 private:
  // One character, named key, modifier with its operand, or parenthesised group.
  std::string item() {
    const char c = m_text[m_pos];
    switch (c) {
      case '~':
        ++m_pos;
        return webDriverKey(0xE007);
      case '+':
      case '^':
      case '%': {
        ++m_pos;
        if (m_pos >= m_text.size()) throw KeystrokeError(std::string("Nothing follows the modifier '") + c + "' in the keys.");
        const char32_t modifier = c == '+' ? 0xE008 : c == '^' ? 0xE009 : 0xE00A;
        // The operand can be a character, a braced key, a group or another modifier. "+(ab)" gives
        // Shift, a, b, null key; "^+a" gives Ctrl, Shift, a and two null keys.
        return webDriverKey(modifier) + item() + nullKey();
      }
      case '(': {
        ++m_pos;
        std::string group;
        while (m_pos < m_text.size() && m_text[m_pos] != ')') group += item();
        // The loop stops at ")" or at the end of the text; this tells the two apart.
        if (m_pos >= m_text.size()) throw KeystrokeError("An opening parenthesis without its closing one in the keys.");
        ++m_pos;
        return group;
      }
      case '{':
        return braced();
      default: {
        // The limit keeps a character cut off at the end of the text from reaching past it.
        const std::size_t length = std::min(sequenceLength(static_cast<unsigned char>(c)), m_text.size() - m_pos);
        std::string out(m_text.substr(m_pos, length));
        m_pos += length;
        return out;
      }
    }
  }

  // "{x}", "{NAME}", "{x n}" or "{NAME n}". The character right after "{" always belongs to the
  // content, so "{}}" is a closing brace.
  std::string braced() {
    const std::size_t start = m_pos + 1;
    if (start >= m_text.size()) throw KeystrokeError("An opening brace without its closing one in the keys.");
    // Measured in bytes, so that a multi-byte character in braces is recognised below as a single
    // character.
    const std::size_t first = std::min(sequenceLength(static_cast<unsigned char>(m_text[start])), m_text.size() - start);
    const std::size_t close = m_text.find('}', start + first);
    if (close == std::string_view::npos) throw KeystrokeError("An opening brace without its closing one in the keys.");
    std::string_view content = m_text.substr(start, close - start);
    m_pos = close + 1;

    std::size_t count = 1;
    // A space at position 0 is the key itself, as in "{ }". In "{LEFT 5}" the last space is at 4,
    // which leaves the name LEFT and the count 5.
    if (const std::size_t space = content.rfind(' '); space != std::string_view::npos && space > 0) {
      const std::string_view digits = content.substr(space + 1);
      std::size_t parsed = 0;
      const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
      // The count applies only if everything after the space is a number that fits. Otherwise the
      // content stays whole, so "{LEFT x}" fails as an unknown key name.
      if (error == std::errc() && end == digits.data() + digits.size() && !digits.empty()) {
        count = parsed;
        content = content.substr(0, space);
      }
    }
    std::string key;
    // A single character stands for itself without a name lookup; longer content must be a name,
    // in upper or lower case.
    if (content.size() == first) {
      key = std::string(content);
    } else {
      std::string name(content);
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::toupper(ch); });
      const auto found = namedKeys().find(name);
      if (found == namedKeys().end()) throw KeystrokeError("Unknown key name {" + std::string(content) + "} in the keys.");
      key = webDriverKey(found->second);
    }
    // Bounds the output that a short notation can produce. 1000 is still allowed, and a count of 0
    // gives no keys at all.
    if (count > 1000) throw KeystrokeError("Too many repetitions of {" + std::string(content) + "} in the keys.");
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += key;
    return out;
  }

  // A view, not a copy: the text must outlive the decoder, as it does in decodeKeystrokes, where
  // the decoder lives for one expression.
  std::string_view m_text;
  std::size_t m_pos = 0;
};

}  // namespace

std::string decodeKeystrokes(std::string_view notation) { return Decoder(notation).all(); }

std::string escapeKeystrokeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Going byte by byte cannot split a character, because the special signs are ASCII and
    // multi-byte UTF-8 sequences contain no ASCII bytes. "a+b" becomes "a{+}b".
    if (std::string_view("+^%~(){}[]").find(c) != std::string_view::npos) {
      out += '{';
      out += c;
      out += '}';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace quorvex::browser

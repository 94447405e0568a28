#pragma once
// The text box of the form model: its text, whether it has the keyboard focus, and its selection.
// Toolkits that show the form mirror this state; the model is what product code reads and writes.
#include <cstddef>
#include <functional>
#include <string>

namespace quorvex::ui {

class TextBox {
 public:
  TextBox() = default;
  explicit TextBox(std::string text) : m_text(std::move(text)) {}

  // The text as UTF-8. Setting it collapses the selection to the start, as a text box does when
  // its whole text is replaced.
  const std::string& text() const { return m_text; }
  void setText(std::string text);

  // Gives the box the keyboard focus. Without a form around it, the box simply records that it
  // has the focus; a form moves the focus away from its other controls.
  void setFocus();
  void clearFocus();
  bool hasFocus() const { return m_focused; }

  // Selects `length` characters from `start` (0-based, counted in bytes of the UTF-8 text). Like
  // a desktop text box, the selection is clamped to the text: a start beyond the end moves to the
  // end, and a length reaching past the end stops there (so start 0, length 1000 selects all of
  // a shorter text).
  void select(std::size_t start, std::size_t length);
  std::size_t selectionStart() const { return m_selectionStart; }
  std::size_t selectionLength() const { return m_selectionLength; }
  std::string selectedText() const { return m_text.substr(m_selectionStart, m_selectionLength); }

  // Called after every change of the text, the focus or the selection (a form keeps its focus and
  // a toolkit its widget in step this way); empty: nothing is called.
  void setChangeHandler(std::function<void(const TextBox&)> handler) { m_changed = std::move(handler); }

 private:
  void changed();

  std::string m_text;
  bool m_focused = false;
  std::size_t m_selectionStart = 0;
  std::size_t m_selectionLength = 0;
  std::function<void(const TextBox&)> m_changed;
};

}  // namespace quorvex::ui

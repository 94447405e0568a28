/*
 * Changes the text, focus or selection of a text box and then reports each change through one
 * handler.
 */
#include "platform/ui/TextBox.h"

#include <algorithm>

namespace quorvex::ui {

void TextBox::setText(std::string text) {
  m_text = std::move(text);
  m_selectionStart = 0;
  m_selectionLength = 0;
  changed();
}

void TextBox::setFocus() {
  m_focused = true;
  changed();
}

void TextBox::clearFocus() {
  m_focused = false;
  changed();
}

void TextBox::changed() {
  // The handler is copied first, so it may replace or clear itself while it runs.
  if (auto handler = m_changed) handler(*this);
}

void TextBox::select(std::size_t start, std::size_t length) {
  m_selectionStart = std::min(start, m_text.size());
  m_selectionLength = std::min(length, m_text.size() - m_selectionStart);
  changed();
}

}  // namespace quorvex::ui

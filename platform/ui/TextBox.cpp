#include "platform/ui/TextBox.h"

#include <algorithm>

namespace quorvex::ui {

void TextBox::setText(std::string text) {
  m_text = std::move(text);
  m_selectionStart = 0;
  m_selectionLength = 0;
}

void TextBox::setFocus() { m_focused = true; }

void TextBox::select(std::size_t start, std::size_t length) {
  m_selectionStart = std::min(start, m_text.size());
  m_selectionLength = std::min(length, m_text.size() - m_selectionStart);
}

}  // namespace quorvex::ui

/*
 * Stores a label's new caption, then tells the change handler.
 */
#include "platform/ui/Label.h"

namespace quorvex::ui {

void Label::setCaption(std::string caption) {
  m_caption = std::move(caption);
  if (auto handler = m_changed) handler(*this);
}

}  // namespace quorvex::ui

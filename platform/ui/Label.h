#pragma once
// The label of the form model: a caption the user reads and cannot edit. A change handler lets
// a toolkit (or a terminal display) redraw.
#include <functional>
#include <string>

namespace quorvex::ui {

class Label {
 public:
  Label() = default;
  explicit Label(std::string caption) : m_caption(std::move(caption)) {}

  // The caption as UTF-8.
  const std::string& caption() const { return m_caption; }
  void setCaption(std::string caption);

  // Called after every change of the caption; empty: nothing is called.
  void setChangeHandler(std::function<void(const Label&)> handler) { m_changed = std::move(handler); }

 private:
  std::string m_caption;
  std::function<void(const Label&)> m_changed;
};

}  // namespace quorvex::ui

#include "platform/ui/Form.h"

#include <algorithm>
#include <stdexcept>

#include "platform/ui/Toolkit.h"

namespace quorvex::ui {

std::string_view kindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::Label: return "label";
    case ControlKind::CommandButton: return "command button";
    case ControlKind::OptionButton: return "option button";
    case ControlKind::CheckBox: return "check box";
    case ControlKind::TextBox: return "text box";
    case ControlKind::ComboBox: return "combo box";
    case ControlKind::Frame: return "frame";
    case ControlKind::ProgressBar: return "progress bar";
  }
  return "control";
}

// ---- Control ----

Control::Control(Form& form, ControlKind kind, std::string name, int index, Control* container)
    : m_form(form), m_kind(kind), m_name(std::move(name)), m_index(index), m_container(container) {
  switch (kind) {
    case ControlKind::TextBox:
      m_textBox = std::make_shared<TextBox>();
      m_textBox->setChangeHandler([this](const TextBox& box) {
        if (box.hasFocus() && m_form.focusedControl() != this) m_form.setFocusedControl(this);
        changed();
      });
      break;
    case ControlKind::Label:
      m_label = std::make_shared<Label>();
      m_label->setChangeHandler([this](const Label&) { changed(); });
      break;
    case ControlKind::ProgressBar:
      m_progress = std::make_shared<ProgressBar>();
      m_progress->setChangeHandler([this](const ProgressBar&) { changed(); });
      break;
    default:
      break;
  }
}

std::string Control::displayName() const {
  return m_index < 0 ? m_name : m_name + "(" + std::to_string(m_index) + ")";
}

std::string Control::caption() const { return m_label ? m_label->caption() : m_caption; }

void Control::setCaption(std::string caption) {
  if (m_label) {
    m_label->setCaption(std::move(caption));  // its handler reports the change
    return;
  }
  m_caption = std::move(caption);
  changed();
}

void Control::setTooltip(std::string tooltip) {
  m_tooltip = std::move(tooltip);
  changed();
}

void Control::setShowsPath(bool showsPath) {
  m_showsPath = showsPath;
  changed();
}

void Control::setEnabled(bool enabled) {
  if (m_enabled == enabled) return;
  m_enabled = enabled;
  changed();
}

void Control::setVisible(bool visible) {
  if (m_visible == visible) return;
  m_visible = visible;
  changed();
}

bool Control::isUsable() const {
  for (const Control* c = this; c; c = c->m_container)
    if (!c->m_enabled || !c->m_visible) return false;
  return true;
}

void Control::setGeometry(Geometry geometry) {
  m_geometry = geometry;
  changed();
}

void Control::setValue(int value) {
  if (m_kind == ControlKind::OptionButton) {
    const bool selected = value != 0;
    const bool wasSelected = m_value != 0;
    m_value = selected ? 1 : 0;
    if (selected) {
      for (const auto& other : m_form.controls())
        if (other.get() != this && other->m_kind == ControlKind::OptionButton && other->m_container == m_container &&
            other->m_value != 0) {
          other->m_value = 0;
          other->changed();
        }
    }
    changed();
    if (selected && !wasSelected) runClick();
  } else if (m_kind == ControlKind::CheckBox) {
    const int checked = value != 0 ? 1 : 0;
    if (checked == m_value) return;
    m_value = checked;
    changed();
    runClick();
  }
}

void Control::addEntry(std::string entry) {
  m_entries.push_back(std::move(entry));
  changed();
}

void Control::setListIndex(int index) {
  if (index < -1 || index >= static_cast<int>(m_entries.size())) throw std::out_of_range("Invalid property value");
  if (index == m_listIndex) return;
  m_listIndex = index;
  changed();
  if (auto handler = m_onChange) handler();
}

std::string Control::listText() const {
  return m_listIndex < 0 ? std::string() : m_entries[static_cast<std::size_t>(m_listIndex)];
}

const std::string& Control::text() const {
  static const std::string none;
  return m_textBox ? m_textBox->text() : none;
}

void Control::setText(std::string text) {
  if (!m_textBox) return;
  if (text == m_textBox->text()) return;
  m_textBox->setText(std::move(text));
  if (auto handler = m_onChange) handler();
}

void Control::setFocus() {
  if (m_textBox)
    m_textBox->setFocus();  // its handler moves the form's focus
  else
    m_form.setFocusedControl(this);
}

bool Control::hasFocus() const { return m_form.focusedControl() == this; }

void Control::click() {
  switch (m_kind) {
    case ControlKind::OptionButton:
      setValue(1);
      break;
    case ControlKind::CheckBox:
      setValue(m_value == 0 ? 1 : 0);
      break;
    default:
      runClick();
      break;
  }
}

void Control::changed() { m_form.notifyControlChanged(*this); }

void Control::runClick() {
  // A copy: the handler may replace itself, or unload the form.
  if (auto handler = m_onClick) handler();
}

// ---- Form ----

Form::Form(std::string name, std::string caption) : m_name(std::move(name)), m_caption(std::move(caption)) {}

Form::~Form() {
  // The text boxes' handlers point at their controls; none may run while the controls go.
  for (const auto& c : m_controls) {
    if (c->m_textBox) c->m_textBox->setChangeHandler({});
    if (c->m_label) c->m_label->setChangeHandler({});
    if (c->m_progress) c->m_progress->setChangeHandler({});
  }
}

void Form::setCaption(std::string caption) {
  m_caption = std::move(caption);
  if (m_observer) m_observer->formChanged(*this);
}

void Form::setSize(int width, int height) {
  m_width = width;
  m_height = height;
  if (m_observer) m_observer->formChanged(*this);
}

Control& Form::addControl(ControlKind kind, std::string name, std::string caption, Control* container, int index,
                          Geometry geometry) {
  if (findControl(name, index))
    throw std::invalid_argument("The form " + m_name + " already has a control " + name +
                                (index < 0 ? "" : "(" + std::to_string(index) + ")") + ".");
  if (container && (container->kind() != ControlKind::Frame || &container->form() != this))
    throw std::invalid_argument("The container of " + name + " must be a frame of the form " + m_name + ".");
  auto control = std::make_unique<Control>(*this, kind, std::move(name), index, container);
  if (kind == ControlKind::Label)
    control->m_label->setCaption(std::move(caption));
  else
    control->m_caption = std::move(caption);
  control->m_geometry = geometry;
  m_controls.push_back(std::move(control));
  return *m_controls.back();
}

Control* Form::findControl(std::string_view name, int index) const {
  for (const auto& c : m_controls)
    if (c->name() == name && c->index() == index) return c.get();
  return nullptr;
}

Control& Form::control(std::string_view name, int index) const {
  if (Control* c = findControl(name, index)) return *c;
  throw std::out_of_range("The form " + m_name + " has no control " + std::string(name) +
                          (index < 0 ? "" : "(" + std::to_string(index) + ")") + ".");
}

std::vector<Control*> Form::controlArray(std::string_view name) const {
  std::vector<Control*> members;
  for (const auto& c : m_controls)
    if (c->name() == name && c->index() >= 0) members.push_back(c.get());
  std::sort(members.begin(), members.end(), [](const Control* a, const Control* b) { return a->index() < b->index(); });
  return members;
}

bool Form::pressEnter() {
  if (!m_defaultButton || !m_defaultButton->isUsable()) return false;
  m_defaultButton->click();
  return true;
}

bool Form::pressEscape() {
  if (!m_cancelButton || !m_cancelButton->isUsable()) return false;
  m_cancelButton->click();
  return true;
}

void Form::setFocusedControl(Control* control) {
  if (m_focused == control) return;
  Control* previous = m_focused;
  m_focused = control;
  if (previous) {
    if (previous->m_textBox && previous->m_textBox->hasFocus()) previous->m_textBox->clearFocus();
    notifyControlChanged(*previous);
  }
  if (control) notifyControlChanged(*control);
}

void Form::load() {
  if (m_loaded) return;
  m_loaded = true;
  try {
    if (auto handler = m_onLoad) handler();
  } catch (...) {
    m_loaded = false;
    m_shown = false;
    throw;
  }
}

void Form::showModal() {
  load();
  if (!m_loaded) return;  // the load handler unloaded the form
  if (m_shown) throw std::logic_error("The form " + m_name + " is already shown.");
  m_shown = true;
  struct Hide {
    Form& form;
    ~Hide() { form.m_shown = false; }
  } hideOnExit{*this};
  currentToolkit().showModal(*this);
}

void Form::hide() {
  if (!m_shown) return;
  m_shown = false;
  if (m_observer) m_observer->formClosed(*this);
}

void Form::unload() {
  hide();
  if (!m_loaded) return;
  m_loaded = false;
  if (auto handler = m_onUnload) handler();
}

void Form::notifyControlChanged(Control& control) {
  if (m_observer) m_observer->controlChanged(control);
}

}  // namespace quorvex::ui

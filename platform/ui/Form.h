#pragma once
// The form model: a dialog as data. A form holds its controls (name, kind, caption, container,
// state) and the event procedures its owner attaches (a click handler per control, a load and an
// unload handler for the form). A toolkit only shows the model and turns what the user does into
// calls on it (click, setText, setListIndex); product code reads and writes the model.
//
// Control arrays: controls that share a name and differ by index (Radio_Search(0) ..
// Radio_Search(3)). A control without an index has index -1.
//
// Containment: a control may sit inside a frame (its container). Option buttons form one group
// per container: selecting one clears the others of the same container.
//
// Lifecycle: load (runs the load handler once), showModal (returns when the form is hidden or
// unloaded), hide, unload (runs the unload handler; the form may be loaded again). Everything
// runs on the user-interface thread; handlers may run re-entrantly while a long handler lets
// pending events run.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Label.h"
#include "platform/ui/ProgressBar.h"
#include "platform/ui/TextBox.h"

namespace quorvex::ui {

enum class ControlKind { Label, CommandButton, OptionButton, CheckBox, TextBox, ComboBox, Frame, ProgressBar };

// "label", "command button", ... as messages name the kinds.
std::string_view kindName(ControlKind kind);

// Position and size in pixels, relative to the container's inside (the form's for a control
// without container).
struct Geometry {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

class Form;

class Control {
 public:
  Control(Form& form, ControlKind kind, std::string name, int index, Control* container);
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  ControlKind kind() const { return m_kind; }
  const std::string& name() const { return m_name; }
  int index() const { return m_index; }
  // "Radio_Search(1)", or the bare name without an index.
  std::string displayName() const;
  Form& form() const { return m_form; }
  Control* container() const { return m_container; }

  // Caption (buttons, option buttons, check boxes, frames, labels). A label keeps it in its
  // label model, so that an automation view of the label sees the same text.
  std::string caption() const;
  void setCaption(std::string caption);
  const std::string& tooltip() const { return m_tooltip; }
  void setTooltip(std::string tooltip);
  // A label whose caption is a file's path: a toolkit that cannot show it all shortens it in
  // the middle and keeps the file's own name (the part after the last "/").
  bool showsPath() const { return m_showsPath; }
  void setShowsPath(bool showsPath);

  bool enabled() const { return m_enabled; }
  void setEnabled(bool enabled);
  bool visible() const { return m_visible; }
  void setVisible(bool visible);
  // What a user can act on: the control and every container around it enabled and visible.
  bool isUsable() const;

  const Geometry& geometry() const { return m_geometry; }
  void setGeometry(Geometry geometry);

  // Option button: 1 selected, 0 not. Check box: 1 checked, 0 unchecked. Setting an option
  // button to 1 clears the other option buttons of its container and runs the click handler
  // (when it was not selected); a check box runs it when the value changes. Other kinds: 0.
  int value() const { return m_value; }
  void setValue(int value);

  // Combo box (a drop-down list): its entries and the index of the entry shown (-1: none).
  // Setting the index runs the change handler when it changes; an index outside the entries
  // throws std::out_of_range ("Invalid property value").
  const std::vector<std::string>& entries() const { return m_entries; }
  void addEntry(std::string entry);
  int listIndex() const { return m_listIndex; }
  void setListIndex(int index);
  // The entry shown, "" for none.
  std::string listText() const;

  // Text box: its model (text, focus, selection), shared with whoever validates it.
  TextBox& textBox() const { return *m_textBox; }
  const std::string& text() const;
  // Replaces the text (as typing does) and runs the change handler when it changed.
  void setText(std::string text);

  // Models shared with automation views (ControlObjects.h); null for other kinds.
  const std::shared_ptr<Label>& labelModel() const { return m_label; }
  const std::shared_ptr<ProgressBar>& progressModel() const { return m_progress; }

  void setFocus();
  bool hasFocus() const;

  // What the user's click does: a command button runs its click handler, an option button is
  // selected, a check box toggles. Other kinds run their click handler, if any.
  void click();
  void setClickHandler(std::function<void()> handler) { m_onClick = std::move(handler); }
  // Text typed into a text box, entry chosen in a combo box.
  void setChangeHandler(std::function<void()> handler) { m_onChange = std::move(handler); }

 private:
  friend class Form;
  void changed();
  void runClick();

  Form& m_form;
  ControlKind m_kind;
  std::string m_name;
  int m_index;
  Control* m_container;
  std::string m_caption;
  std::string m_tooltip;
  bool m_showsPath = false;
  bool m_enabled = true;
  bool m_visible = true;
  Geometry m_geometry;
  int m_value = 0;
  std::vector<std::string> m_entries;
  int m_listIndex = -1;
  std::shared_ptr<TextBox> m_textBox;
  std::shared_ptr<Label> m_label;
  std::shared_ptr<ProgressBar> m_progress;
  std::function<void()> m_onClick;
  std::function<void()> m_onChange;
};

// What a toolkit that shows a form hears of its changes.
class FormObserver {
 public:
  virtual ~FormObserver() = default;
  virtual void controlChanged(Control& control) = 0;
  virtual void formChanged(Form& form) = 0;
  // The form was hidden or unloaded: the modal loop that shows it ends.
  virtual void formClosed(Form& form) = 0;
};

class Form {
 public:
  explicit Form(std::string name, std::string caption = {});
  ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  const std::string& name() const { return m_name; }
  const std::string& caption() const { return m_caption; }
  void setCaption(std::string caption);

  // A dialog: fixed border, no minimise or maximise box, not in the task bar, centred on the
  // screen (or over its owner).
  struct Style {
    bool fixedDialogBorder = true;
    bool minimiseBox = false;
    bool maximiseBox = false;
    bool inTaskBar = false;
    bool centred = true;
  };
  const Style& style() const { return m_style; }
  void setStyle(Style style) { m_style = style; }
  int width() const { return m_width; }
  int height() const { return m_height; }
  void setSize(int width, int height);

  // Adds a control; the name with the index must be new on the form, a container must be a frame
  // of this form (std::invalid_argument otherwise).
  Control& addControl(ControlKind kind, std::string name, std::string caption = {}, Control* container = nullptr,
                      int index = -1, Geometry geometry = {});
  // The control of that name and index; null when there is none.
  Control* findControl(std::string_view name, int index = -1) const;
  // The same, throwing std::out_of_range ("The form Quorvex Search has no control Foo(2).").
  Control& control(std::string_view name, int index = -1) const;
  // The members of a control array, by ascending index.
  std::vector<Control*> controlArray(std::string_view name) const;
  // Every control, in the order added (a container before what it holds).
  const std::vector<std::unique_ptr<Control>>& controls() const { return m_controls; }

  // The button Enter presses and the one Escape presses (may be the same; null: none).
  void setDefaultButton(Control* button) { m_defaultButton = button; }
  void setCancelButton(Control* button) { m_cancelButton = button; }
  Control* defaultButton() const { return m_defaultButton; }
  Control* cancelButton() const { return m_cancelButton; }
  // Enter and Escape: click the default or cancel button when it is usable; false when nothing
  // was clicked.
  bool pressEnter();
  bool pressEscape();

  Control* focusedControl() const { return m_focused; }
  void setFocusedControl(Control* control);

  void setLoadHandler(std::function<void()> handler) { m_onLoad = std::move(handler); }
  void setUnloadHandler(std::function<void()> handler) { m_onUnload = std::move(handler); }
  // Runs the load handler once per load; a form already loaded stays as it is. When the handler
  // throws, the form counts as not loaded and the exception passes on.
  void load();
  bool isLoaded() const { return m_loaded; }
  // Loads the form when needed, then shows it through the current toolkit and returns when it
  // has been hidden or unloaded. A form unloaded by its load handler is not shown.
  void showModal();
  bool isShown() const { return m_shown; }
  // Ends the modal show; the form stays loaded.
  void hide();
  // Hides the form and runs the unload handler.
  void unload();

  // The toolkit that shows the form (one at a time; null: none).
  void setObserver(FormObserver* observer) { m_observer = observer; }
  FormObserver* observer() const { return m_observer; }
  void notifyControlChanged(Control& control);

 private:
  std::string m_name;
  std::string m_caption;
  Style m_style;
  int m_width = 400;
  int m_height = 300;
  std::vector<std::unique_ptr<Control>> m_controls;
  Control* m_defaultButton = nullptr;
  Control* m_cancelButton = nullptr;
  Control* m_focused = nullptr;
  std::function<void()> m_onLoad;
  std::function<void()> m_onUnload;
  bool m_loaded = false;
  bool m_shown = false;
  FormObserver* m_observer = nullptr;
};

}  // namespace quorvex::ui

/*
 * Shows forms, message boxes and file dialogs as modal Qt windows, for a user or for a step
 * script. A FormWindow builds a widget per control, passes user actions to the model through act
 * and copies the model back with sync. Each dialog runs through runScripted, which keeps the stack
 * of open dialogs and lets the script act once the event loop runs. An exception from a handler is
 * kept by guarded, which closes the windows so that the nested loops end, and rethrowPending
 * throws it again outside Qt.
 */
#include "platform/ui/qt/QtToolkit.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <map>

#include "platform/ui/Form.h"

namespace quorvex::ui {
namespace {

// The size is passed along because a string_view need not end in a null character.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

// Keeps a progress value inside Qt's integer range while keeping its proportion.
int progressUnits(double value) {
  // NaN and the infinities have no int value, and casting them would be undefined, so they count
  // as 0.
  if (!std::isfinite(value)) return 0;
  return static_cast<int>(std::clamp(std::round(value), -2.0e9, 2.0e9));
}

}  // namespace

// Shortens the folders and keeps the file name. Taking each character as 1 wide,
// "/home/user/data/q.qgf" in a width of 14 has the tail "…/q.qgf" of 7, which leaves 7 for the
// start: "/home/u…/q.qgf". A width of 0 or less returns the path unshortened.
QString elidedPath(const QString& path, const QFontMetrics& metrics, int width) {
  if (width <= 0 || metrics.horizontalAdvance(path) <= width) return path;
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  const QString tail = QStringLiteral("\u2026") + path.mid(slash < 0 ? 0 : slash);
  // Without a folder, or when even the tail is too wide, the name alone is shortened in its
  // middle.
  if (slash < 0 || metrics.horizontalAdvance(tail) > width)
    return metrics.elidedText(path.mid(slash + 1), Qt::ElideMiddle, width);
  // The longest start of the folders that fits in front of "…/name".
  qsizetype fits = 0, tooLong = slash + 1;
  // Bisects on the length of the start: `fits` is a length known to fit (0 does, as the tail alone
  // was measured above) and `tooLong` is taken not to. In the example the middles 8, 4, 6 and 7
  // are tried, and `fits` ends at 7.
  while (tooLong - fits > 1) {
    const qsizetype middle = (fits + tooLong) / 2;
    if (metrics.horizontalAdvance(path.left(middle) + tail) <= width)
      fits = middle;
    else
      tooLong = middle;
  }
  if (fits > 0 && path.at(fits - 1).isHighSurrogate()) --fits;  // never half a character
  return path.left(fits) + tail;
}

// One form of the model shown as a modal dialog; observes the form while it is shown.
class FormWindow : public QDialog, public FormObserver {
 public:
  FormWindow(Form& form, QtToolkit& toolkit, QWidget* owner) : QDialog(owner), m_form(form), m_toolkit(toolkit) {
    setObjectName(qs(form.name()));
    setModal(true);
    const Form::Style& style = form.style();
    Qt::WindowFlags flags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style.minimiseBox) flags |= Qt::WindowMinimizeButtonHint;
    if (style.maximiseBox) flags |= Qt::WindowMaximizeButtonHint;
    setWindowFlags(flags);
    // A container must come before its contents in controls(), because build looks up the
    // container's widget to use it as the parent.
    for (const auto& control : form.controls()) build(*control);
    formChanged(form);
    syncAll();
    // Registered last, so that a notice from the form never meets a window whose widgets are still
    // being built.
    form.setObserver(this);
  }
  ~FormWindow() override {
    // Another observer may have taken over the form meanwhile, and that one must stay.
    if (m_form.observer() == this) m_form.setObserver(nullptr);
  }

  Form& form() const { return m_form; }
  QWidget* widgetOf(const Control& control) const {
    const auto found = m_widgets.find(&control);
    return found == m_widgets.end() ? nullptr : found->second;
  }

  void syncAll() {
    for (const auto& control : m_form.controls()) sync(*control);
  }

  void controlChanged(Control& control) override { sync(control); }
  void formChanged(Form& form) override {
    setWindowTitle(qs(form.caption()));
    if (form.style().fixedDialogBorder)
      setFixedSize(form.width(), form.height());
    else
      resize(form.width(), form.height());
  }
  void formClosed(Form&) override {
    // Calls done directly, because reject is overridden to press the model's cancel button and
    // would not end the dialog.
    if (isVisible()) done(QDialog::Rejected);
  }

  // Escape, and the window's own cancel: the model's cancel button, when it is usable.
  void reject() override {
    // Does not close the window itself. If the form closes as a result, formClosed ends the
    // dialog; if the model has no usable cancel button, the window stays open.
    m_toolkit.guarded([this] { m_form.pressEscape(); });
  }
  // Enter presses the default button through Qt (QPushButton::setDefault); nothing else.
  void accept() override {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    // Ignoring the event keeps Qt from hiding the window by itself. The form is unloaded instead,
    // and the dialog ends when the form reports that it closed.
    event->ignore();
    if (m_form.isShown()) m_toolkit.guarded([this] { m_form.unload(); });
  }
  void showEvent(QShowEvent* event) override {
    QDialog::showEvent(event);
    // Centring happens on the first show only, so a window shown again keeps the place the user
    // gave it.
    if (!m_centred && m_form.style().centred) {
      m_centred = true;
      const QWidget* over = parentWidget();
      const QRect area = over ? over->frameGeometry() : screen()->availableGeometry();
      // On an area of 1000 by 800 at the origin, whose centre is (499, 399), a window of 400 by
      // 300 has its own centre at (199, 149) and moves to (300, 250).
      move(area.center() - rect().center());
    }
  }

 private:
  // Text for an object name: "Radio_Search(1)".
  static QString nameOf(const Control& c) { return qs(c.displayName()); }

  void build(Control& c) {
    QWidget* parent = this;
    if (c.container()) parent = widgetOf(*c.container());
    QWidget* w = nullptr;
    switch (c.kind()) {
      case ControlKind::Label: {
        auto* label = new QLabel(parent);
        // Plain text keeps Qt from reading a caption with angle brackets as HTML.
        label->setTextFormat(Qt::PlainText);
        w = label;
        break;
      }
      case ControlKind::CommandButton: {
        auto* button = new QPushButton(parent);
        // In a dialog, Qt lets a focused push button take over Enter unless this is off; here
        // Enter belongs to the model's default button alone.
        button->setAutoDefault(false);
        button->setDefault(m_form.defaultButton() == &c);
        QObject::connect(button, &QPushButton::clicked, button, [this, &c] { act([&c] { c.click(); }); });
        w = button;
        break;
      }
      case ControlKind::OptionButton: {
        auto* option = new QRadioButton(parent);
        option->setAutoExclusive(false);  // the model keeps one selected per container
        QObject::connect(option, &QRadioButton::clicked, option, [this, &c] { act([&c] { c.click(); }); });
        w = option;
        break;
      }
      case ControlKind::CheckBox: {
        auto* box = new QCheckBox(parent);
        QObject::connect(box, &QCheckBox::clicked, box, [this, &c] { act([&c] { c.click(); }); });
        w = box;
        break;
      }
      case ControlKind::TextBox: {
        auto* edit = new QLineEdit(parent);
        // textChanged also fires for setText, unlike textEdited, so text typed by a script reaches
        // the model on the same path as a user's.
        QObject::connect(edit, &QLineEdit::textChanged, edit,
                         [this, &c](const QString& text) { act([&c, t = utf8(text)] { c.setText(t); }); });
        w = edit;
        break;
      }
      case ControlKind::ComboBox: {
        auto* list = new QComboBox(parent);
        // This signal also fires for setCurrentIndex, which is how WidgetActor chooses an entry.
        QObject::connect(list, &QComboBox::currentIndexChanged, list,
                         [this, &c](int index) { act([&c, index] { c.setListIndex(index); }); });
        w = list;
        break;
      }
      case ControlKind::Frame:
        w = new QGroupBox(parent);
        break;
      case ControlKind::ProgressBar: {
        auto* bar = new QProgressBar(parent);
        bar->setTextVisible(false);
        w = bar;
        break;
      }
    }
    w->setObjectName(nameOf(c));
    const Geometry& g = c.geometry();
    // A label wraps only when the model gave it room for more than one line.
    if (auto* label = qobject_cast<QLabel*>(w)) label->setWordWrap(g.height > 2 * label->fontMetrics().height());
    // A control without a width or height in the model keeps the geometry Qt gave it.
    if (g.width > 0 && g.height > 0) w->setGeometry(g.left, g.top, g.width, g.height);
    m_widgets[&c] = w;
  }

  // A user's action on a widget, then the widgets shown again (the model may have changed more
  // than the control acted on, e.g. the other option buttons of a group).
  void act(const std::function<void()>& handler) {
    // A signal raised while sync writes to the widgets is an echo of the model, not a user's
    // action, and must not go back to it.
    if (m_syncing) return;
    m_toolkit.guarded(handler);
    // The handler may have closed the form or handed it to another observer; the widgets follow
    // the model only while this window still observes it.
    if (m_form.observer() == this) syncAll();
  }

  void sync(const Control& c) {
    QWidget* w = widgetOf(c);
    if (!w) return;
    // The flag makes act ignore signals from other widgets during the update, while the blocker
    // silences this widget's own.
    m_syncing = true;
    const QSignalBlocker block(w);
    w->setEnabled(c.enabled());
    w->setVisible(c.visible());
    w->setToolTip(qs(c.tooltip()));
    switch (c.kind()) {
      case ControlKind::Label: {
        auto* label = static_cast<QLabel*>(w);
        label->setText(c.showsPath() ? elidedPath(qs(c.caption()), label->fontMetrics(), label->width())
                                     : qs(c.caption()));
        break;
      }
      case ControlKind::CommandButton:
        static_cast<QPushButton*>(w)->setText(qs(c.caption()));
        break;
      case ControlKind::OptionButton:
      case ControlKind::CheckBox: {
        auto* button = static_cast<QAbstractButton*>(w);
        button->setText(qs(c.caption()));
        button->setChecked(c.value() != 0);
        break;
      }
      case ControlKind::TextBox: {
        auto* edit = static_cast<QLineEdit*>(w);
        // Compared first because setText moves the cursor to the end and drops the selection,
        // which would disturb a user typing in the middle.
        if (utf8(edit->text()) != c.text()) edit->setText(qs(c.text()));
        // The model counts the selection in bytes of UTF-8, Qt in characters.
        const TextBox& box = c.textBox();
        // An empty selection in the model is not mirrored, so the user's cursor stays where it is.
        if (box.selectionLength() > 0) {
          // The text before the selection is converted and measured: when it is one "é", the
          // model's start is 2 bytes and Qt's start is 1.
          const auto start = static_cast<int>(qs(c.text().substr(0, box.selectionStart())).size());
          const auto length = static_cast<int>(qs(box.selectedText()).size());
          if (edit->selectionStart() != start || edit->selectedText().size() != length) edit->setSelection(start, length);
        }
        break;
      }
      case ControlKind::ComboBox: {
        auto* list = static_cast<QComboBox*>(w);
        // The list is refilled when the number of entries differs, so an ordinary update does not
        // rebuild it.
        if (list->count() != static_cast<int>(c.entries().size())) {
          list->clear();
          for (const std::string& entry : c.entries()) list->addItem(qs(entry));
        }
        // Comes after the filling, since Qt makes the first item current when items are added to
        // an empty list.
        list->setCurrentIndex(c.listIndex());
        break;
      }
      case ControlKind::Frame:
        static_cast<QGroupBox*>(w)->setTitle(qs(c.caption()));
        break;
      case ControlKind::ProgressBar: {
        auto* bar = static_cast<QProgressBar*>(w);
        const ProgressBar& model = *c.progressModel();
        // A maximum below the minimum is raised to it: 10 and 5 give the range 10 to 10.
        bar->setRange(progressUnits(model.minimum()), std::max(progressUnits(model.maximum()), progressUnits(model.minimum())));
        // Qt ignores a value outside the range, so it is clamped to show an end of the bar
        // instead.
        bar->setValue(std::clamp(progressUnits(model.value()), bar->minimum(), bar->maximum()));
        break;
      }
    }
    // Focus goes from the model to the widget; asking for it again while the widget has it is
    // avoided.
    if (c.hasFocus() && !w->hasFocus()) w->setFocus(Qt::OtherFocusReason);
    m_syncing = false;
  }

  Form& m_form;
  QtToolkit& m_toolkit;
  std::map<const Control*, QWidget*> m_widgets;
  bool m_syncing = false;
  bool m_centred = false;
};

namespace {

// Works the widgets as a user would.
class WidgetActor : public StepActor {
 public:
  explicit WidgetActor(FormWindow& window) : m_window(window) {}
  void click(Control& control) override { widget<QAbstractButton>(control).click(); }
  void type(Control& control, const std::string& text) override { widget<QLineEdit>(control).setText(qs(text)); }
  void choose(Control& control, int entryIndex) override { widget<QComboBox>(control).setCurrentIndex(entryIndex); }
  void press(Form&, bool escape) override {
    // The key goes to the dialog itself and is handled before sendEvent returns. QDialog turns
    // Escape into reject and Return into a click on the default button.
    QKeyEvent key(QEvent::KeyPress, escape ? Qt::Key_Escape : Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(&m_window, &key);
  }
  void close(Form&) override { m_window.close(); }

 private:
  template <typename W>
  W& widget(Control& control) {
    auto* w = qobject_cast<W*>(m_window.widgetOf(control));
    // Reached when the control has no widget here or one of another type, so a step never works
    // the wrong kind of widget.
    if (!w) throw std::logic_error("no widget shows " + control.displayName());
    return *w;
  }
  FormWindow& m_window;
};

QMessageBox::StandardButton standardButton(MessageResult result) {
  switch (result) {
    case MessageResult::Ok: return QMessageBox::Ok;
    case MessageResult::Cancel: return QMessageBox::Cancel;
    case MessageResult::Yes: return QMessageBox::Yes;
    case MessageResult::No: return QMessageBox::No;
    case MessageResult::Retry: return QMessageBox::Retry;
  }
  return QMessageBox::Ok;
}

// Qt's own dialog is made of widgets, which windowShown can capture and runScripted can end like
// the other dialogs.
QFileDialog::Options dialogOptions() { return QFileDialog::DontUseNativeDialog; }

}  // namespace

QtToolkit::QtToolkit() : m_application(makeApplicationIfNeeded()) {}
QtToolkit::~QtToolkit() = default;

bool QtToolkit::isKeyDown(int virtualKey) {
  // Asks the window system for the keys held now, not for those of the last event handled. Key
  // codes other than Shift and Control read as released.
  const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
  if (virtualKey == kVirtualKeyShift) return held.testFlag(Qt::ShiftModifier);
  if (virtualKey == kVirtualKeyControl) return held.testFlag(Qt::ControlModifier);
  return false;
}

// Browser windows belong to the browser driver, not to Qt; the request is left to it.
bool QtToolkit::bringWindowToFront(const WindowHandle&) { return false; }

void QtToolkit::processPendingEvents() {
  // Model changes made by the running operation are shown before the events run, so the user acts
  // on current widgets.
  for (FormWindow* window : m_open) window->syncAll();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  // A handler may have failed inside processEvents; throwing here stops the long operation that
  // called. Depth 0 keeps the exception stored while a dialog is open, so the outer loops see it
  // too.
  rethrowPending(0);
  if (!m_runner.active()) return;
  if (m_open.empty()) {
    ModelActor none;  // no form is open: the runner only reports the step it cannot run
    m_runner.runDuringPendingEvents(nullptr, none);
  } else {
    // Steps go to the form opened last, because the modal windows below it do not take input.
    WidgetActor actor(*m_open.back());
    m_runner.runDuringPendingEvents(&m_open.back()->form(), actor);
  }
  for (FormWindow* window : m_open) window->syncAll();
}

// Each callback from Qt that can reach product code goes through here, because an exception must
// not travel through Qt's event loop.
void QtToolkit::guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (...) {
    // The first exception is kept; later ones are often just the same failure passing through an
    // outer handler.
    if (!m_pending) m_pending = std::current_exception();
    closeAllWindows();
  }
}

void QtToolkit::closeAllWindows() {
  // Runs from the newest dialog to the oldest, since the newest one's loop is nested in the others
  // and has to return first.
  for (auto it = m_dialogs.rbegin(); it != m_dialogs.rend(); ++it)
    if ((*it)->isVisible()) (*it)->done(QDialog::Rejected);
}

void QtToolkit::rethrowPending(std::size_t outermostDepth) {
  if (!m_pending) return;
  // Only the outermost window's caller takes it over; inner loops pass it on as they end.
  std::exception_ptr pending = m_pending;
  // Take a message box over a form: its call sees two dialogs at depth 1 and leaves the exception
  // stored. It passes through the form's handler into guarded, the form's loop ends, and with one
  // dialog left the exception is cleared and thrown to the caller of showModal.
  if (m_dialogs.size() <= outermostDepth) m_pending = nullptr;
  std::rethrow_exception(pending);
}

// The parent for the next window: the newest dialog, else the owner given to the toolkit, which
// may be null.
QWidget* QtToolkit::topWindow() const { return m_dialogs.empty() ? m_owner.data() : m_dialogs.back(); }

void QtToolkit::setScreenshotFolder(std::filesystem::path folder) {
  m_screenshotFolder = std::move(folder);
  // An empty folder switches screenshots off.
  if (!m_screenshotFolder.empty()) std::filesystem::create_directories(m_screenshotFolder);
}

void QtToolkit::windowShown(QWidget& window, const std::string& name) {
  if (!m_screenshotFolder.empty()) {
    char number[16];
    // Numbers start at 1 and have at least two digits, so the first message box becomes
    // "01-MessageBox.png" and the files sort in the order shown.
    std::snprintf(number, sizeof number, "%02zu-", m_screenshots.size() + 1);
    const std::filesystem::path file = m_screenshotFolder / (number + name + ".png");
    if (!window.grab().save(qs(file.string()), "PNG"))
      throw std::runtime_error("cannot write the screenshot " + file.string());
    m_screenshots.push_back(file);
  }
  if (m_shownHook) m_shownHook(window, name);
}

// Shows a modal dialog; once its loop runs, the window is announced (screenshot, hook) and, with
// a script, `answer` takes the next step and ends the dialog.
template <typename Dialog, typename Answer>
void QtToolkit::runScripted(Dialog& dialog, const std::string& name, Answer answer) {
  // The dialog counts itself, so depth 1 in the calls below means that it is the outermost one.
  m_dialogs.push_back(&dialog);
  struct Pop {
    std::vector<QDialog*>& dialogs;
    // Runs on exceptions too, so the stack never keeps a pointer to a dialog that is gone.
    ~Pop() { dialogs.pop_back(); }
  } pop{m_dialogs};
  // Queued so that it runs inside exec, when the dialog is visible. With the dialog as context the
  // call is dropped if the dialog is destroyed first.
  QTimer::singleShot(0, &dialog, [this, &dialog, name, answer] {
    guarded([&] {
      windowShown(dialog, name);
      if (m_runner.active()) answer();
    });
  });
  // An earlier failure closed just the windows open at that time; this one would wait for a user,
  // so the failure is thrown before its loop starts.
  rethrowPending(1);
  dialog.exec();
  // Throws what a handler, a script step or a screenshot left behind while the loop ran.
  rethrowPending(1);
}

MessageResult QtToolkit::messageBox(std::string_view text, std::string_view title, MessageButtons buttons) {
  QMessageBox box(topWindow());
  box.setObjectName("MessageBox");
  box.setWindowTitle(qs(title));
  box.setText(qs(text));
  box.setTextFormat(Qt::PlainText);
  const std::vector<MessageResult> offered = buttonsOf(buttons);
  for (MessageResult b : offered) box.addButton(standardButton(b));
  box.setDefaultButton(standardButton(offered.front()));
  std::optional<MessageResult> scripted;
  runScripted(box, "MessageBox", [&] {
    scripted = m_runner.answerMessageBox(text, title, buttons);
    // Clicking the real button ends the box in the same way a user would, while the return value
    // is taken from `scripted`.
    box.button(standardButton(*scripted))->click();
  });
  if (scripted) return *scripted;
  for (MessageResult b : offered)
    if (box.clickedButton() == box.button(standardButton(b))) return b;
  // Closed without a button: the one Escape stands for, else the default.
  for (MessageResult b : offered)
    if (b == MessageResult::Cancel || b == MessageResult::No) return b;
  return offered.front();
}

void QtToolkit::showModal(Form& form) {
  // A failure still waiting is thrown before a window is built for the form.
  rethrowPending(0);
  FormWindow window(form, *this, topWindow());
  m_open.push_back(&window);
  struct Pop {
    std::vector<FormWindow*>& open;
    ~Pop() { open.pop_back(); }
  } pop{m_open};
  // One step at a time, each queued once the one before has returned, so that a step is never
  // taken up by the loop of a window shown above this one.
  std::function<void()> step = [this, &window, &form, &step] {
    guarded([&] {
      // An earlier step or a user may have closed the form while this call was queued.
      if (!form.isShown()) return;
      WidgetActor actor(window);
      m_runner.runNextFormStep(form, actor);
    });
    // Queues the next step only while there is a form to work; a failure or a hidden window ends
    // the chain. The queued copy refers to the local `step`, which lives until runScripted
    // returns.
    if (form.isShown() && !m_pending && window.isVisible()) QTimer::singleShot(0, &window, step);
  };
  // The first step is queued as well, so that the announcing call has returned before a step opens
  // another window.
  runScripted(window, form.name(), [&] { QTimer::singleShot(0, &window, step); });
}

std::optional<std::string> QtToolkit::showFileDialog(const FileDialogRequest& request) {
  QFileDialog dialog(topWindow(), qs(request.title));
  dialog.setObjectName("FileDialog");
  dialog.setOptions(dialogOptions() |
                    ((request.flags & kFileOverwritePrompt) ? QFileDialog::Options() : QFileDialog::DontConfirmOverwrite));
  dialog.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  // The must-exist flag counts for opening alone; a save dialog accepts a name that is not there
  // yet.
  dialog.setFileMode(request.open && (request.flags & kFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  QStringList filters;
  for (const QString& f : qtNameFilters(request.filter)) filters << f;
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  if (!request.fileName.empty()) dialog.selectFile(qs(request.fileName));
  // The outer optional tells whether the script answered, the inner one whether it gave a path or
  // cancelled.
  std::optional<std::optional<std::string>> scripted;
  runScripted(dialog, "FileDialog", [&] {
    scripted = m_runner.answerFileDialog(request);
    // QFileDialog makes its own done protected, so it is called through the base class, where it
    // is public.
    static_cast<QDialog&>(dialog).done(*scripted ? QDialog::Accepted : QDialog::Rejected);
  });
  if (scripted) return *scripted;
  if (dialog.result() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return utf8(dialog.selectedFiles().front());
}

std::optional<std::string> QtToolkit::chooseFolder(const FolderRequest& request) {
  QFileDialog dialog(topWindow(), qs(request.title));
  dialog.setObjectName("FolderDialog");
  dialog.setOptions(dialogOptions() | QFileDialog::ShowDirsOnly);
  dialog.setFileMode(QFileDialog::Directory);
  std::error_code error;
  // The error code overload returns false for an unreadable path instead of throwing, and the
  // dialog then starts in Qt's own choice of folder.
  if (!request.startFolder.empty() && std::filesystem::is_directory(request.startFolder, error))
    dialog.setDirectory(qs(request.startFolder));
  std::optional<std::optional<std::string>> scripted;
  runScripted(dialog, "FolderDialog", [&] {
    scripted = m_runner.answerFolder(request);
    static_cast<QDialog&>(dialog).done(*scripted ? QDialog::Accepted : QDialog::Rejected);
  });
  if (scripted) return *scripted;
  if (dialog.result() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  std::string folder = utf8(dialog.selectedFiles().front());
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // The loop above stops at one character, so the root stays "/" while "/tmp/" becomes "/tmp".
  return folder;
}

// Returns null when the program already has an application, which is then borrowed; otherwise the
// caller owns the new one.
std::unique_ptr<QApplication> makeApplicationIfNeeded() {
  if (QCoreApplication::instance()) return nullptr;
  // Static because QApplication keeps references to argc and argv for as long as it lives.
  static int argc = 1;
  static char name[] = "lumeris";
  static char* argv[] = {name, nullptr};
  return std::make_unique<QApplication>(argc, argv);
}

std::vector<QString> qtNameFilters(const std::string& filter) {
  std::vector<QString> filters;
  const QStringList parts = qs(filter).split('|');
  // Reads the parts in pairs, so a description without a pattern at the end is dropped and an
  // empty filter gives no entries.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString description = parts[i].trimmed();
    const QString patterns = QString(parts[i + 1]).replace(';', ' ').trimmed();
    // "Data|*.a;*.b" becomes "Data (*.a *.b)", the form Qt reads patterns from. A description that
    // already has a bracket, such as "All (*.*)", stays as it is.
    filters.push_back(description.contains('(') ? description : description + " (" + patterns + ")");
  }
  return filters;
}

}  // namespace quorvex::ui

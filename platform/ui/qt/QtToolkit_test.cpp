// The Qt toolkit offscreen (QT_QPA_PLATFORM=offscreen): the step scripts of the headless toolkit
// drive real widgets to the same outcome, the windows show the model's texts and states, every
// window shown is photographed, and a script that runs out of steps ends the dialogs instead of
// leaving them waiting.
#include "platform/ui/qt/QtTestSupport.h"
#include "platform/ui/qt/QtToolkit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/ui/DemoDialogTestSupport.h"
#include "platform/ui/HeadlessToolkit.h"

namespace quorvex::ui {
namespace {

using testing::DemoDialog;

// Gives each test a Qt and a headless toolkit, both echoing into one stream, and a scratch folder
// named after the process id so that test processes running side by side do not share files.
class QtToolkitTest : public ::testing::Test {
 protected:
  // The order matters: Qt reads the platform and runtime folder from the environment, so both are
  // set before the application exists. The platform is set without overwriting, so a value chosen
  // outside wins, while the runtime folder is always replaced.
  QtToolkitTest() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    m_folder = std::filesystem::temp_directory_path() / ("qt-toolkit-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_folder / "runtime");
    // Qt expects the runtime folder to be open to its owner alone, so the permissions are replaced
    // with exactly 0700.
    std::filesystem::permissions(m_folder / "runtime", std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", (m_folder / "runtime").c_str(), 1);
    // Has to come before the QtToolkit, which would otherwise make a QApplication of its own and
    // end it with itself.
    quorvex::ui::testing::testApplication();
    m_qt = std::make_shared<QtToolkit>();
    m_qt->runner().setEcho(&m_echo);
    m_headless = std::make_shared<HeadlessToolkit>();
    m_headless->runner().setEcho(&m_echo);
  }
  ~QtToolkitTest() override {
    setCurrentToolkit(nullptr);
    // With an error code remove_all reports a failure instead of throwing, which would end the
    // process if it left this destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }

  struct Outcome {
    std::string outcome, failure;
  };
  // Plays one script against a fresh dialog, so nothing typed or ticked in an earlier run carries
  // over. A ScriptFailure becomes text in the result; any other exception goes on to the test. The
  // outcome is read on both paths, and the form must be closed on both.
  template <typename Kit>
  Outcome run(Kit& kit, const std::string& script) {
    DemoDialog dialog;
    setCurrentToolkit(kit);
    kit->setSteps(script);
    Outcome o;
    try {
      dialog.form.showModal();
    } catch (const ScriptFailure& f) {
      o.failure = f.message();
    }
    o.outcome = dialog.outcome;
    EXPECT_FALSE(dialog.form.isShown());
    return o;
  }

  std::filesystem::path m_folder;
  std::shared_ptr<QtToolkit> m_qt;
  std::shared_ptr<HeadlessToolkit> m_headless;
  std::ostringstream m_echo;
};

TEST_F(QtToolkitTest, TheHeadlessScriptsDriveTheWidgetsToTheSameOutcome) {
  const std::filesystem::path existing = m_folder / "demo.qgf";
  // No expected text is listed, because the headless run supplies it. The scripts mix complete
  // dialogs with ones that break off: "type NameBox x", for example, leaves the form open with no
  // step left, and then the failure messages must match too.
  const char* scripts[] = {
      "type NameBox abc; choose Unit ppm; click Flag; click Choice(1); click OK; answer msgbox Yes",
      "click Flag; click Flag; click Choice(0); click Choice(0); press Enter; press Escape",
      "click SaveAs; answer file $FILE; click OK; answer msgbox No",
      "click SaveAs; cancel file; expect caption NameBox cancel 32755; close",
      ("expect caption DemoForm Demo; expect disabled Locked; click Choice(1); expect checked Choice(1); "
       "expect unchecked Choice(0); click OK; expect msgbox Save ,,0,1?"),
      "click Locked",
      "click OK; answer msgbox Maybe",
      "type NameBox x",
      "click SaveAs",
  };
  for (std::string script : scripts) {
    // Each "$FILE" is 5 characters long and is replaced by the full path. The search restarts at
    // the front each time, which ends because the inserted path does not contain the marker
    // itself.
    for (auto at = script.find("$FILE"); at != std::string::npos; at = script.find("$FILE"))
      script.replace(at, 5, existing.string());
    SCOPED_TRACE(script);
    const Outcome headless = run(m_headless, script);
    const Outcome qt = run(m_qt, script);
    EXPECT_EQ(qt.outcome, headless.outcome);
    EXPECT_EQ(qt.failure, headless.failure);
  }
}

TEST_F(QtToolkitTest, ScriptThatRunsOutOfStepsEndsEveryWindowWithItsMessage) {
  // The click opens the save question with nobody to answer it. Its ",,0,0" is the untouched form:
  // empty name, empty unit, flag 0, choice 0.
  const Outcome o = run(m_qt, "click OK");
  EXPECT_EQ(o.failure,
            "The step script ran out of steps while the message box \"Save ,,0,0?\" (titled \"Demo\") was open; "
            "nobody answered it.");
  // Runs on the same toolkit right after a failure, so it also shows that the first message is not
  // raised a second time.
  EXPECT_EQ(run(m_qt, "type NameBox a").failure,
            "The step script ran out of steps while the form \"Demo\" (DemoForm) was still open, waiting for its user.");
}

TEST_F(QtToolkitTest, WindowsShowTheModelAndArePhotographedWhenShown) {
  m_qt->setScreenshotFolder(m_folder / "shots");
  struct Seen {
    std::string name, title, nameBox, unit;
    bool lockedEnabled = true, flagChecked = false;
    QSize size;
  };
  std::vector<Seen> seen;
  // Values are copied while the window is open and before a step acts, so they show what the model
  // alone put there. Widgets are found by object name; the message box has none of these, so its
  // entry keeps the defaults.
  m_qt->setShownHook([&](QWidget& window, const std::string& name) {
    Seen s{name, window.windowTitle().toStdString(), "", "", true, false, window.size()};
    if (auto* box = window.findChild<QLineEdit*>("NameBox")) s.nameBox = box->text().toStdString();
    if (auto* unit = window.findChild<QComboBox*>("Unit")) s.unit = unit->currentText().toStdString();
    if (auto* locked = window.findChild<QAbstractButton*>("Locked")) s.lockedEnabled = locked->isEnabled();
    if (auto* flag = window.findChild<QAbstractButton*>("Flag")) s.flagChecked = flag->isChecked();
    seen.push_back(s);
  });
  DemoDialog dialog;
  dialog.form.setSize(320, 200);
  // Set before the form is shown, so the widgets must take their first state from the model rather
  // than from later changes. List index 1 is "ppm", counted from zero.
  dialog.name.setText("typed before");
  dialog.unit.setListIndex(1);
  dialog.flag.setValue(1);
  setCurrentToolkit(m_qt);
  m_qt->setSteps("click OK; answer msgbox Yes");
  dialog.form.showModal();
  EXPECT_EQ(dialog.outcome, "typed before,ppm,1,0");

  // ASSERT rather than EXPECT, since the lines below index into the vector.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].name, "DemoForm");
  EXPECT_EQ(seen[0].title, "Demo");
  EXPECT_EQ(seen[0].nameBox, "typed before");
  EXPECT_EQ(seen[0].unit, "ppm");
  EXPECT_FALSE(seen[0].lockedEnabled);
  EXPECT_TRUE(seen[0].flagChecked);
  EXPECT_EQ(seen[0].size, QSize(320, 200));
  EXPECT_EQ(seen[1].name, "MessageBox");
  EXPECT_EQ(seen[1].title, "Demo");

  const auto& shots = m_qt->screenshots();
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(shots[0].filename(), "01-DemoForm.png");
  EXPECT_EQ(shots[1].filename(), "02-MessageBox.png");
  const QImage form(QString::fromStdString(shots[0].string()));
  EXPECT_EQ(form.size(), QSize(320, 200));
  EXPECT_GT(std::filesystem::file_size(shots[0]), 1000u);
  // A QImage is null when the file cannot be read as an image; the size of the box is left to Qt
  // and not checked.
  EXPECT_FALSE(QImage(QString::fromStdString(shots[1].string())).isNull());
}

TEST_F(QtToolkitTest, PendingEventsLetAScriptedCancelInDuringALongHandler) {
  DemoDialog dialog;
  int rounds = 0;
  // The handler stays busy inside the OK click, so Cancel can only arrive through
  // processPendingEvents. The count goes up before the call: in round 3 Cancel closes the form,
  // the loop condition fails, and rounds stays 3. The limit of 100 keeps a Cancel that never
  // arrives from hanging the test.
  dialog.ok.setClickHandler([&] {
    while (dialog.form.isShown() && rounds < 100) {
      ++rounds;
      currentToolkit().processPendingEvents();
    }
  });
  setCurrentToolkit(m_qt);
  m_qt->setSteps("click OK; events 3; click Cancel");
  dialog.form.showModal();
  EXPECT_EQ(dialog.outcome, "cancelled");
  EXPECT_EQ(rounds, 3);
}

TEST_F(QtToolkitTest, DialogsAreShownOverTheOwnerWindowAndTheirOwnDialogs) {
  QWidget owner;
  owner.resize(500, 400);
  owner.show();
  m_qt->setOwnerWindow(&owner);
  struct Shown {
    std::string name;
    QWidget* parent;
    // The message box's parent is a window of the toolkit that may be gone once showModal returns,
    // so its name is copied in the hook and the stored pointer is not followed later.
    std::string parentName;  // read while the parent is still open
  };
  std::vector<Shown> shown;
  m_qt->setShownHook([&](QWidget& window, const std::string& name) {
    QWidget* parent = window.parentWidget();
    shown.push_back({name, parent, parent ? parent->objectName().toStdString() : ""});
  });
  DemoDialog dialog;
  setCurrentToolkit(m_qt);
  m_qt->setSteps("click OK; answer msgbox No");
  dialog.form.showModal();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].parent, &owner);
  EXPECT_EQ(shown[1].name, "MessageBox");
  EXPECT_EQ(shown[1].parentName, "DemoForm");
}

TEST(QtNameFilters, DescriptionsKeepTheirPatterns) {
  // The first description already carries its pattern and stays as it is; the second gets its
  // patterns appended, with the semicolon turned into the space that Qt uses between patterns.
  const auto filters = qtNameFilters("Quorvex Generic File (*.qgf)|*.qgf|Text|*.txt;*.text");
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[0].toStdString(), "Quorvex Generic File (*.qgf)");
  EXPECT_EQ(filters[1].toStdString(), "Text (*.txt *.text)");
}

// A path too long for its label keeps the file's own name and as much of its start as fits.
TEST_F(QtToolkitTest, APathThatDoesNotFitIsShortenedInTheMiddleKeepingTheFileName) {
  // Font metrics need a running application, which is why this test uses the fixture although it
  // opens no window.
  const QFontMetrics metrics(QApplication::font());
  const QString name = QStringLiteral("openms__Ecoli_MS2_small.mzML");
  const QString path = QStringLiteral("/work/shared/data/a/rather/deep/folder/of/runs/") + name;
  const QString ellipsis = QStringLiteral("\u2026");
  struct Case {
    const char* name;
    int width;
    QString expectedStart;  // "" when only the name is shortened
  };
  const int full = metrics.horizontalAdvance(path);
  // The narrowest width that still shows the whole file name, behind "…/". With full at 600 pixels
  // and this at 240, the cases below try 600, 0, 420, 240 and 120.
  const int nameOnly = metrics.horizontalAdvance(ellipsis + "/" + name);
  for (const Case& c : {Case{"room for all", full, path}, Case{"no width known", 0, path},
                        Case{"room for some folders", (full + nameOnly) / 2, "/work/"},
                        Case{"room for the name alone", nameOnly, ""},
                        Case{"not even the name", nameOnly / 2, ""}}) {
    SCOPED_TRACE(c.name);
    const QString shown = elidedPath(path, metrics, c.width);
    // Width 0 stands for an unknown width and returns the whole path, which could not pass this
    // check.
    if (c.width > 0) {
      EXPECT_LE(metrics.horizontalAdvance(shown), c.width) << shown.toStdString();
    }
    // The order of the branches matters: the whole path is itself a non-empty start, so it has to
    // be tested before the prefix case.
    if (c.expectedStart == path) {
      EXPECT_EQ(shown, path);
    } else if (!c.expectedStart.isEmpty()) {
      EXPECT_TRUE(shown.startsWith(c.expectedStart)) << shown.toStdString();
      EXPECT_TRUE(shown.endsWith(ellipsis + "/" + name)) << shown.toStdString();
    } else if (c.width >= nameOnly) {
      EXPECT_EQ(shown, ellipsis + "/" + name);
    } else {
      EXPECT_TRUE(shown.startsWith("openms")) << shown.toStdString();
      EXPECT_TRUE(shown.endsWith(".mzML")) << shown.toStdString();
      EXPECT_TRUE(shown.contains(ellipsis));
    }
  }
  // Without any "/" the whole text counts as the name, so it is cut in its middle and the
  // extension survives.
  EXPECT_EQ(elidedPath(name + name + name, metrics, nameOnly).right(5), ".mzML") << "a name without folders";
}

}  // namespace
}  // namespace quorvex::ui

// The macro's dialogs as real Qt windows, offscreen: each window is photographed when it is shown
// and read as a person reads it (title, texts, which controls are usable, which are checked),
// and the step script that drives the headless toolkit drives the windows to the same query file.
#include <QAbstractButton>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QWidget>
#include <cstdlib>

#include <gmock/gmock.h>

#include "macro/core/DialogTestSupport.h"
#include "platform/ui/qt/QtTestSupport.h"
#include "platform/ui/qt/QtToolkit.h"

namespace macro {
namespace {

using namespace macro::testing::dialogs;
using lumeris::host::Workstation;

// What a person sees of a window: its title, the texts of its widgets by name, and which of them
// are usable and checked.
struct Seen {
  std::string name, title;
  QSize size;
  // All four maps are keyed by object name. A named widget that is neither button, label, line
  // edit nor group box gets entries in usable and tooltip but none in text, so text.at() throws
  // for it.
  std::map<std::string, std::string> text, tooltip;
  std::map<std::string, bool> usable, checked;
};

// Copies plain values out of the live window, so the result can still be checked after the dialog
// has closed and its widgets are gone.
Seen read(QWidget& window, const std::string& name) {
  Seen s{name, window.windowTitle().toStdString(), window.size(), {}, {}, {}, {}};
  // findChildren descends through nested containers, so controls inside a frame are found as well
  // as the window's direct children.
  for (QWidget* w : window.findChildren<QWidget*>()) {
    const std::string id = w->objectName().toStdString();
    // Without a name there is no key to file the widget under, and the prefix qt_ marks helper
    // widgets that Qt creates inside its own controls.
    if (id.empty() || id.rfind("qt_", 0) == 0) continue;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      s.text[id] = b->text().toStdString();
      // A plain push button gets no entry here, so asking checked.at() for one throws instead of
      // answering false.
      if (b->isCheckable()) s.checked[id] = b->isChecked();
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
      s.text[id] = l->text().toStdString();
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
      s.text[id] = e->text().toStdString();
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
      s.text[id] = g->title().toStdString();
    }
    // isEnabled() is also false when an enclosing widget is disabled, so this is what the user can
    // really operate, not just the control's own flag.
    s.usable[id] = w->isEnabled();
    s.tooltip[id] = w->toolTip().toStdString();
  }
  return s;
}

class QtDialogTest : public MainFormTest {
 protected:
  // Order matters: Qt reads its platform setting when the application object is constructed, so
  // the environment is prepared before testApplication(), and widgets may only be made after it. A
  // QT_QPA_PLATFORM already set outside is kept (last argument 0), while XDG_RUNTIME_DIR is
  // overwritten (1).
  QtDialogTest() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::filesystem::create_directories(m_shots.path() / "runtime");
    // Qt expects the runtime directory to exist and to be open to its owner alone, and warns
    // otherwise; owner_all replaces whatever mode the umask left.
    std::filesystem::permissions(m_shots.path() / "runtime", std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", (m_shots.path() / "runtime").c_str(), 1);
    quorvex::ui::testing::testApplication();
    m_qt = std::make_shared<quorvex::ui::QtToolkit>();
    m_qt->runner().setEcho(nullptr);
    m_qt->setScreenshotFolder(m_shots.path() / "shots");
    // Windows are appended in the order they are shown, which the screenshot checks rely on when
    // they pair the two lists by index. A test that installs its own hook has to fill m_seen
    // itself if it wants to use seen().
    m_qt->setShownHook([this](QWidget& window, const std::string& name) { m_seen.push_back(read(window, name)); });
  }

  // ProcessActive on the Qt windows under the script; "" when the script fitted exactly.
  std::string runQt(const std::string& script) {
    // The current toolkit is shared state, and the fixture's headless run() works beside this
    // method in the same test, so the one found here is put back after the run.
    const auto previous = quorvex::ui::setCurrentToolkit(m_qt);
    m_qt->setSteps(script);
    std::string failure;
    try {
      macro::ProcessActive();
    } catch (const quorvex::ui::ScriptFailure& f) {
      failure = f.message();
    }
    quorvex::ui::setCurrentToolkit(previous);
    // The most telling cause wins: a thrown failure first, then one the runner noted without it
    // arriving here as an exception. Leftover steps count only when nothing else went wrong, since
    // a run that stops halfway naturally leaves some.
    if (failure.empty() && m_qt->runner().failure()) failure = *m_qt->runner().failure();
    if (failure.empty() && !m_qt->runner().unusedSteps().empty()) failure = "steps not used";
    return failure;
  }
  // Gives the first showing of that name; a later showing of the same form is not reachable here.
  // The reference points into m_seen, so take it once the run is over and the vector no longer
  // grows.
  const Seen& seen(const std::string& name) const {
    for (const Seen& s : m_seen)
      if (s.name == name) return s;
    throw std::out_of_range("no window " + name + " was shown");
  }

  macro::testing::ScopedTempDir m_shots;
  std::shared_ptr<quorvex::ui::QtToolkit> m_qt;
  std::vector<Seen> m_seen;
};

// Opens the options and the file location dialogs on the way, then searches the current sample.
constexpr const char* kScript =
    "click OptionsButton; click SearchFileLocation; click Cancel; click Cancel; click Radio_Search(1); "
    "click SearchButton";

// The script visits three windows. Its first Cancel closes the file location dialog and the second
// the options, so the search runs with the settings the fixture stored.
TEST_F(QtDialogTest, EveryDialogIsShownPhotographedAndReadsAsTheModelSays) {
  Workstation::instance().showTotalIonChromatogram(dde(), 1);
  // Without the recorder the hand-over would end in an error message box, for which this script
  // has no answer step.
  HandOverRecorder browser;
  ASSERT_EQ(runQt(kScript), "");
  ASSERT_EQ(browser.calls.size(), 1u);

  const Seen& main = seen("MainForm");
  EXPECT_EQ(main.title, "Quorvex Search - version 1.6b19");
  EXPECT_EQ(main.text.at("SearchFrame"), "Search");
  EXPECT_EQ(main.text.at("Radio_Search(0)"), "The current spectrum");
  EXPECT_EQ(main.text.at("Radio_Search(3)"), "All MS/MS spectra from all samples for current file");
  EXPECT_EQ(main.text.at("OptionsButton"), "Options...");
  EXPECT_EQ(main.text.at("LabelCurrentSampleName"), "DDE run");
  EXPECT_EQ(main.text.at("LabelDDEData"), "Vorn Data");
  EXPECT_FALSE(main.usable.at("Radio_Search(0)"));
  EXPECT_TRUE(main.checked.at("Radio_Search(1)"));
  EXPECT_FALSE(main.usable.at("Radio_Search(2)")) << "no region is selected";
  EXPECT_FALSE(main.usable.at("Radio_Search(3)")) << "one sample";
  EXPECT_TRUE(main.usable.at("SearchButton"));
  EXPECT_EQ(main.tooltip.at("OptionsButton"), "Click here to set up the web server address and default parameters");

  const Seen& options = seen("OptionsForm");
  EXPECT_EQ(options.title, "Quorvex Search - Options");
  EXPECT_EQ(options.text.at("FrameDDESurvey"), "Vorn survey scan centroid parameters");
  EXPECT_EQ(options.text.at("Radio_WebServer(2)"), "Brevant public web site");
  EXPECT_FALSE(options.usable.at("Radio_WebServer(0)")) << "no Quorvex on this computer";
  EXPECT_TRUE(options.checked.at("Radio_WebServer(2)"));
  EXPECT_FALSE(options.usable.at("LocalQuorvexWebServerURL"));
  EXPECT_FALSE(options.usable.at("MSMSThresholdCombo"));
  // The value comes from the fixture's constructor, which stores MSMSAveNeedXPeaks as 1; the
  // disabled height field below likewise follows from its MSMSCentroidEnable of 0.
  EXPECT_EQ(options.text.at("TextMSMSAveNeedXPeaks"), "1");
  EXPECT_TRUE(options.usable.at("TextMSMSAvePrecusorTol"));
  EXPECT_FALSE(options.usable.at("TextMSMSCentroidHeightPerc")) << "centroiding is off";
  EXPECT_EQ(options.tooltip.at("Radio_WebServer(0)"),
            "This button will only be enabled if you have Quorvex installed on this computer.");
  EXPECT_EQ(options.tooltip.at("Radio_WebServer(3)"), "Select this button to use the public Brevant Web site");
  EXPECT_THAT(options.tooltip.at("TextMSMSAveNeedXPeaks"), ::testing::HasSubstr("spectra with fewer peaks are rejected"));
  EXPECT_THAT(options.tooltip.at("TextMSMSAvePrecusorTol"),
              ::testing::HasSubstr("spectra whose precursors lie within it count as the same precursor"));

  const Seen& location = seen("SearchFileLocation");
  EXPECT_EQ(location.title, "Search File Location");
  EXPECT_EQ(location.text.at("SearchFileLocation(0)"), "In the Windows 'Temp' folder with a random filename.");
  // Option 1 and the path below are the stored FileLocationOption and FileLocationFile, so this
  // shows that the dialog loads the settings and enables only the box belonging to the chosen
  // option.
  EXPECT_TRUE(location.checked.at("SearchFileLocation(1)"));
  EXPECT_EQ(location.text.at("SearchFile"), query());
  EXPECT_TRUE(location.usable.at("SearchFile"));
  EXPECT_FALSE(location.usable.at("SearchDirectory"));

  const auto& shots = m_qt->screenshots();
  ASSERT_EQ(shots.size(), 3u);
  const char* names[] = {"01-MainForm.png", "02-OptionsForm.png", "03-SearchFileLocation.png"};
  for (std::size_t i = 0; i < shots.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(shots[i].filename(), names[i]);
    const QImage image(QString::fromStdString(shots[i].string()));
    // Pairs picture i with window i, which holds because this script shows no window besides the
    // three named. Pixel size and widget size agree at a device pixel ratio of 1.
    EXPECT_EQ(image.size(), m_seen[i].size) << "the whole window";
    EXPECT_GT(std::filesystem::file_size(shots[i]), 2000u);
  }
}

// A data file deep in its folders: the "File:" label shows its start and its own name, shortened
// in the middle, and the whole path as its tooltip. The picture is kept for a person to look at
// (test-screenshots/search-dialog-long-path.png in the build folder).
TEST_F(QtDialogTest, ALongPathKeepsTheFileNameInSightAndIsWholeInTheTooltip) {
  const std::filesystem::path deep =
      std::filesystem::path(dir()) / "instrument-exports" / "2027-01-05 overnight queue" / "E. coli digests";
  std::filesystem::create_directories(deep);
  const std::string path = (deep / "openms__Ecoli_MS2_small_replicate_3.tuvi").string();
  std::filesystem::copy_file(dde(), path);
  Workstation::instance().showTotalIonChromatogram(path, 1);
  QString picture;
  // Replaces the fixture's hook, hence the push into m_seen. The picture has to be taken in here,
  // while the window exists; if MainForm is never shown, picture stays empty and the size check at
  // the end cannot succeed.
  m_qt->setShownHook([&](QWidget& window, const std::string& name) {
    m_seen.push_back(read(window, name));
    if (name == "MainForm") {
      const std::filesystem::path shots = std::filesystem::path(QUORVEX_BINARY_DIR) / "test-screenshots";
      std::filesystem::create_directories(shots);
      picture = QString::fromStdString((shots / "search-dialog-long-path.png").string());
      EXPECT_TRUE(window.grab().save(picture));
    }
  });
  // The script step compares against the full path held by the model, whereas the label read from
  // the Qt window below holds the shortened text.
  ASSERT_EQ(runQt("expect caption LabelCurrentFileName " + path + "; click CancelButton"), "")
      << "the model keeps the whole path";
  const Seen& main = seen("MainForm");
  const std::string shown = main.text.at("LabelCurrentFileName");
  // Both sizes count UTF-8 bytes, and the ellipsis alone takes three, so the shortening must save
  // more than it adds.
  EXPECT_LT(shown.size(), path.size()) << shown;
  EXPECT_THAT(shown, ::testing::StartsWith(dir().substr(0, 5)));
  EXPECT_THAT(shown, ::testing::EndsWith("\u2026/openms__Ecoli_MS2_small_replicate_3.tuvi")) << "the name stays whole";
  EXPECT_EQ(main.tooltip.at("LabelCurrentFileName"), path);
  EXPECT_GT(std::filesystem::file_size(picture.toStdString()), 2000u);
}

TEST_F(QtDialogTest, TheSameScriptWritesTheSameQueryFileOnBothToolkits) {
  // The time range selects a region, which is what makes Radio_Search(2) usable; without one it is
  // disabled and the script could not choose it.
  Workstation::instance().showTotalIonChromatogram(dde(), 1, {{10.0, 10.05}});
  const std::string script = "click OptionsButton; click Cancel; click Radio_Search(2); click SearchButton";
  std::string written[2];
  for (int qt = 0; qt < 2; ++qt) {
    SCOPED_TRACE(qt ? "Qt" : "headless");
    // Ensures the file read below was written in this pass; otherwise a Qt run that wrote nothing
    // would be compared with the headless result and pass. Removing a file that is absent is no
    // error.
    std::filesystem::remove(query());
    HandOverRecorder browser;
    EXPECT_EQ(qt ? runQt(script) : run(script), "");
    EXPECT_EQ(browser.calls.size(), 1u);
    written[qt] = macro::testing::readFileBytes(query());
  }
  // Two empty files would also be equal, so the content is checked before the comparison.
  EXPECT_NE(written[0].find("BEGIN IONS"), std::string::npos);
  EXPECT_EQ(written[1], written[0]);
}

TEST_F(QtDialogTest, FolderChooserAndSavePromptWorkAlikeOnBothToolkits) {
  Workstation::instance().showTotalIonChromatogram(dde(), 1);
  const std::string prompted = dir() + "/prompted.qgf";
  struct Case {
    const char* name;
    const char* location;  // the steps in the file location dialog
    const char* search;    // the steps after "Search"
    std::function<std::string()> written;  // the query file the search wrote
  } cases[] = {
      {"folder chosen", "click SearchFileLocation(2); click SetDirectory; answer folder $DIR", "",
       [this] {
         // The name is not known beforehand, so the file is found by its prefix. The fixture's
         // query.qgf does not match, and an empty result fails the comparison with the path handed
         // to the browser.
         for (const auto& entry : std::filesystem::directory_iterator(dir()))
           if (entry.path().filename().string().rfind("qvx", 0) == 0) return entry.path().string();
         return std::string();
       }},
      {"prompt each time", "click SearchFileLocation(3)", "; answer file $DIR/prompted.qgf", [&] { return prompted; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder is filled in here because only run() replaces $DIR; runQt() takes the script as
    // it stands. The two OK steps close the file location dialog and then the options.
    const std::string script = replaced(std::string("click OptionsButton; click SearchFileLocation; ") + c.location +
                                            "; click OK; click OK; click SearchButton" + c.search,
                                        "$DIR", dir());
    std::string written[2];
    for (int qt = 0; qt < 2; ++qt) {
      SCOPED_TRACE(qt ? "Qt" : "headless");
      // Both passes start from the same stored option, whatever the dialogs of the preceding pass
      // saved.
      store("FileLocationOption", "1");
      HandOverRecorder browser;
      EXPECT_EQ(qt ? runQt(script) : run(script), "");
      // Has to follow the run, since the folder case looks on disk for the file the search has
      // just created.
      const std::string file = c.written();
      ASSERT_EQ(browser.calls.size(), 1u);
      EXPECT_EQ(browser.calls[0].file, file);
      written[qt] = macro::testing::readFileBytes(file);
      // Leaves the folder without a match for the next pass, so the prefix search cannot pick up
      // this pass's file.
      std::filesystem::remove(file);
    }
    EXPECT_NE(written[0].find("BEGIN IONS"), std::string::npos);
    EXPECT_EQ(written[1], written[0]);
  }
  // The script answers with the folder without a final slash, and the setting is stored with one.
  // The prompt case, which runs last, leaves it untouched.
  EXPECT_EQ(stored("FileLocationFolder"), dir() + "/");
}

TEST_F(QtDialogTest, AFailedNumberCheckShowsItsBoxFocusedWithTheTextSelected) {
  Workstation::instance().showTotalIonChromatogram(dde(), 1);
  std::string focused, selected, message;
  m_qt->setShownHook([&](QWidget& window, const std::string& name) {
    // The hook is also called for the forms; only the message box is of interest, as focus and
    // selection must be read while it is open, before later steps close the options.
    if (name != "MessageBox") return;
    message = qobject_cast<QMessageBox*>(&window)->text().toStdString();
    QWidget* options = window.parentWidget();
    // focusWidget() gives the form's own focus child even while the message box is the active
    // window.
    if (QWidget* focus = options->focusWidget()) focused = focus->objectName().toStdString();
    selected = options->findChild<QLineEdit*>("TextMSMSAveMinCyclesPerGp")->selectedText().toStdString();
  });
  // 2.5 lies within 1 to 100, so it is refused for not being an integer. The options stay open
  // after the message, hence the two closing steps for the options and the main form.
  EXPECT_EQ(runQt("click OptionsButton; type TextMSMSAveMinCyclesPerGp 2.5; click OK; answer msgbox OK; "
                  "click Cancel; click CancelButton"),
            "");
  EXPECT_EQ(message, "This field must be an integer between 1 and 100.");
  EXPECT_EQ(focused, "TextMSMSAveMinCyclesPerGp");
  EXPECT_EQ(selected, "2.5");
}

TEST_F(QtDialogTest, CancelDuringTheExportAndScriptsThatRunOutNeverHang) {
  Workstation::instance().showTotalIonChromatogram(dde(), 1);
  // The temporary stream closes at the end of the statement, so the bytes are on disk before the
  // search starts. Finding them unchanged afterwards shows that a cancelled export leaves an
  // earlier query file alone.
  std::ofstream(query(), std::ios::binary) << "earlier search\r\n";
  EXPECT_EQ(runQt("click SearchButton; events 2; click CancelButton"), "");
  EXPECT_EQ(macro::testing::readFileBytes(query()), "earlier search\r\n");

  // A form with no steps left would wait for its user forever; the run has to end with a message
  // naming the form instead.
  EXPECT_EQ(runQt("click OptionsButton"),
            "The step script ran out of steps while the form \"Quorvex Search - Options\" (OptionsForm) was still "
            "open, waiting for its user.");
  // No recorder is installed here, so the real hand-over fails and opens its message box, which
  // the script leaves unanswered. The text holds a real line break, unlike kHandOverFailure, which
  // spells it as a script does.
  EXPECT_EQ(runQt("click SearchButton"),
            "The step script ran out of steps while the message box \"Could not launch Internet Explorer. Is version "
            "4.0 or greater properly installed?\nThe browser QuorvexPlatform.WebBrowser is not registered (Invalid "
            "class string).\" (titled \"Error\") was open; nobody answered it.");
}

}  // namespace
}  // namespace macro

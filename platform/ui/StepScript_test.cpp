/*
 * Tests the step script from its text to the dialogs it drives. The first tests hand text to
 * parseSteps and compare the steps or the error that come back. The ScriptedDialog tests install a
 * headless toolkit, give it a script and show a demo form modally, so that the runner works the
 * controls and answers the boxes they open; a script that does not fit comes out of showModal as a
 * ScriptFailure. The last test uses a toolkit without a script, where a message box takes its
 * default button and a modal form is refused.
 */
#include "platform/ui/StepScript.h"

#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "platform/ui/CommonDialog.h"
#include "platform/ui/DemoDialogTestSupport.h"
#include "platform/ui/HeadlessToolkit.h"

namespace quorvex::ui {
namespace {
using testing::DemoDialog;

// Newlines and semicolons both end a step and the comment line yields none, so the text gives 16
// steps. A backslash keeps a semicolon inside an argument: the second step carries "two words ;
// and more", without the two blanks in front of it.
TEST(StepScript, ParsesEveryActionAndItsArguments) {
  const auto steps = parseSteps(
      "click Radio_Search(2); type Box  two words \\; and more\n"
      "# a comment\n"
      "choose Unit ppm;answer msgbox OK;expect msgbox Line one\\nline two;answer file /tmp/q.qgf;cancel file;"
      "answer folder /tmp;cancel folder;expect caption MainForm Quorvex Search;expect enabled OK;"
      "expect disabled Cancel;press Escape;close;events 3;type Empty");
  // The count must end the test when it is wrong, because the lines below index up to 15.
  ASSERT_EQ(steps.size(), 16u);
  using A = Step::Action;
  EXPECT_EQ(steps[0].action, A::Click);
  EXPECT_EQ(steps[0].target, "Radio_Search");
  EXPECT_EQ(steps[0].index, 2);
  EXPECT_EQ(steps[1].argument, "two words ; and more");
  EXPECT_EQ(steps[2].action, A::Choose);
  // Step numbers start at 1 while the vector starts at 0, so the step at index 2 is number 3.
  EXPECT_EQ(steps[2].number, 3) << "comments are not counted";
  EXPECT_EQ(steps[4].argument, "Line one\nline two");
  EXPECT_EQ(steps[5].argument, "/tmp/q.qgf");
  EXPECT_EQ(steps[6].action, A::CancelFile);
  EXPECT_EQ(steps[9].target, "MainForm");
  EXPECT_EQ(steps[9].argument, "Quorvex Search");
  // The key name is stored in lower case, whatever case the script used.
  EXPECT_EQ(steps[12].argument, "escape");
  EXPECT_EQ(steps[14].count, 3);
  // A type step may leave its text out, which gives an empty argument; an answer to a message box
  // may not, as the next test shows.
  EXPECT_EQ(steps[15].argument, "");
}

// Each message gives the step's number, the step as written and then the complaint. In the first
// case the valid "click OK" is counted, so the unknown word is reported for step 2.
TEST(StepScript, RefusesMalformedStepsNamingThem) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"click OK; clik OK", "step 2 (clik OK): unknown action \"clik\""},
      {"click", "step 1 (click): a control name is missing"},
      {"click Radio(x)", "step 1 (click Radio(x)): the index of Radio(x) must be a whole number from 0"},
      {"answer msgbox", "step 1 (answer msgbox): the answer is missing"},
      {"cancel msgbox", "step 1 (cancel msgbox): cancel what? (file or folder)"},
      {"press Tab", "step 1 (press Tab): press Enter or press Escape"},
      {"events 0", "step 1 (events 0): events needs a count of rounds from 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      parseSteps(c.text);
      // Reached when parseSteps threw nothing; FAIL leaves the test at once, so the cases behind
      // it are not tried.
      FAIL() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// Gives each test its own headless toolkit and puts the former one back, because the current
// toolkit belongs to the whole process and would otherwise leak into later tests.
class ScriptedDialog : public ::testing::Test {
 protected:
  ScriptedDialog() : m_toolkit(std::make_shared<HeadlessToolkit>()), m_previous(setCurrentToolkit(m_toolkit)) {
    m_toolkit->runner().setEcho(&m_echo);
  }
  ~ScriptedDialog() override { setCurrentToolkit(m_previous); }

  // Runs the script on a fresh dialog; returns the failure message ("" when none).
  std::string run(const std::string& script, DemoDialog& dialog) {
    m_toolkit->setSteps(script);
    try {
      dialog.form.showModal();
    } catch (const ScriptFailure& f) {
      // Just a ScriptFailure turns into a return value; an exception of another type leaves run
      // and fails the test by itself.
      return f.message();
    }
    return "";
  }

  // Must stay declared before m_previous: members are initialised in order of declaration, and the
  // initialiser of m_previous installs this toolkit.
  std::shared_ptr<HeadlessToolkit> m_toolkit;
  std::shared_ptr<Toolkit> m_previous;
  std::ostringstream m_echo;
};

// The outcome joins the form's values: typing abc, choosing ppm and clicking Flag and Choice(1)
// ends in "abc,ppm,1,1". A script may end on "expect msgbox", which then takes the default button
// and gives "x,,0,0"; without that step an open message box is a failure.
TEST_F(ScriptedDialog, ScriptsDriveTheDialogOrFailNamingTheDisagreement) {
  struct Case {
    const char* name;
    const char* script;
    const char* outcome;  // what the dialog ended with
    const char* failure;  // "" when the script fits
  } cases[] = {
      {"every kind of control", "type NameBox abc; choose Unit ppm; click Flag; click Choice(1); click OK; answer msgbox Yes",
       "abc,ppm,1,1", ""},
      {"expected message, default button", "type NameBox x; click OK; expect msgbox Save x,,0,0?", "x,,0,0", ""},
      {"Escape presses Cancel", "press Escape", "cancelled", ""},
      {"file dialog answered", "click SaveAs; answer file /tmp/demo.qgf; click OK; answer msgbox No", "", ""},
      {"file dialog cancelled raises 32755", "click SaveAs; cancel file; expect caption NameBox cancel 32755; close", "", ""},
      {"expectations met", "expect caption DemoForm Demo; expect caption Frame Choice; expect disabled Locked; "
                           "expect enabled OK; click Choice(1); expect checked Choice(1); expect unchecked Choice(0); close",
       "", ""},
      {"check state differs", "expect checked Flag", "",
       "step 1 (expect checked Flag): Flag on the form \"Demo\" (DemoForm) is not checked"},
      {"absent control", "click Missing", "", "step 1 (click Missing): the form \"Demo\" (DemoForm) has no control Missing"},
      {"disabled control", "click Locked", "", "step 1 (click Locked): Locked is disabled"},
      {"array without index", "click Choice", "",
       "step 1 (click Choice): Choice is a control array on the form \"Demo\" (DemoForm); name a member, as Choice(0)"},
      {"wrong kind", "type Flag x", "", "step 1 (type Flag x): Flag is a check box, which this step cannot work"},
      {"no such entry", "choose Unit mm", "", "step 1 (choose Unit mm): Unit has no entry \"mm\" (it has \"amu\", \"ppm\")"},
      {"caption differs", "expect caption OK Okay", "",
       "step 1 (expect caption OK Okay): the caption of OK on the form \"Demo\" (DemoForm) is \"OK\""},
      {"message box text differs", "click OK; expect msgbox Save?", "",
       "step 2 (expect msgbox Save?): the message box shows \"Save ,,0,0?\" instead"},
      {"message box without such button", "click OK; answer msgbox OK", "",
       "step 2 (answer msgbox OK): the message box \"Save ,,0,0?\" (titled \"Demo\") has no button \"OK\" (it has Yes, No)"},
      {"message box nobody answered", "click OK", "",
       "The step script ran out of steps while the message box \"Save ,,0,0?\" (titled \"Demo\") was open; nobody answered it."},
      {"form step while a message box is open", "click OK; click Cancel", "",
       "step 2 (click Cancel) does not answer the message box \"Save ,,0,0?\" (titled \"Demo\"), which is open."},
      {"dialog step while the form waits", "answer file /tmp/x", "",
       "step 1 (answer file /tmp/x) is meant for another dialog, but the form \"Demo\" (DemoForm) waits for its user."},
      {"out of steps with the form open", "type NameBox x", "",
       "The step script ran out of steps while the form \"Demo\" (DemoForm) was still open, waiting for its user."},
      {"save path in a missing folder", "click SaveAs; answer file /nonexistent-folder/q.qgf", "",
       "step 2 (answer file /nonexistent-folder/q.qgf): the save dialog \"Save\" takes paths in existing folders only, "
       "and /nonexistent-folder does not exist"},
      {"events with nothing running", "events 1; close", "",
       "step 1 (events 1): no operation is running that lets events pass; the form \"Demo\" (DemoForm) waits for its user."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The dialog is new for each case, but the toolkit is shared. A failure sticks to the runner,
    // so setSteps has to clear the one of the case before, or the next case would report the wrong
    // message.
    DemoDialog dialog;
    EXPECT_EQ(run(c.script, dialog), c.failure);
    // The outcome is compared for fitting scripts alone. Steps left over also count as an error,
    // since a dialog that closed early would otherwise hide that its last steps never ran.
    if (!*c.failure) {
      EXPECT_EQ(dialog.outcome, c.outcome);
      EXPECT_TRUE(m_toolkit->runner().unusedSteps().empty());
    }
    // Holds for failed scripts too: the exception must not leave the form marked as shown.
    EXPECT_FALSE(dialog.form.isShown());
  }
}

// Once a step has failed, the next dialog throws instead of taking a default answer, and the
// runner keeps reporting the first failure rather than a later one.
TEST_F(ScriptedDialog, AFailureStaysAndEndsEveryLaterDialog) {
  DemoDialog first;
  EXPECT_NE(run("click Missing", first), "");
  EXPECT_THROW(m_toolkit->messageBox("later", "Error", MessageButtons::Ok), ScriptFailure);
  EXPECT_EQ(m_toolkit->runner().failure(), "step 1 (click Missing): the form \"Demo\" (DemoForm) has no control Missing");
}

TEST_F(ScriptedDialog, MessageBoxTextsGoToTheEcho) {
  DemoDialog dialog;
  EXPECT_EQ(run("click OK; answer msgbox No", dialog), "");
  // The echo gets one line per box, with the title in quotes and then the text; the answer No is
  // not part of it.
  EXPECT_EQ(m_echo.str(), "message box \"Demo\": Save ,,0,0?\n");
}

// The click on Locked does not return until its loop ends, so the remaining steps must run inside
// processPendingEvents. With "events 3" the click on Cancel comes in the third round, which ends
// the loop with rounds at 3.
TEST_F(ScriptedDialog, StepsBehindEventsRunWhileALongOperationLetsEventsPass) {
  DemoDialog dialog;
  int rounds = 0;
  // The demo form starts with this control disabled, and a click step on a disabled control fails.
  dialog.locked.setEnabled(true);
  dialog.locked.setClickHandler([&] {
    // A long operation that lets events run until Cancel was clicked.
    while (dialog.outcome != "cancelled" && rounds < 10) {
      ++rounds;
      currentToolkit().processPendingEvents();
    }
  });
  EXPECT_EQ(run("click Locked; events 3; click Cancel", dialog), "");
  EXPECT_EQ(rounds, 3);
  EXPECT_EQ(dialog.outcome, "cancelled");
}

TEST(HeadlessToolkitWithoutScript, RecordsMessagesAndRefusesModalForms) {
  HeadlessToolkit toolkit;
  EXPECT_EQ(toolkit.messageBox("Hello", "Title", MessageButtons::YesNo), MessageResult::Yes);
  EXPECT_EQ(toolkit.messages(), (std::vector<RecordedMessage>{{"Hello", "Title"}}));
  // The toolkit lives on the stack, so the shared pointer gets a deleter that does nothing. It
  // must be uninstalled before the test returns, or the process would keep a dangling pointer.
  auto previous = setCurrentToolkit(std::shared_ptr<Toolkit>(&toolkit, [](Toolkit*) {}));
  Form form("Lonely", "Nobody drives me");
  try {
    form.showModal();
    // Records the failure without leaving the test, so that the previous toolkit is still put back
    // below.
    ADD_FAILURE() << "a modal form without a script returned";
  } catch (const ScriptFailure& f) {
    EXPECT_EQ(f.message(), "The form \"Nobody drives me\" (Lonely) was shown modally, but no step script drives the dialogs.");
  }
  EXPECT_FALSE(form.isShown());
  setCurrentToolkit(previous);
}

}  // namespace
}  // namespace quorvex::ui

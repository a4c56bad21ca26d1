// The clean, format and delete confirmations as the commands run them: a user
// script answers each modal window in turn (the dialog, then the second
// question).
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <functional>

#include "gui/dialog/dialog_delete.h"
#include "gui/gui_prompts.h"
#include "gui_support.h"
#include "modal_support.h"

namespace zu::test {
namespace {

// Plays a user against the confirmations that DialogPrompts opens. The factories build step_t
// callables that receive the current modal window, and as_user works through a list of them while
// the prompt runs, then hands back the prompt's own result for checking. Several steps may act on
// one dialog; once its action button is clicked, the next step receives the second question
// instead, so the order of the list is the order of the conversation. The delete tests add a
// fixture whose photos and selection are rebuilt for each test, because confirmDelete words its
// text from the selection.
step_t tick(const char* name, bool on = true) {
  return [name, on](QWidget* w) { w->findChild<QCheckBox*>(name)->setChecked(on); };
}
step_t click(const char* name) {
  return [name](QWidget* w) { w->findChild<QPushButton*>(name)->click(); };
}
// Answers the second question, checking it is the warning it should be.
step_t answer(const char* title, QMessageBox::StandardButton button) {
  return [title, button](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    // ASSERT_TRUE returns from this lambda only, before a window of another kind could be used
    // through a null box.
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowTitle(), title);
    // Cancel has to be the default button, so that a stray Enter at the second question abandons
    // the operation.
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Cancel));
    box->button(button)->click();
  };
}
// Each run starts disarmed, whatever the run before left.
step_t expect_disarmed(const char* button, bool delete_files_ticked = false) {
  return [button, delete_files_ticked](QWidget* w) {
    EXPECT_FALSE(w->findChild<QPushButton*>(button)->isEnabled());
    EXPECT_FALSE(w->findChild<QCheckBox*>("checkConfirmation")->isChecked());
    // The box is looked up without being demanded, so one step serves dialogs with and without it;
    // where it is absent, delete_files_ticked has no effect.
    if (QCheckBox* files = w->findChild<QCheckBox*>("checkDeleteFiles")) {
      EXPECT_EQ(files->isChecked(), delete_files_ticked);
    }
  };
}

using ConfirmDialogTest = GuiTest;

TEST_F(ConfirmDialogTest, CleanAndFormatRunOnlyAfterTickButtonAndOk) {
  struct kind_t {
    const char* button;
    const char* title;
    std::function<bool(DialogPrompts&)> run;
  };
  const kind_t kinds[] = {
      {"buttonClean", "Clean photo downloads", [](DialogPrompts& p) { return p.confirmClean(); }},
      {"buttonFormat", "Format memory card", [](DialogPrompts& p) { return p.confirmFormat(); }},
  };
  // The same object serves the runs of both kinds, so a tick kept from one run would fail the
  // expect_disarmed that opens the next.
  DialogPrompts prompts;
  for (const kind_t& k : kinds) {
    SCOPED_TRACE(k.button);
    auto run = [&] { return k.run(prompts); };
    // A tick enables the button; unticking disables it again.
    EXPECT_FALSE(as_user({expect_disarmed(k.button), tick("checkConfirmation"),
                          [&](QWidget* w) { EXPECT_TRUE(w->findChild<QPushButton*>(k.button)->isEnabled()); },
                          tick("checkConfirmation", false), expect_disarmed(k.button), click("buttonCancel")},
                         run));
    EXPECT_TRUE(as_user(
        {expect_disarmed(k.button), tick("checkConfirmation"), click(k.button), answer(k.title, QMessageBox::Ok)},
        run));
    // Passing the first dialog is not enough: Cancel at the second question still makes the whole
    // prompt return false.
    EXPECT_FALSE(as_user(
        {expect_disarmed(k.button), tick("checkConfirmation"), click(k.button), answer(k.title, QMessageBox::Cancel)},
        run));
    // reject() is where Escape ends up in a QDialog, a way out that presses no button.
    EXPECT_FALSE(as_user({expect_disarmed(k.button), [](QWidget* w) { static_cast<QDialog*>(w)->reject(); }}, run));
  }
}

class DeleteDialogTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    for (gridphoto_t& p : photos) gridphoto_init(p);
    selection_init(sel);
    options().confirmDeleteOperations = true;
  }
  void TearDown() override {
    // The selection goes first because it points at the photos freed below.
    selection_free(sel);
    for (gridphoto_t& p : photos) gridphoto_free(p);
    GuiTest::TearDown();
  }
  // Single is described by sel.photo and Multiple by the list, so Single passes a count of 0. The
  // count may not exceed 3, the size of photos.
  void select(photoselectionmode_t mode, int count) {
    selection_clear(sel);
    sel.mode = mode;
    if (mode == PHOTOSELECTION_Single) sel.photo = &photos[0];
    for (int i = 0; i < count; ++i) array_append(sel.photos, &photos[i]);
  }
  gridphoto_t photos[3];
  photoselection_t sel;
};

TEST_F(DeleteDialogTest, TextsAndAnswers) {
  struct deletecase_t {
    photoselectionmode_t mode;
    int count;
    const char* text;
    bool untick_files;
    bool ok_second;  // second question answered OK (asked only with files ticked)
    // The two answers are independent: with 3 photos, files ticked and Cancel at the second
    // question, accepted is false while delete_files stays true.
    bool accepted, delete_files;
  };
  const deletecase_t cases[] = {
      {PHOTOSELECTION_All, 0, "This will delete ALL photos.", false, true, true, true},
      {PHOTOSELECTION_Multiple, 2, "This will delete 2 photos.", true, false, true, false},
      {PHOTOSELECTION_Multiple, 3, "This will delete 3 photos.", false, false, false, true},
      {PHOTOSELECTION_Multiple, 1, "This will delete 1 photo.", true, false, true, false},
      {PHOTOSELECTION_Single, 0, "This will delete 1 photo.", false, true, true, true},
  };
  DialogPrompts prompts;
  for (const deletecase_t& c : cases) {
    SCOPED_TRACE(c.text);
    select(c.mode, c.count);
    // The files box starts ticked even after a case that unticked it, hence the true.
    std::vector<step_t> steps = {expect_disarmed("buttonDelete", true),
                                 [&](QWidget* w) { EXPECT_EQ(w->findChild<QLabel*>("labelInfo")->text(), c.text); },
                                 tick("checkConfirmation")};
    if (c.mode == PHOTOSELECTION_All)
      steps.push_back(
          [](QWidget* w) { EXPECT_TRUE(w->grab().save(QStringLiteral(GUI_PICTURES "/delete_dialog.png"))); });
    if (c.untick_files) steps.push_back(tick("checkDeleteFiles", false));
    steps.push_back(click("buttonDelete"));
    // With the files unticked the script ends at the delete button, since no second question
    // follows.
    if (!c.untick_files) steps.push_back(answer("Delete photos", c.ok_second ? QMessageBox::Ok : QMessageBox::Cancel));
    // A second question without the files ticked would be unexpected.
    const deleteanswer_t a = as_user(steps, [&] { return prompts.confirmDelete(sel); });
    EXPECT_EQ(a.accepted, c.accepted);
    EXPECT_EQ(a.delete_files, c.delete_files);
  }
  // Cancel rejects, and leaves the run after it disarmed as well.
  select(PHOTOSELECTION_Single, 0);
  // This run leaves both boxes changed before cancelling, so the next one shows whether each
  // returns to its starting state.
  EXPECT_FALSE(as_user({tick("checkConfirmation"), tick("checkDeleteFiles", false), click("buttonCancel")}, [&] {
                 return prompts.confirmDelete(sel);
               }).accepted);
  EXPECT_TRUE(as_user({expect_disarmed("buttonDelete", true), click("buttonCancel")},
                      [&] { return prompts.confirmDelete(sel).delete_files; }));
}

TEST_F(DeleteDialogTest, UnusableSelectionOrConfirmationsOffAskNothing) {
  DialogPrompts prompts;
  User nobody({});  // any window shown would count as unexpected
  // After the clear, Single has no photo and Multiple an empty list, so both count as nothing to
  // delete. All is left out because it needs no photos listed.
  const photoselectionmode_t unusable[] = {PHOTOSELECTION_None, PHOTOSELECTION_Single, PHOTOSELECTION_Multiple};
  for (photoselectionmode_t mode : unusable) {
    selection_clear(sel);
    sel.mode = mode;
    const deleteanswer_t a = prompts.confirmDelete(sel);
    EXPECT_FALSE(a.accepted);
    EXPECT_FALSE(a.delete_files);
  }
  // Confirmations off: accepted with the files, as the ticked dialog would be.
  options().confirmDeleteOperations = false;
  select(PHOTOSELECTION_All, 0);
  const deleteanswer_t a = prompts.confirmDelete(sel);
  EXPECT_TRUE(a.accepted);
  EXPECT_TRUE(a.delete_files);
  EXPECT_EQ(nobody.unexpected, 0);
}

}  // namespace
}  // namespace zu::test

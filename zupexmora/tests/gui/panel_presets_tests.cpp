// The presets dock and its add-preset dialog on a stand-in camera: a preset made
// from the camera's values, listed by name, applied and removed; and one made from
// a simulated camera, kept in the presets file by the application's shutdown.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <tuple>

#include "gui/dialog/dialog_addpreset.h"
#include "gui/gui_actions.h"
#include "gui/widget/widget_presetcontrols.h"
#include "modal_support.h"
#include "panel_support.h"

namespace zu::test {
namespace {

// Sets up a ready camera with three exposure values and records prompts instead of showing them.
// The camera is in the grid but not yet selected, which lets a test start with no current camera.
class PresetControlsTest : public GuiPanelTest {
 protected:
  void SetUp() override {
    GuiPanelTest::SetUp();
    // A real message box would wait for a click and hold up the test.
    actions_override_prompts(&prompts);
    cam = add_camera("Canon|R5|1", "Left", CAMERASTATUS_Ready);
    set(CAMERAPROPERTYTYPE_Aperture, {"f/2.8", "f/4"}, "f/4");
    set(CAMERAPROPERTYTYPE_ShutterSpeed, {"1/100", "1/200"}, "1/200");
    set(CAMERAPROPERTYTYPE_ISO, {"100", "200"}, "200");
  }
  // Appends to the property's range, so a second call for the same property would add to its list
  // and not replace it.
  void set(camerapropertytype_t t, std::initializer_list<const char*> values, const char* value) {
    camerapropertyinfo_t& p = cam->camera.properties[t];
    for (const char* v : values) stringarray_append(p.range, text_t(v));
    string_set_std(p.value, value);
    p.is_writeable = true;
  }
  // This is the application's own store, the one the panel works on, so the tests see each change
  // as it is made.
  camerapresets_t& store() { return *appcontext_presets(app); }
  std::string field(camerapreset_t* p, camerapresetproperty_t f) { return string_to_std(camerapreset_property(*p, f)); }

  ScriptedPrompts prompts;
  gridcamera_t* cam = nullptr;
};

TEST_F(PresetControlsTest, APresetMadeFromTheCameraIsListedAppliedAndRemoved) {
  PresetControls panel;
  auto* list = panel.findChild<QComboBox*>(QStringLiteral("comboCameraPreset"));
  auto* remove = panel.findChild<QPushButton*>(QStringLiteral("button_Remove"));
  auto* apply = panel.findChild<QPushButton*>(QStringLiteral("button_Apply"));
  EXPECT_FALSE(remove->isEnabled());
  EXPECT_FALSE(apply->isEnabled());

  // No current camera: the operator is told, and no dialog.
  AddPresetDialog* dialog = panel.addPresetDialog();
  EXPECT_FALSE(dialog->prepare());
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_EQ(prompts.asked[0].title, "Unable to add camera preset");
  // The warning as the operator sees it: one Close button.
  actions_override_prompts(nullptr);
  // The first function acts on the box while the second waits inside prepare(), whose result is
  // what comes back here.
  EXPECT_FALSE(as_user({[](QWidget* w) {
                         auto* box = qobject_cast<QMessageBox*>(w);
                         // This assert leaves only the inner function, not the test.
                         ASSERT_TRUE(box);
                         EXPECT_EQ(box->windowTitle(), "Unable to add camera preset");
                         EXPECT_EQ(box->text(),
                                   "Please connect a camera first, so that available camera settings can be "
                                   "retrieved.");
                         EXPECT_EQ(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Close));
                         // The click closes the box and lets prepare() return.
                         box->button(QMessageBox::Close)->click();
                       }},
                       [&] { return dialog->prepare(); }));
  // The recorder goes back in, so that later prompts cannot block the test.
  actions_override_prompts(&prompts);

  actions().selectCamera(cam);
  ASSERT_TRUE(dialog->prepare());
  // The dialog is one object that each prepare() makes ready again, so these pointers stay good
  // for all the rounds below.
  auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("textName"));
  auto* add = dialog->findChild<QPushButton*>(QStringLiteral("buttonAddPreset"));
  auto* replace = dialog->findChild<QCheckBox*>(QStringLiteral("checkReplace"));
  EXPECT_FALSE(add->isEnabled());
  name->setText("studio");
  EXPECT_TRUE(add->isEnabled());
  add->click();
  ASSERT_EQ(camerapresets_size(store()), 1u);
  // This pointer is read again after "Zoo" is added and after "studio" is replaced, so the store
  // must keep the record in place through both.
  camerapreset_t* studio = camerapresets_get(store(), 0);
  EXPECT_EQ(field(studio, CAMERAPRESETPROPERTY_Aperture), "f/4");
  EXPECT_EQ(field(studio, CAMERAPRESETPROPERTY_ShutterSpeed), "1/200");
  EXPECT_EQ(field(studio, CAMERAPRESETPROPERTY_ISO), "") << "not included by default";
  EXPECT_EQ(list->currentText(), "studio");
  EXPECT_TRUE(apply->isEnabled());
  const QList<QLabel*> values = panel.findChildren<QLabel*>();
  EXPECT_TRUE(std::any_of(values.begin(), values.end(), [](QLabel* l) { return l->text() == "1/200"; }));

  // A name that sorts first becomes the current entry; an existing name needs the
  // replace box and then overwrites every field.
  ASSERT_TRUE(dialog->prepare());
  name->setText("Zoo");
  add->click();
  // Capital "Z" sorts before small "s", so "Zoo" goes in ahead of "studio".
  EXPECT_EQ(list->itemText(0), "Zoo") << "case-sensitive order";
  EXPECT_EQ(list->currentText(), "Zoo");
  ASSERT_TRUE(dialog->prepare());
  name->setText("studio");
  EXPECT_FALSE(add->isEnabled());
  EXPECT_TRUE(replace->isVisibleTo(dialog));
  replace->setChecked(true);
  EXPECT_TRUE(add->isEnabled());
  // The boxes are found by their text. The replace box is in this list too, but its text matches
  // neither name. The two changes turn the defaults around: ISO is now included and the aperture
  // is not.
  for (QCheckBox* c : dialog->findChildren<QCheckBox*>()) {
    if (c->text() == "ISO") c->setChecked(true);
    if (c->text() == "Aperture") c->setChecked(false);
  }
  add->click();
  EXPECT_EQ(camerapresets_size(store()), 2u);
  // Replacing does not merge: the aperture goes from "f/4" to empty because its box is off, and
  // the ISO goes from empty to "200".
  EXPECT_EQ(field(studio, CAMERAPRESETPROPERTY_Aperture), "");
  EXPECT_EQ(field(studio, CAMERAPRESETPROPERTY_ISO), "200");
  EXPECT_EQ(list->currentText(), "studio");
  name->clear();
  EXPECT_FALSE(add->isEnabled());
  EXPECT_FALSE(replace->isVisibleTo(dialog));

  // Choosing the listed preset applies it; so does Apply.
  forget();
  // Qt sends activated() for a choice made by the user, even of the entry already current, and not
  // for a change made from code, so the test emits it itself.
  Q_EMIT list->activated(list->currentIndex());
  // One message goes out for each filled field, here the shutter speed and the ISO. The empty
  // aperture is not sent.
  EXPECT_EQ(sent(), (std::vector<u16>{GRIDMSG_SetProperty, GRIDMSG_SetProperty}));
  forget();
  apply->click();
  EXPECT_EQ(sent().size(), 2u);

  remove->click();
  // The first click removes "studio", and "Zoo" must then become current with the button still
  // enabled. A click on a disabled button does nothing and would leave one preset behind.
  remove->click();
  EXPECT_EQ(camerapresets_size(store()), 0u);
  EXPECT_FALSE(remove->isEnabled());
  EXPECT_FALSE(apply->isEnabled());
  EXPECT_EQ(list->count(), 0);
}

// The running logic with one simulated camera, and the window's application object.
class PresetShutdownTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // The number of simulated cameras has to be set before the logic starts.
    setting_set("zucamera.num_test_devices", "1");
    applogic_init(logic());
    started = true;
  }
  void TearDown() override {
    // The test shuts the logic down itself to look at the saved file. The flag prevents a second
    // shutdown, yet still stops the logic when an assert ends the test early.
    if (started) applogic_shutdown(logic());
    applogic_restore_signals();
    GuiTest::TearDown();
  }
  bool started = false;
};

TEST_F(PresetShutdownTest, APresetMadeFromASimulatedCameraIsInThePresetsFileAfterShutdown) {
  Actions& actions = *app->actions();
  // Selecting all cameras first gives the search below a selection that takes in the simulated one
  // when it turns up.
  actions.selectAllCameras(nullptr);
  gridcamera_t* cam = nullptr;
  // Besides answering whether a camera is there, this stores it in cam for the rest of the test.
  const auto found = [&] { return (cam = grid_first_camera(app_grid(), actions.cameraSelection())) != nullptr; };
  ASSERT_TRUE(applogic_update_until(logic(), found)) << log.dump();
  actions.selectCamera(cam);
  actions.cameraConnect();
  // Connecting is only requested above, so the logic has to run on until the camera reports it.
  ASSERT_TRUE(applogic_update_until(logic(), [&] { return grid_camera_is_connected(cam); })) << log.dump();
  // The simulated camera reports no exposure properties; its record gets two, as a
  // camera's report would fill it, and the preset takes them from there.
  for (auto [type, range, value] : {std::tuple{CAMERAPROPERTYTYPE_Aperture, "f/4|f/5.6|f/8", "f/5.6"},
                                    std::tuple{CAMERAPROPERTYTYPE_ShutterSpeed, "1/125|1/250", "1/250"}}) {
    camerapropertyinfo_t& p = cam->camera.properties[type];
    // Values are appended below, so the range is emptied first and holds just these:
    // "f/4|f/5.6|f/8" becomes three entries.
    stringarray_clear(p.range);
    for (const QString& v : QString(range).split('|')) stringarray_append(p.range, text_t(v.toStdString()));
    string_set_std(p.value, value);
  }

  // Made with new so that the test can choose the moment it is destroyed.
  auto* panel = new PresetControls(nullptr);
  AddPresetDialog* dialog = panel->addPresetDialog();
  ASSERT_TRUE(dialog->prepare());
  dialog->findChild<QLineEdit*>(QStringLiteral("textName"))->setText("rig");
  dialog->findChild<QPushButton*>(QStringLiteral("buttonAddPreset"))->click();
  EXPECT_EQ(panel->findChild<QComboBox*>(QStringLiteral("comboCameraPreset"))->currentText(), "rig");
  // The panel goes with the window, before the logic saves its stores.
  delete panel;
  const std::string path = data_home() + "/tavrix4_presets.json";
  EXPECT_FALSE(std::filesystem::exists(path)) << "nothing is written before shutdown";
  applogic_shutdown(logic());
  started = false;

  // A separate store is filled from the file, so the values checked below come from disk and not
  // from the application's memory.
  camerapresets_t loaded;
  camerapresets_init(loaded);
  camerapresets_load(loaded, text_t(path.c_str()));
  ASSERT_EQ(camerapresets_size(loaded), 1u) << read_file(path);
  camerapreset_t* rig = camerapresets_get(loaded, 0);
  EXPECT_EQ(string_to_std(rig->name), "rig");
  EXPECT_EQ(string_to_std(rig->aperture), "f/5.6");
  EXPECT_EQ(string_to_std(rig->shutter_speed), "1/250");
  EXPECT_EQ(string_to_std(rig->iso), "") << "not included";
  camerapresets_free(loaded);
}

}  // namespace
}  // namespace zu::test

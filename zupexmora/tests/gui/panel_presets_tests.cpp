// The presets dock and its add-preset dialog on a stand-in camera: a preset made
// from the camera's values, listed by name, applied and removed.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "gui/dialog/dialog_addpreset.h"
#include "gui/gui_actions.h"
#include "gui/widget/widget_presetcontrols.h"
#include "panel_support.h"

namespace zu::test {
namespace {

class PresetControlsTest : public GuiPanelTest {
 protected:
  void SetUp() override {
    GuiPanelTest::SetUp();
    actions_override_prompts(&prompts);
    cam = add_camera("Canon|R5|1", "Left", CAMERASTATUS_Ready);
    set(CAMERAPROPERTYTYPE_Aperture, {"f/2.8", "f/4"}, "f/4");
    set(CAMERAPROPERTYTYPE_ShutterSpeed, {"1/100", "1/200"}, "1/200");
    set(CAMERAPROPERTYTYPE_ISO, {"100", "200"}, "200");
  }
  void set(camerapropertytype_t t, std::initializer_list<const char*> values, const char* value) {
    camerapropertyinfo_t& p = cam->camera.properties[t];
    for (const char* v : values) stringarray_append(p.range, text_t(v));
    string_set_std(p.value, value);
    p.is_writeable = true;
  }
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

  actions().selectCamera(cam);
  ASSERT_TRUE(dialog->prepare());
  auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("textName"));
  auto* add = dialog->findChild<QPushButton*>(QStringLiteral("buttonAddPreset"));
  auto* replace = dialog->findChild<QCheckBox*>(QStringLiteral("checkReplace"));
  EXPECT_FALSE(add->isEnabled());
  name->setText("studio");
  EXPECT_TRUE(add->isEnabled());
  add->click();
  ASSERT_EQ(camerapresets_size(store()), 1u);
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
  EXPECT_EQ(list->itemText(0), "Zoo") << "case-sensitive order";
  EXPECT_EQ(list->currentText(), "Zoo");
  ASSERT_TRUE(dialog->prepare());
  name->setText("studio");
  EXPECT_FALSE(add->isEnabled());
  EXPECT_TRUE(replace->isVisibleTo(dialog));
  replace->setChecked(true);
  EXPECT_TRUE(add->isEnabled());
  for (QCheckBox* c : dialog->findChildren<QCheckBox*>()) {
    if (c->text() == "ISO") c->setChecked(true);
    if (c->text() == "Aperture") c->setChecked(false);
  }
  add->click();
  EXPECT_EQ(camerapresets_size(store()), 2u);
  EXPECT_EQ(field(studio, CAMERAPRESETPROPERTY_Aperture), "");
  EXPECT_EQ(field(studio, CAMERAPRESETPROPERTY_ISO), "200");
  EXPECT_EQ(list->currentText(), "studio");
  name->clear();
  EXPECT_FALSE(add->isEnabled());
  EXPECT_FALSE(replace->isVisibleTo(dialog));

  // Choosing the listed preset applies it; so does Apply.
  forget();
  Q_EMIT list->activated(list->currentIndex());
  EXPECT_EQ(sent(), (std::vector<u16>{GRIDMSG_SetProperty, GRIDMSG_SetProperty}));
  forget();
  apply->click();
  EXPECT_EQ(sent().size(), 2u);

  remove->click();
  remove->click();
  EXPECT_EQ(camerapresets_size(store()), 0u);
  EXPECT_FALSE(remove->isEnabled());
  EXPECT_FALSE(apply->isEnabled());
  EXPECT_EQ(list->count(), 0);
}

}  // namespace
}  // namespace zu::test

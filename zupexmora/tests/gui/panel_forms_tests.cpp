// The dock panels' forms: the children the application style sheet gives their
// images by object name, and the texts, tips and ranges an operator meets. Each
// panel is grabbed to a picture in the build folder.
#include <QAbstractButton>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QSlider>
#include <QSpinBox>
#include <memory>

#include "gui/dialog/dialog_addpreset.h"
#include "gui/widget/widget_cameracontrols.h"
#include "gui/widget/widget_filenameoptions.h"
#include "gui/widget/widget_log.h"
#include "gui/widget/widget_presetcontrols.h"
#include "gui/widget/widget_triggercontrols.h"
#include "panel_support.h"

namespace zu::test {
namespace {

// Builds a fresh set of the panels for each test. The tests reach a widget in two steps, first the
// panel by its own object name and then the child inside it, so renaming either one in a form
// fails here.
class PanelFormsTest : public GuiPanelTest {
 protected:
  void SetUp() override {
    GuiPanelTest::SetUp();
    gui_models_create();
    panels.emplace_back(new CameraControls);
    panels.emplace_back(new FilenameOptions);
    panels.emplace_back(new LogWidget);
    panels.emplace_back(new PresetControls);
    panels.emplace_back(new TriggerControls);
    panels.emplace_back(new AddPresetDialog);
  }
  void TearDown() override {
    // The vector is a member and would otherwise live until the fixture's destructor. Clearing it
    // here destroys the widgets before the base class takes down what they were built on.
    panels.clear();
    GuiPanelTest::TearDown();
  }
  // A name that is not found records a failure and returns null, so a caller has to check the
  // result before using it.
  QWidget* panel(const char* name) {
    for (const auto& p : panels)
      if (p->objectName() == QLatin1String(name)) return p.get();
    ADD_FAILURE() << "no panel " << name;
    return nullptr;
  }
  // Searches the panel's whole widget tree. The result is null when the panel is missing, the name
  // is missing or the widget is not a W. An ASSERT cannot be used in a function that returns a
  // value, so the failure is recorded and the caller decides whether to go on.
  template <class W>
  W* child(const char* panelName, const char* name) {
    QWidget* p = panel(panelName);
    W* w = p ? p->findChild<W*>(QString::fromLatin1(name)) : nullptr;
    EXPECT_NE(w, nullptr) << panelName << "/" << name;
    return w;
  }

  // The panels are built without a parent, so this vector is their sole owner.
  std::vector<std::unique_ptr<QWidget>> panels;
};

TEST_F(PanelFormsTest, StyledChildrenCarryTheNamesTheStyleSheetUses) {
  // The sheet is read from the resources built into the program, not from a file on disk.
  QFile file(QStringLiteral(":/styles/qtstyle.qss"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString sheet = QString::fromUtf8(file.readAll());
  struct {
    const char* panel;
    // Names are parted by exactly one space, because split() keeps empty parts and a doubled space
    // would give an empty name. Where a list runs over two literals, the space at the end of the
    // first keeps the names apart.
    const char* names;
    int maxWidth;  // 0: not limited
  } const styled[] = {
      {"CameraControls", "buttonFocusFar1 buttonFocusFar2 buttonFocusFar3 buttonFocusNear1 buttonFocusNear2 buttonFocusNear3",
       40},
      {"CameraControls",
       "buttonDecrAperture buttonIncrAperture buttonDecrShutterSpeed buttonIncrShutterSpeed buttonDecrISO buttonIncrISO "
       "buttonDecrExposure buttonIncrExposure",
       35},
      {"FilenameOptions",
       "buttonDecrSessionNum buttonIncrSessionNum buttonDecrSequenceNum buttonIncrSequenceNum buttonDecrBatchNum "
       "buttonIncrBatchNum",
       35},
      {"FilenameOptions", "warningBatchNum", 0},
      {"TriggerControls", "buttonStatusIcon buttonBusyIcon", 0},
  };
  for (const auto& s : styled) {
    for (const QString& name : QString::fromLatin1(s.names).split(' ')) {
      SCOPED_TRACE(name.toStdString());
      // A style sheet selects a widget by object name with "#name", so a name missing from the
      // sheet means a button without its image.
      EXPECT_TRUE(sheet.contains('#' + name)) << "the style sheet no longer styles it";
      auto* button = child<QAbstractButton>(s.panel, name.toLatin1().constData());
      // child() has already recorded the failure; going on lets one run report every missing
      // button.
      if (!button) continue;
      EXPECT_TRUE(button->text().isEmpty()) << "the image is the whole face";
      if (s.maxWidth) {
        EXPECT_EQ(button->maximumWidth(), s.maxWidth);
      }
    }
  }
}

TEST_F(PanelFormsTest, FormsCarryTheirTextsTipsAndRanges) {
  EXPECT_EQ(panel("CameraControls")->windowTitle(), "Camera Controls");
  EXPECT_EQ(panel("LogWidget")->windowTitle(), "Log Viewer");
  EXPECT_EQ(panel("AddPresetDialog")->windowTitle(), "Add New Camera Preset");
  struct {
    // An empty text is checked to be empty, while a null one skips the check. The line history is
    // a spin box, whose text is just its current value. The tip is compared in every row.
    const char *panel, *name, *text, *tip;  // text or title; null: none to check
  } const texts[] = {
      {"CameraControls", "buttonDetect", "Detect", "Detect any newly connected cameras and refresh the list"},
      {"CameraControls", "buttonAutofocus", "Auto Focus", ""},
      {"CameraControls", "checkDOF", "DOF", "Enable the Depth of Field Preview"},
      {"CameraControls", "groupBox_3", "Active Camera", ""},
      {"CameraControls", "labelStorage", "Storage", ""},
      {"CameraControls", "labelExposure", "Exposure \u00b1:", ""},
      {"CameraControls", "labelColourTemperature", "Colour Temp:", ""},
      {"CameraControls", "buttonFocusNear3", "", "Move the focus distance nearer by a large amount"},
      {"FilenameOptions", "buttonPasteBarcode", "P", "Paste contents from clipboard"},
      {"FilenameOptions", "warningBatchNum", "", "Batch number is out of sync"},
      {"FilenameOptions", "buttonResyncBatchNum", "Resync Batch Number", ""},
      {"LogWidget", "buttonBrowse", "Locate Log File", ""},
      {"LogWidget", "spinLineHistory", nullptr, "The maximum number of lines that will be stored"},
      {"PresetControls", "label_5", "Preset:", ""},
      {"TriggerControls", "label_3", "Delay between trigger release:", ""},
      {"TriggerControls", "group_synchronisedTrigger", "Synchronised Trigger", ""},
      {"TriggerControls", "button_cameraSynchronisedTrigger", "Trigger", ""},
      {"AddPresetDialog", "label", "Name:", ""},
      {"AddPresetDialog", "groupSettings", "Include the following settings", ""},
      {"AddPresetDialog", "checkReplace", "Replace existing preset?", ""},
      {"AddPresetDialog", "buttonCancel", "Cancel", ""},
      {"AddPresetDialog", "buttonAddPreset", "Add Preset", ""},
  };
  for (const auto& t : texts) {
    QWidget* w = child<QWidget>(t.panel, t.name);
    if (!w) continue;
    if (t.text) {
      // A group box keeps its caption in "title", while labels and buttons use "text". Reading the
      // property by name lets one table cover them all.
      const char* property = qobject_cast<QGroupBox*>(w) ? "title" : "text";
      // The texts are read as UTF-8 because the plus-minus sign in the exposure label is not a
      // single byte there.
      EXPECT_EQ(w->property(property).toString(), QString::fromUtf8(t.text)) << t.name;
    }
    EXPECT_EQ(w->toolTip(), QString::fromUtf8(t.tip)) << t.name;
  }

  struct {
    const char *panel, *name;
    // Session numbers may start at 0, but sequence and batch numbers start at 1.
    int min, max;
    const char* suffix;
  } const ranges[] = {
      {"FilenameOptions", "spinSessionNum", 0, 99999999, ""}, {"FilenameOptions", "spinSequenceNum", 1, 99999999, ""},
      {"FilenameOptions", "spinBatchNum", 1, 99999999, ""},   {"LogWidget", "spinLineHistory", 1, 999999, ""},
      {"TriggerControls", "spin_cameraTriggerInterval", 0, 999999, " ms"},
      {"TriggerControls", "spin_cameraLatchIndex", 0, 99, ""},
      {"TriggerControls", "spin_cameraPowerZoomPosition", 0, 100, ""},
  };
  for (const auto& r : ranges) {
    auto* spin = child<QSpinBox>(r.panel, r.name);
    if (!spin) continue;
    EXPECT_EQ(spin->minimum(), r.min) << r.name;
    EXPECT_EQ(spin->maximum(), r.max) << r.name;
    EXPECT_EQ(spin->suffix(), QString::fromLatin1(r.suffix)) << r.name;
  }
  // The filename numbers report a value on Return, not on every keystroke.
  for (const char* name : {"spinSessionNum", "spinSequenceNum", "spinBatchNum"}) {
    auto* spin = child<QSpinBox>("FilenameOptions", name);
    EXPECT_FALSE(spin->keyboardTracking()) << name;
    // The panel has its own decrease and increase buttons beside these numbers, so the spin boxes
    // show no arrows.
    EXPECT_EQ(spin->buttonSymbols(), QAbstractSpinBox::NoButtons) << name;
  }
  auto* bulb = child<QDoubleSpinBox>("CameraControls", "spinBulbTimer");
  // The lowest value is one hundredth of a second, so a bulb time of zero cannot be entered.
  EXPECT_DOUBLE_EQ(bulb->minimum(), 0.01);
  EXPECT_DOUBLE_EQ(bulb->maximum(), 99999.99);
  EXPECT_EQ(bulb->suffix(), " seconds");
  auto* zoom = child<QSlider>("TriggerControls", "slider_cameraPowerZoomPosition");
  // This has to agree with the power zoom spin box in the table above, which also ends at 100.
  EXPECT_EQ(zoom->maximum(), 100);
  EXPECT_FALSE(zoom->hasTracking()) << "a drag sends one position, on release";
  // The add-preset dialog's rows: name, settings, replace, buttons, in the form's layouts.
  QWidget* addPreset = panel("AddPresetDialog");
  // The cast gives null both for a missing layout and for one of another kind, and the assert
  // below stops the test before it is used.
  auto* rows = qobject_cast<QBoxLayout*>(addPreset->layout());
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows->objectName(), "verticalLayout_2");
  EXPECT_EQ(rows->sizeConstraint(), QLayout::SetMinimumSize);
  // The null entries are the rows that are not layouts: the settings group at 1 and the spacer at
  // 2, each checked after the loop.
  const char* const rowNames[] = {"horizontalLayout", nullptr, nullptr, "horizontalLayout_3", "horizontalLayout_2"};
  // The count must hold before the loop, since itemAt() returns null past the last row and the
  // loop uses its result unchecked.
  ASSERT_EQ(rows->count(), 5);
  for (int i = 0; i < 5; ++i) {
    if (rowNames[i]) {
      EXPECT_EQ(rows->itemAt(i)->layout()->objectName(), rowNames[i]);
    }
  }
  EXPECT_EQ(rows->itemAt(1)->widget()->objectName(), "groupSettings");
  EXPECT_NE(rows->itemAt(2)->spacerItem(), nullptr);
  // The group needs one button for each preset property, so a property added to the enum without a
  // box in the dialog fails here.
  EXPECT_EQ(child<QGroupBox>("AddPresetDialog", "groupSettings")->findChildren<QAbstractButton*>().size(),
            int(CAMERAPRESETPROPERTY_Count));
  auto* log = child<QPlainTextEdit>("LogWidget", "textLog");
  EXPECT_TRUE(log->isReadOnly());
  // With undo on, the document would also keep an undo record of the lines added to it.
  EXPECT_FALSE(log->isUndoRedoEnabled());

  for (const auto& p : panels) {
    // Takes the larger of hint and current size in each direction: a hint of 300 x 900 on a 640 x
    // 480 panel gives 640 x 900, so nothing is squeezed in the picture.
    p->resize(p->sizeHint().expandedTo(p->size()));
    // grab() draws the panel without showing it. save() returns false when the file cannot be
    // written, so the picture folder has to exist.
    EXPECT_TRUE(p->grab().save(QStringLiteral(GUI_PICTURES "/panel_%1.png").arg(p->objectName())));
  }
}

}  // namespace
}  // namespace zu::test
